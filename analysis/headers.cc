// Header scanning: the lines of a bound source file are matched against the HDRSCAN
// patterns, and the names captured by group 1 are handed to the rule named by HDRRULE,
// which turns them into dependencies. Results go through the header cache.
#include "analysis/headers.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

// A header name given its grist, and the target of that name. The same header names come
// back on every scan with the same grist, so each pair is made once per run.
struct GristKey {
    const char* element;  // pooled
    const char* grist;    // pooled, or nullptr for an empty HDRGRIST
    bool operator==(const GristKey&) const = default;
};
struct GristKeyHash {
    size_t operator()(const GristKey& k) const
    {
        return std::hash<const void*>()(k.element) * 31 + std::hash<const void*>()(k.grist);
    }
};
struct Gristed {
    const char* name;  // pooled
    Target* target;
};

// What the native header rule looks up, kept for one analysis: the rule table, the target
// table and the pool live that long, and the built-ins' rules cannot move within it (a
// rule run by the interpreter may redefine them, so whether they are intact is asked on
// every call).
struct ScanRun {
    bool ready = false;
    const char* names[5];  // pooled SEARCH HDRSEARCH HDRSCAN HDRRULE HDRGRIST
    const char* dir;       // the last $(3:D), pooled
    Rule* includes;
    Rule* nocare;
    // Their bodies when they were found intact, else nullptr (then builtin_intact decides).
    const ParseNode* includes_body;
    const ParseNode* nocare_body;
    const char* rule_name;  // the HDRRULE value looked up last (pooled)
    Rule* rule;
    std::unordered_map<GristKey, Gristed, GristKeyHash> gristed;
    std::vector<Target*> targets;  // the headers of the call in progress
};
ScanRun run;

void start_run()
{
    static const char* const kNames[5] = {"SEARCH", "HDRSEARCH", "HDRSCAN", "HDRRULE", "HDRGRIST"};
    for (int i = 0; i < 5; ++i)
        run.names[i] = newstr(kNames[i]);
    run.includes = find_rule("Includes");
    run.nocare = find_rule("NoCare");
    run.includes_body = builtin_intact(run.includes) ? run.includes->body : nullptr;
    run.nocare_body = builtin_intact(run.nocare) ? run.nocare->body : nullptr;
    run.rule_name = nullptr;
    run.rule = nullptr;
    run.dir = nullptr;
    run.ready = true;
}

// builtin_intact, answered by a comparison once the body it accepted is known.
bool intact(Rule* rule, const ParseNode* body)
{
    return body ? rule->body == body && !rule->actions : builtin_intact(rule);
}

// The rule that a scanned file's HDRRULE names.
Rule* header_rule(const char* name)
{
    if (name != run.rule_name) {
        run.rule = find_rule(name);
        run.rule_name = name;
    }
    return run.rule;
}

// `element` with its grist replaced by `grist` (none when empty), as $(x:G=grist) edits
// it.
const char* with_grist(const char* element, const char* grist)
{
    PathName f;
    split_path(element, &f);
    f.part[PATH_GRIST] = {grist, static_cast<int>(std::strlen(grist))};
    std::string out;
    join_path(&f, &out);
    return newstr(out.c_str());
}

// The modifier text stops at the expander's markers, which are control characters; a
// grist holding any is left to the expander.
bool plain_grist(const char* grist)
{
    for (; *grist; ++grist)
        if (*grist >= '\001' && *grist <= '\003')
            return false;
    return true;
}

// The targets of $(>:G=$(HDRGRIST:E)), in order, into run.targets. False when HDRGRIST
// has several values or an unusual one: the expander then makes the names.
bool gristed_targets(List* found, List* grist)
{
    if (grist && (grist->next || !plain_grist(grist->string)))
        return false;
    const char* value = grist ? grist->string : nullptr;
    run.targets.clear();
    for (List* e = found; e; e = e->next) {
        auto [it, added] = run.gristed.try_emplace(GristKey{e->string, value}, Gristed{});
        if (added) {
            it->second.name = with_grist(e->string, value ? value : "");
            it->second.target = find_target(it->second.name);
        }
        run.targets.push_back(it->second.target);
    }
    return true;
}

// $(3:D) of the bound name: its directory part, as the D modifier edits it. Joined alone,
// the directory part is its own text. Sources of one directory are scanned one after
// another, so the last one is kept.
const char* directory(const char* bound)
{
    PathName f;
    split_path(bound, &f);
    std::string_view dir(f.part[PATH_DIR].ptr, static_cast<size_t>(f.part[PATH_DIR].len));
    if (!run.dir || dir != run.dir)
        run.dir = newstr(dir.data(), dir.size());
    return run.dir;
}

// The settings the rule gives a header, in the order it gives them; on a header that had
// none of them, they end up in front in the reverse order.
constexpr int kSettings = 5;

// Sets run.names[i] to a copy of values[i] on `t` for each i in turn, as
// settings_replace_copy does. A header that got them all before has them in front in the
// order the rule left them, so they are found without a search.
void set_header_settings(Target* t, List* const* values)
{
    Settings* found[kSettings];
    Settings* s = t->settings;
    int i = kSettings - 1;
    for (; i >= 0 && s && s->var_name == run.names[i]; --i, s = s->next)
        found[i] = s;
    if (i >= 0) {
        for (int k = 0; k < kSettings; ++k)
            t->settings = settings_replace_copy(t->settings, run.names[k], values[k]);
        return;
    }
    // Distinct names, so each is the first setting of its name.
    for (int k = 0; k < kSettings; ++k) {
        List* a = found[k]->value;
        List* b = values[k];
        for (; a && b && a->string == b->string; a = a->next, b = b->next) {
        }
        if (a || b) {
            list_release(found[k]->value);
            found[k]->value = list_dup(nullptr, values[k]);
        }
    }
}

// Does what the compile module's HdrRule does for `source`, whose scan found `found`,
// statement by statement, with the same expansions, calls and settings, in the same
// order, so the graph is the same as when the body runs. `hdrscan` and `hdrrule` are the
// current values of HDRSCAN and HDRRULE. False (nothing done) when the rule is not that
// one, when the built-ins it calls were redefined (a rule of the project's could see its
// locals), or at a debug level that shows the body's statements, variables or tables.
bool base_header_rule(Rule* rule, Target* source, List* found, List* hdrscan, List* hdrrule)
{
    if (!base_body || rule->body != base_body || rule->actions)
        return false;
    if (debug_on(5) || debug_on(7) || debug_on(8) || debug_on(9))
        return false;
    if (!intact(run.includes, run.includes_body) || !intact(run.nocare, run.nocare_body))
        return false;

    // local _h = $(>:G=$(HDRGRIST:E)) ;
    List* grist = variable_get("HDRGRIST");
    if (!gristed_targets(found, grist)) {
        ListOfLists args;
        lists_clear(&args);
        lists_add(&args, nullptr);
        lists_add(&args, list_dup(nullptr, found));
        List* headers = expand("$(>:G=$(HDRGRIST:E))", &args);
        lists_release(&args);
        run.targets.clear();
        for (List* h = headers; h; h = h->next)
            run.targets.push_back(find_target(h->string));
        list_release(headers);
    }
    // local _search = $(HDRSEARCH) ; local _d = $(3:D) ;
    // if ! ( $(_d) in $(_search) ) { _search += $(_d) ; }
    List* search = list_dup(nullptr, variable_get("HDRSEARCH"));
    const char* dir = directory(source->bound_name);
    bool in = false;
    for (List* e = search; e && !in; e = e->next)
        in = !std::strcmp(dir, e->string);
    if (!in)
        search = list_add(search, dir, 1);

    // Includes $(<) : $(_h) ; as the built-in does it. The scanned target is the table's
    // own record of its name.
    if (!source->includes)
        source->includes = internal_copy(source);
    for (Target* h : run.targets)
        source->includes->depends = targetlist_add(source->includes->depends, h);
    // SEARCH on $(_h) = $(_search) ; NoCare $(_h) ; HDRSEARCH on $(_h) = $(_search) ;
    // HDRSCAN on $(_h) = $(HDRSCAN) ; HDRRULE on $(_h) = $(HDRRULE) ;
    // HDRGRIST on $(_h) = $(HDRGRIST) ;
    // Each header's settings are its own, so they are made header by header.
    List* values[kSettings] = {search, search, hdrscan, hdrrule, grist};
    for (Target* h : run.targets) {
        set_header_settings(h, values);
        h->flags |= NOCARE;
    }
    list_release(search);
    return true;
}

}  // namespace

void header_scan_reset()
{
    run.ready = false;
    run.gristed.clear();
}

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

    // The rule may reassign HDRRULE; its name is taken before the call.
    const char* rule = hdrrule->string;
    // The cache's own List: the native rule only reads it, and the interpreter gets a copy.
    List* found = cached_header_names(t, hdrscan);
    if (!found)
        return;
    if (!run.ready)
        start_run();
    if (base_header_rule(header_rule(rule), t, found, hdrscan, hdrrule))
        return;
    ListOfLists lol;
    lists_clear(&lol);
    lists_add(&lol, list_add(nullptr, t->name, 1));
    lists_add(&lol, list_dup(nullptr, found));
    lists_add(&lol, list_add(nullptr, t->bound_name, 1));
    list_release(invoke_rule(rule, &lol, nullptr));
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
