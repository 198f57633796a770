// Command building: turns the actions of one target into a chain of ready-to-run command
// texts. Each Command owns its argument lists, its copy of KIVSHELL and its text; the scheduler
// frees it once it has run.
#include "execution/command.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "analysis/binding.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "language/expand.h"

namespace {

// Commands longer than this are split (piecemeal) or get a larger buffer; a command that
// reaches the interpreter directly must stay below its line limits.
constexpr int kDefaultLimit = 996;

bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The rule's maxline as a length limit. The word is unsigned, so a negative maxline reads
// as a huge value and ends up at the default like every other value of 996 or more.
int rule_limit(const Rule* rule)
{
    uint32_t maxline = rule->flags / ACTION_MAXLINE_UNIT;
    if (maxline == 0 || maxline >= static_cast<uint32_t>(kDefaultLimit))
        return kDefaultLimit;
    return static_cast<int>(maxline);
}

// A target the analysis never reached has no file yet: look it up now, under its own
// settings, as the analysis would have. `warn` says whether the user is told so.
void bind_late(Target* t, bool warn)
{
    if (warn)
        std::printf("warning: using independent target %s\n", t->name);
    bind_target(t);
    t->binding = t->time ? Binding::exists : Binding::missing;
}

bool in_list(List* l, const char* s)
{
    for (; l; l = l->next)
        if (std::strcmp(l->string, s) == 0)
            return true;
    return false;
}

void chain_append(Command** chain, Command* cmd)
{
    cmd->next = nullptr;
    cmd->tail = nullptr;
    if (!*chain) {
        cmd->tail = cmd;
        *chain = cmd;
    } else {
        (*chain)->tail->next = cmd;
        (*chain)->tail = cmd;
    }
}

}  // namespace

int expand_command_text(const char* text, std::string* out, int size, ListOfLists* args)
{
    if (size < 1)
        return -1;
    out->assign(static_cast<size_t>(size), '\0');
    char* buf = out->data();
    // The last byte is kept for the NUL; reaching it means the text does not fit.
    const int limit = size - 1;
    int pos = 0;
    const char* in = text;

    while (*in) {
        while (is_white(*in)) {
            if (pos >= limit)
                return -1;
            buf[pos++] = *in++;
        }
        if (!*in)
            break;

        const int word = pos;
        int refs = 0;
        while (*in && !is_white(*in)) {
            if (pos >= limit)
                return -1;
            if (in[0] == '$' && in[1] == '(')
                refs++;
            buf[pos++] = *in++;
        }
        if (!refs)
            continue;

        List* value = expand_variables(nullptr, buf + word, buf + pos, args, 0);
        pos = word;
        for (List* l = value; l; l = l->next) {
            const int len = static_cast<int>(std::strlen(l->string));
            if (pos + len >= limit) {
                list_release(value);
                return -1;
            }
            std::memcpy(buf + pos, l->string, static_cast<size_t>(len));
            pos += len;
            if (l->next)
                buf[pos++] = ' ';
        }
        list_release(value);
    }

    if (pos >= limit)
        return -1;
    buf[pos] = '\0';
    out->resize(static_cast<size_t>(pos));
    return pos + 1;
}

Command* command_new(Rule* rule, List* targets, List* sources, List* shell, int limit)
{
    Command* cmd = new Command{};
    cmd->rule = rule;
    cmd->shell = shell;
    lists_clear(&cmd->args);
    lists_add(&cmd->args, targets);
    lists_add(&cmd->args, sources);

    for (;;) {
        if (expand_command_text(rule->actions, &cmd->text, limit, &cmd->args) >= 0)
            break;
        if (rule->flags & ACTION_PIECEMEAL) {
            command_free(cmd);
            return nullptr;
        }
        // Any other rule gets the room it needs; the buffer grows geometrically.
        limit = limit > INT_MAX / 5 ? INT_MAX : limit * 5;
    }
    cmd->limit = limit;
    return cmd;
}

void command_free(Command* cmd)
{
    lists_release(&cmd->args);
    list_release(cmd->shell);
    delete cmd;
}

List* bound_names(List* l, TargetList* targets, uint32_t flags)
{
    for (; targets; targets = targets->next) {
        Target* t = targets->target;
        if (t->binding == Binding::unbound && !(t->flags & NOTFILE))
            bind_late(t, !(flags & ACTION_EXISTING));
        if ((flags & ACTION_EXISTING) && t->binding != Binding::exists)
            continue;
        if ((flags & ACTION_UPDATED) &&
            (t->fate == Fate::init || t->fate == Fate::making || t->fate == Fate::stable))
            continue;
        if ((flags & ACTION_TOGETHER) && in_list(l, t->bound_name))
            continue;
        l = list_add(l, t->bound_name, 1);
    }
    return l;
}

namespace {

Settings* bind_vars_settings(List* bind_vars, bool warn)
{
    Settings* settings = nullptr;
    for (; bind_vars; bind_vars = bind_vars->next) {
        List* names = nullptr;
        for (List* w = variable_get(bind_vars->string); w; w = w->next) {
            Target* t = find_target(w->string);
            if (t->binding == Binding::unbound && !(t->flags & NOTFILE))
                bind_late(t, warn);
            names = list_add(names, t->bound_name, 1);
        }
        settings = settings_add(settings, ASSIGN_REPLACE, bind_vars->string, names);
    }
    return settings;
}

// Every bound name of `targets`, with no flag leaving one out.
List* all_bound_names(TargetList* targets)
{
    List* l = nullptr;
    for (; targets; targets = targets->next) {
        Target* t = targets->target;
        if (t->binding == Binding::unbound && !(t->flags & NOTFILE))
            bind_late(t, false);
        l = list_add(l, t->bound_name, 1);
    }
    return l;
}

}  // namespace

Settings* bind_list_settings(List* bind_vars) { return bind_vars_settings(bind_vars, true); }

namespace {

// The pieces of a target's signature in order: each KIVSHELL word and a NUL, then for every
// action with text a line feed, the rule's name, a line feed and the text that `expand`
// gives, under the settings of `t` and of the rule's bind-list variables.
// Sources are not filtered by the action flags: `updated` and `existing` pass only what
// changes from run to run, and the command itself is what has to be compared. Nothing is
// split either: the limits only decide how the same work is cut into pieces.
template <class Add, class Expand> void signature_pieces(Target* t, Add add, Expand expand)
{
    settings_push(t->settings);
    for (List* l = variable_get("KIVSHELL"); l; l = l->next) {
        add(std::string_view(l->string));
        add(std::string_view("", 1));
    }
    for (ActionList* a = t->actions; a; a = a->next) {
        Rule* rule = a->action->rule;
        if (!rule->actions)
            continue;
        ListOfLists args;
        lists_clear(&args);
        lists_add(&args, all_bound_names(a->action->targets));
        lists_add(&args, all_bound_names(a->action->sources));
        Settings* bound = bind_vars_settings(rule->bind_vars, false);
        settings_push(bound);
        add(std::string_view("\n"));
        add(std::string_view(rule->name));
        add(std::string_view("\n"));
        expand(rule->actions, &args);
        settings_pop(bound);
        settings_free(bound);
        lists_release(&args);
    }
    settings_pop(t->settings);
}

// The name in a word that is one reference and nothing else, "$(NAME)", with no modifier,
// subscript or nested reference; else an empty view. Such a word stands for the value of
// NAME, element by element, as the expander would make it.
std::string_view plain_reference(std::string_view word)
{
    if (word.size() < 4 || word[0] != '$' || word[1] != '(' || word.back() != ')')
        return {};
    std::string_view name = word.substr(2, word.size() - 3);
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 0x7f || c == '(' || c == ')' || c == ':' || c == '[' || c == ']' ||
            c == '$')
            return {};
    }
    return name;
}

// The value a plain reference names, looked up as the expander does: the argument lists
// for < > and 1 to 9, else the variable.
List* reference_value(std::string_view name, ListOfLists* args, std::string* key)
{
    if (name.size() == 1) {
        const char c = name[0];
        const int index = c == '<' ? 0 : c == '>' ? 1 : c >= '1' && c <= '9' ? c - '1' : -1;
        if (index >= 0)
            return args ? lists_get(args, index) : nullptr;
    }
    key->assign(name);
    return variable_get(key->c_str());
}

// Feeds `h` with the bytes expand_command_text would write for `text`, however long: words
// of one plain reference take the value itself, without the copy the expander makes.
void hash_expansion(const char* text, ListOfLists* args, SignatureHash* h)
{
    std::string key;
    const char* in = text;
    while (*in) {
        const char* blank = in;
        while (is_white(*in))
            in++;
        h->add(std::string_view(blank, static_cast<size_t>(in - blank)));
        if (!*in)
            break;

        const char* word = in;
        bool refs = false;
        for (; *in && !is_white(*in); in++)
            if (in[0] == '$' && in[1] == '(')
                refs = true;
        const std::string_view text_of_word(word, static_cast<size_t>(in - word));
        if (!refs) {
            h->add(text_of_word);
            continue;
        }
        const std::string_view name = plain_reference(text_of_word);
        List* value = name.empty() ? expand_variables(nullptr, word, in, args, 0)
                                   : reference_value(name, args, &key);
        for (List* l = value; l; l = l->next) {
            h->add(std::string_view(l->string));
            if (l->next)
                h->add(' ');
        }
        if (name.empty())
            list_release(value);
    }
}

// An action text cut, once, into what its signature needs: runs of bytes that stand for
// themselves, and words that are one plain reference. Texts with any other word are left
// to hash_expansion.
struct ActionText {
    struct Piece {
        size_t at = 0;     // a run of the text: [at, at + size)
        size_t size = 0;   // 0 for a reference
        int arg = -1;      // a reference to argument list `arg`, or to the variable `name`
        std::string name;  // NUL-terminated for the lookup
        const char* pooled = nullptr;  // the same, pooled: settings hold their names pooled
    };
    std::string text;   // the text that was cut
    bool cut = false;   // text holds the text and the rest is worked out
    unsigned pool = 0;  // the strings_generation of the pooled names
    bool plain = true;
    std::vector<Piece> pieces;
};

// Keyed by the pooled text, and checked against it, since a rule's text can be replaced.
std::unordered_map<const char*, ActionText> action_texts;

const ActionText& action_text(const char* actions)
{
    ActionText& cut = action_texts[actions];
    if (cut.cut && cut.pool == strings_generation() && cut.text == actions)
        return cut;
    cut = ActionText{actions, true, strings_generation(), true, {}};
    const char* in = actions;
    const char* run = actions;  // start of the run not yet made a piece
    const auto add_run = [&](const char* end) {
        if (end > run)
            cut.pieces.push_back(
                {static_cast<size_t>(run - actions), static_cast<size_t>(end - run), -1, {}});
    };
    while (*in) {
        while (is_white(*in))
            in++;
        const char* word = in;
        bool refs = false;
        for (; *in && !is_white(*in); in++)
            if (in[0] == '$' && in[1] == '(')
                refs = true;
        if (!refs)
            continue;
        const std::string_view name =
            plain_reference(std::string_view(word, static_cast<size_t>(in - word)));
        if (name.empty()) {
            cut.plain = false;
            cut.pieces.clear();
            return cut;
        }
        add_run(word);
        ActionText::Piece ref;
        const char c = name[0];
        if (name.size() == 1)
            ref.arg = c == '<' ? 0 : c == '>' ? 1 : c >= '1' && c <= '9' ? c - '1' : -1;
        if (ref.arg < 0) {
            ref.name = name;
            ref.pooled = newstr(ref.name.c_str());
        }
        cut.pieces.push_back(std::move(ref));
        run = in;
    }
    add_run(in);
    return cut;
}

// The value the pooled `name` has while the settings `s` are pushed: every setting's name
// is pooled, so the pointer tells.
List* pooled_value_under(const Settings* s, const char* name)
{
    for (; s; s = s->next)
        if (s->var_name == name)
            return s->value;
    return variable_get(name);
}

void hash_values(List* l, SignatureHash* h)
{
    for (; l; l = l->next) {
        h->add(std::string_view(l->string));
        if (l->next)
            h->add(' ');
    }
}

void hash_bound_names(TargetList* l, SignatureHash* h)
{
    for (; l; l = l->next) {
        h->add(std::string_view(l->target->bound_name));
        if (l->next)
            h->add(' ');
    }
}

// Whether every target in `l` has its bound name, so that none is bound late.
bool all_bound(TargetList* l)
{
    for (; l; l = l->next)
        if (!l->target->bound_name ||
            (l->target->binding == Binding::unbound && !(l->target->flags & NOTFILE)))
            return false;
    return true;
}

// Works out the hash signature_pieces would give straight from the records as they stand,
// without pushing any settings, when that has no effect but the value of the text: no
// trace could show the swaps or the variables they create, no target needs binding late,
// no rule binds variables, and every word of every text is plain. False, and nothing done
// but looking, when any of that does not hold.
bool hash_in_place(Target* t, uint64_t* value)
{
    if (debug_on(7) || debug_on(8) || debug_on(9))
        return false;
    SignatureHash h;
    static const char* shell = nullptr;
    static unsigned shell_pool = 0;
    if (!shell || shell_pool != strings_generation()) {
        shell = newstr("KIVSHELL");
        shell_pool = strings_generation();
    }
    for (List* l = pooled_value_under(t->settings, shell); l; l = l->next) {
        h.add(std::string_view(l->string));
        h.add('\0');
    }
    for (ActionList* a = t->actions; a; a = a->next) {
        Rule* rule = a->action->rule;
        if (!rule->actions)
            continue;
        const ActionText& cut = action_text(rule->actions);
        if (!cut.plain || rule->bind_vars || !all_bound(a->action->targets) ||
            !all_bound(a->action->sources))
            return false;
        h.add('\n');
        h.add(std::string_view(rule->name));
        h.add('\n');
        for (const ActionText::Piece& p : cut.pieces) {
            if (p.size)
                h.add(std::string_view(cut.text).substr(p.at, p.size));
            else if (p.arg == 0)
                hash_bound_names(a->action->targets, &h);
            else if (p.arg == 1)
                hash_bound_names(a->action->sources, &h);
            else if (p.arg < 0)
                hash_values(pooled_value_under(t->settings, p.pooled), &h);
        }
    }
    *value = h.value;
    return true;
}

}  // namespace

std::string command_signature(Target* t)
{
    std::string signature;
    std::string text;
    signature_pieces(
        t, [&](std::string_view piece) { signature += piece; },
        [&](const char* actions, ListOfLists* args) {
            int limit = kDefaultLimit;
            while (expand_command_text(actions, &text, limit, args) < 0)
                limit = limit > INT_MAX / 5 ? INT_MAX : limit * 5;
            signature += text;
        });
    return signature;
}

uint64_t command_signature_hash(Target* t)
{
    SignatureHash h;
    // These levels trace every step of the expander and every list it builds: there the
    // text is built as for a command, so that they show what they always have.
    if (debug_on(8) || debug_on(9)) {
        h.add(command_signature(t));
        return h.value;
    }
    if (hash_in_place(t, &h.value))
        return h.value;
    signature_pieces(
        t, [&](std::string_view piece) { h.add(piece); },
        [&](const char* actions, ListOfLists* args) { hash_expansion(actions, args, &h); });
    return h.value;
}

Command* build_commands(ActionList* actions)
{
    Command* chain = nullptr;
    List* shell = variable_get("KIVSHELL");

    for (ActionList* a = actions; a; a = a->next) {
        Action* action = a->action;
        Rule* rule = action->rule;
        if (!rule->actions || action->built)
            continue;
        action->built = 1;

        List* targets = bound_names(nullptr, action->targets, 0);
        List* sources = bound_names(nullptr, action->sources, rule->flags);

        if (rule->flags & ACTION_TOGETHER) {
            for (ActionList* b = a->next; b; b = b->next) {
                if (b->action->rule == rule && !b->action->built) {
                    sources = bound_names(sources, b->action->sources, rule->flags);
                    b->action->built = 1;
                }
            }
        }

        if (!sources && (rule->flags & (ACTION_UPDATED | ACTION_EXISTING))) {
            list_release(targets);
            continue;
        }

        Settings* bound = bind_list_settings(rule->bind_vars);
        settings_push(bound);

        const int limit = rule_limit(rule);
        const int count = list_count(sources);
        int chunk = count;
        int start = 0;
        do {
            Command* cmd =
                command_new(rule, list_dup(nullptr, targets), list_range(sources, start, chunk),
                            list_dup(nullptr, shell), limit);
            if (cmd) {
                chain_append(&chain, cmd);
                start += chunk;
            } else if ((rule->flags & ACTION_PIECEMEAL) && chunk > 1) {
                // Later chunks of this action keep the reduced size.
                chunk = chunk * 9 / 10;
            } else {
                std::printf("%s actions too long (max %d)!\n", rule->name, limit);
                exit_now(1);
            }
        } while (start < count);

        list_release(targets);
        list_release(sources);
        settings_pop(bound);
        settings_free(bound);
    }
    return chain;
}
