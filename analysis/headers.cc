// Header scanning: the lines of a bound source file are matched against the HDRSCAN
// patterns, and the names captured by group 1 are handed to the rule named by HDRRULE,
// which turns them into dependencies. Results go through the header cache.
#include "analysis/headers.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "analysis/hcache.h"
#include "core/list.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/regexp.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "language/builtins.h"
#include "language/eval.h"
#include "language/expand.h"
#include "language/parse.h"

namespace {

// Patterns beyond the tenth are ignored.
constexpr int kMaxPatterns = 10;
// Lines are matched in pieces of at most this many characters, newline included.
constexpr int kLineBuffer = 1024;

// The body that the built-in compile module gives HdrRule, while HdrRule still has it. That
// rule runs for every scanned file on every run, so it is done natively below; any other
// body (a project's own HdrRule) is run by the interpreter.
const ParseNode* base_body = nullptr;

// The expansion of `text` with the call's arguments, as a word of the rule's body has it.
List* expand(const char* text, ListOfLists* args)
{
    return expand_variables(nullptr, text, text + std::strlen(text), args, 1);
}

// A path modifier edits each element on its own, and the same header names and sources come
// back on every scan: the edited element is remembered by element and by the one value the
// modifier text takes from a variable.
struct EditKey {
    const char* element;  // pooled
    const char* value;    // pooled, or nullptr for an empty variable
    bool operator==(const EditKey&) const = default;
};
struct EditKeyHash {
    size_t operator()(const EditKey& k) const
    {
        return std::hash<const void*>()(k.element) * 31 + std::hash<const void*>()(k.value);
    }
};
using EditMemo = std::unordered_map<EditKey, List*, EditKeyHash>;

// The expansion of `text`, whose only reference is to argument `index` (0 to 2) edited
// with modifiers that read at most the variable `variable`, for each element of that
// argument in turn; elements met before cost a lookup.
List* expand_each(EditMemo* memo, const char* text, int index, const char* variable,
                  ListOfLists* args)
{
    List* v = variable ? variable_get(variable) : nullptr;
    if (v && v->next)  // several values multiply the results: no element-wise edit
        return expand(text, args);
    List* result = nullptr;
    for (List* e = lists_get(args, index); e; e = e->next) {
        EditKey key{e->string, v ? v->string : nullptr};
        auto [it, added] = memo->try_emplace(key, nullptr);
        if (added) {
            ListOfLists one;
            lists_clear(&one);
            for (int i = 0; i < index; ++i)
                lists_add(&one, nullptr);
            lists_add(&one, list_add(nullptr, e->string, 1));
            it->second = expand(text, &one);
            lists_release(&one);
        }
        result = list_dup(result, it->second);
    }
    return result;
}

// $(3:D): the directory part of each element, as the D modifier edits it. The bound name
// differs for every scanned file, so there is nothing to remember between calls.
List* directories(List* names)
{
    List* result = nullptr;
    std::string dir;
    for (; names; names = names->next) {
        PathName f;
        split_path(names->string, &f);
        for (int i = 0; i < 6; ++i)
            if (i != PATH_DIR)
                f.part[i].len = 0;
        join_path(&f, &dir);
        result = list_add(result, newstr(dir.c_str()), 1);
    }
    return result;
}

// Sets `name` on each target to a copy of `value`, as "name on targets = value ;" does.
void set_on(const std::vector<Target*>& targets, const char* name, List* value)
{
    for (Target* t : targets)
        t->settings = settings_add(t->settings, ASSIGN_REPLACE, name, list_dup(nullptr, value));
}

// Calls the built-in `name` with `first` and `second` (copied) as its arguments.
void call_builtin(Rule* rule, List* first, List* second)
{
    ListOfLists call;
    lists_clear(&call);
    lists_add(&call, list_dup(nullptr, first));
    if (second)
        lists_add(&call, list_dup(nullptr, second));
    list_release(invoke_rule(rule->name, &call, nullptr));
    lists_release(&call);
}

// Does what the compile module's HdrRule does, statement by statement, with the same
// expansions, calls and settings, in the same order, so the graph is the same as when the
// body runs. False (nothing done) when the rule is not that one, when the built-ins it
// calls were redefined (a rule of the project's could see its locals), or at a debug level
// that shows the body's statements, variables or tables.
bool base_header_rule(Rule* rule, ListOfLists* args)
{
    if (!base_body || rule->body != base_body || rule->actions)
        return false;
    if (debug_on(5) || debug_on(7) || debug_on(8) || debug_on(9))
        return false;
    Rule* includes = find_rule("Includes");
    Rule* nocare = find_rule("NoCare");
    if (!builtin_intact(includes) || !builtin_intact(nocare))
        return false;

    // local _h = $(>:G=$(HDRGRIST:E)) ; local _search = $(HDRSEARCH) ; local _d = $(3:D) ;
    static EditMemo gristed;
    List* headers = expand_each(&gristed, "$(>:G=$(HDRGRIST:E))", 1, "HDRGRIST", args);
    List* search = list_dup(nullptr, variable_get("HDRSEARCH"));
    List* dir = directories(lists_get(args, 2));
    // if ! ( $(_d) in $(_search) ) { _search += $(_d) ; }
    bool in = true;
    for (List* d = dir; d && in; d = d->next) {
        bool found = false;
        for (List* e = search; e && !found; e = e->next)
            found = !std::strcmp(d->string, e->string);
        in = found;
    }
    if (!in)
        search = list_dup(search, dir);

    call_builtin(includes, lists_get(args, 0), headers);
    std::vector<Target*> targets;
    for (List* h = headers; h; h = h->next)
        targets.push_back(find_target(h->string));
    set_on(targets, "SEARCH", search);
    call_builtin(nocare, headers, nullptr);
    set_on(targets, "HDRSEARCH", search);
    for (const char* name : {"HDRSCAN", "HDRRULE", "HDRGRIST"})
        set_on(targets, name, variable_get(name));
    list_release(headers);
    list_release(search);
    list_release(dir);
    return true;
}

}  // namespace

void header_rule_defined(Rule* rule)
{
    if (std::strcmp(rule->name, "HdrRule") != 0)
        return;
    const char* source = parse_evaluating();
    base_body = source && !std::strcmp(source, "+compile") ? rule->body : nullptr;
}

bool header_rule_is_base(const Rule* rule) { return base_body && rule->body == base_body; }

void header_rule_restore(Rule* rule)
{
    // Never evaluated: base_header_rule does the work whenever the body is this one. Empty,
    // so that even a run through the interpreter would do no harm.
    static ParseNode* stand_in =
        parse_node_new(eval_empty, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    parse_retain(stand_in);
    if (rule->body)
        parse_release(rule->body);
    rule->body = stand_in;
    base_body = stand_in;
}

void scan_headers(Target* t)
{
    List* hdrscan = variable_get("HDRSCAN");
    if (!hdrscan)
        return;
    List* hdrrule = variable_get("HDRRULE");
    if (!hdrrule)
        return;
    if (!run_options.header_scanning)
        return;

    if (debug_on(6))
        std::printf("header scan %s\n", t->name);

    ListOfLists lol;
    lists_clear(&lol);
    lists_add(&lol, list_add(nullptr, t->name, 1));
    // The rule may reassign HDRRULE; its name is taken before the call.
    const char* rule = hdrrule->string;
    List* found = cached_header_scan(t, hdrscan);
    lists_add(&lol, found);
    if (found) {
        lists_add(&lol, list_add(nullptr, t->bound_name, 1));
        if (!base_header_rule(find_rule(rule), &lol))
            list_release(invoke_rule(rule, &lol, nullptr));
    }
    lists_release(&lol);
}

List* scan_file_for_headers(const char* file, List* patterns, RegexpBudget* budget)
{
    // Only a regular file has an end: a FIFO would block the run forever (even with -n),
    // and a link to a device such as /dev/zero would be read forever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    std::FILE* f = std::fopen(file, "r");
    if (!f)
        return nullptr;

    Regexp* re[kMaxPatterns];
    int count = 0;
    for (; patterns && count < kMaxPatterns; patterns = patterns->next)
        re[count++] = regexp_compile(patterns->string);

    // One budget for the whole file: a pattern that backtracks without end on one line
    // would on the next as well, so the file's scan ends with one "match too complex".
    RegexpBudget own = regexp_budget();
    if (!budget)
        budget = &own;
    List* result = nullptr;
    char buf[kLineBuffer];
    while (!budget->spent && std::fgets(buf, sizeof buf, f)) {
        for (int i = 0; i < count; ++i) {
            // A pattern that failed to compile is still tried, so that its error is
            // reported on every line rather than once.
            if (!regexp_search_within(re[i], buf, budget))
                continue;
            const char* start = re[i]->startp[1];
            const char* end = re[i]->endp[1];
            if (!start || !end || end < start)
                continue;
            const char* name = newstr(start, static_cast<size_t>(end - start));
            result = list_add(result, name, 1);
            if (debug_on(6))
                std::printf("header found: %s\n", name);
        }
    }

    for (int i = 0; i < count; ++i)
        regexp_free(re[i]);
    std::fclose(f);
    return result;
}
