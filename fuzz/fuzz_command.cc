// Fuzzes command building from actions: the input's first two bytes are the rule's action
// flags and its maxline, the rest its action text. The rule is invoked twice on a small graph
// (two targets, three sources of different fates), as evaluation would, and the commands of
// the first target are built and freed. A piecemeal rule whose single source cannot fit ends
// the process by design ("actions too long"); such inputs are recognised beforehand and
// skipped. Every record is made afresh for each input; the tables and the string pool are
// released after it, the graph's blocks only at the end of the process. Run with -close_fd_mask=1
// to silence the warnings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/binding.h"
#include "core/list.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "execution/command.h"

namespace {

const char* const kVariables[] = {"CFLAGS", "KIVSHELL"};

Target* target(const char* name, Fate fate, Binding binding)
{
    Target* t = find_target(name);
    t->fate = fate;
    t->binding = binding;
    return t;
}

Action* invoke(Rule* r, std::initializer_list<Target*> targets,
               std::initializer_list<Target*> sources)
{
    TargetList* made = nullptr;
    TargetList* from = nullptr;
    for (Target* t : targets)
        made = targetlist_add(made, t);
    for (Target* s : sources)
        from = targetlist_add(from, s);
    return action_add(r, made, from);
}

// Whether a piecemeal rule can give each source (and no source) a command of its own within
// its limit, next to the targets of either action: a "together" rule puts the sources of
// both actions beside the targets of the first.
bool each_source_fits(Rule* r, const Action* const actions[2], int limit)
{
    bool fits = true;
    for (int t = 0; t < 2 && fits; ++t) {
        List* names = bound_names(nullptr, actions[t]->targets, 0);
        for (int a = 0; a < 2 && fits; ++a) {
            for (TargetList* s = actions[a]->sources; fits; s = s->next) {
                ListOfLists args;
                lists_clear(&args);
                lists_add(&args, list_dup(nullptr, names));
                lists_add(&args, s ? list_add(nullptr, s->target->bound_name, 1) : nullptr);
                std::string text;
                fits = expand_command_text(r->actions, &text, limit, &args) >= 0;
                lists_release(&args);
                if (!s)
                    break;
            }
        }
        list_release(names);
    }
    return fits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every reference may multiply the length; long texts with many only measure memory.
    if (size < 2 || size > 512)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    int references = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        references += text[i] == '$' && text[i + 1] == '(';
    if (references > 8)
        return 0;

    variable_set("CFLAGS", list_add(list_add(nullptr, "-O2", 0), "-g", 0), ASSIGN_REPLACE);
    if (data[0] & 0x80)
        variable_set("KIVSHELL", list_add(list_add(nullptr, "/bin/sh", 0), "-c", 0),
                     ASSIGN_REPLACE);
    Rule* r = find_rule("Fuzz");
    r->actions = text.c_str();
    r->flags = (data[0] & 0x3f) | static_cast<uint32_t>(data[1]) * 4 * ACTION_MAXLINE_UNIT;

    Target* t1 = target("t1.o", Fate::missing, Binding::missing);
    Target* t2 = target("dir/t2.o", Fate::update, Binding::exists);
    Target* s1 = target("s1.c", Fate::stable, Binding::exists);
    Target* s2 = target("<g>s2.c", Fate::update, Binding::exists);
    Target* s3 = target("s 3.c", Fate::missing, Binding::missing);
    Action* a1 = invoke(r, {t1, t2}, {s1, s2});
    Action* a2 = invoke(r, {t1}, {s3});

    bool skip = false;
    if (r->flags & ACTION_PIECEMEAL) {
        // The limit command building applies: maxline, or 996 when it is unset or larger.
        int limit = static_cast<int>(r->flags / ACTION_MAXLINE_UNIT);
        if (limit == 0 || limit >= 996)
            limit = 996;
        const Action* const actions[2] = {a1, a2};
        skip = !each_source_fits(r, actions, limit);
    }
    if (!skip) {
        Command* chain = build_commands(t1->actions);
        while (chain) {
            Command* next = chain->next;
            command_free(chain);
            chain = next;
        }
    }

    // Graph records and list nodes come out of blocks that live as long as the process, as
    // in a run: nothing of them is freed here.
    for (const char* name : kVariables)
        list_release(variable_swap(name, nullptr));
    variables_done();
    rules_targets_done();
    bindings_done();
    strings_release();
    return 0;
}
