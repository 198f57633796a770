// The evaluation cache; see evalcache.h.
//
// The file, native byte order (it is read only by the program that wrote it):
//   the magic line, then the hash of the current directory, the key, the body's size and
//   the body's hash (four uint64)
//   body: the strings (count, then each as length and bytes), then the record of inputs,
//   the printed text, the variables, the rules, the targets' names, the actions and the
//   targets' records, every string given as its index in the string table plus one (0 for
//   none).
// The key covers the program's file and time, the format, the current directory and the
// rule files named on the command line; all else the rule files can see is in the record of
// inputs (core/recording.h), the variables they used among them.
#include "language/evalcache.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/binding.h"
#include "analysis/buildlog.h"
#include "analysis/headers.h"
#include "core/filebytes.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/recording.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "core/wholefile.h"
#include "language/builtins.h"
#include "language/parse.h"
#include "language/scanner.h"
#include "platform/platform.h"

namespace {

constexpr char kMagic[] = "orvy evaluation cache 3\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
// The cache sits beside the build log under this name, so that a run can find it before it
// has read the rules that place the log: in the current directory or one above it.
constexpr char kCacheName[] = ".orvylog.eval";
constexpr char kLogName[] = ".orvylog";
// Beside it: the directories and archives the last run read (analysis/readahead.h), and
// the log's lock.
constexpr char kScanListName[] = ".orvylog.scan";
constexpr char kLockName[] = ".orvylog.lock";
// The reason given when the nearest cache was written by a run in another directory, by
// another program or with other -f files: not news about this run, so not explained.
constexpr const char* kOtherDirectory = "the cache is another directory's";

enum BodyKind : uint8_t {
    BODY_NONE,     // no body
    BODY_BUILTIN,  // a built-in's own
    BODY_BASE,     // the compile module's header rule
    BODY_OTHER,    // one of the rule files'; never run after the reading (see header_rule_keepable)
};

struct CacheRun {
    bool usable = false;       // this run may use and keep a cache
    bool reads_ahead = false;  // this run may read ahead and keep the list of what it read
    uint64_t key = 0;
    std::string cwd;
    std::vector<std::string> candidates;  // where the cache may be, nearest first
    EvalRecord record;
};

CacheRun run;

// ---- The key ----------------------------------------------------------------------------

uint64_t hash_text(uint64_t h, std::string_view s)
{
    h = record_hash(h, s.data(), s.size());
    const char end = '\0';
    return record_hash(h, &end, 1);
}

bool make_key(const char* const* files, int count, uint64_t* key)
{
    std::string exe = platform_executable_path();
    TimeStamp exe_time = 0;
    if (exe.empty() || platform_stat_time(exe.c_str(), &exe_time) != 0 || run.cwd.empty())
        return false;
    uint64_t h = hash_text(kRecordHashStart, kMagic);
    h = hash_text(h, exe);
    h = record_hash(h, &exe_time, sizeof exe_time);
    h = hash_text(h, run.cwd);
    for (int i = 0; i < count; ++i)
        h = hash_text(h, files[i]);
    *key = hash_text(h, "");
    return true;
}

// The check of the file's body, which is read whole on every run: eight bytes a step.
uint64_t body_hash(const char* data, size_t size)
{
    uint64_t h = kRecordHashStart ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        h = (h ^ word) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    return record_hash(h, data + i, size - i);
}

// The current directory and each directory above it, as paths of the cache file.
std::vector<std::string> cache_candidates(const std::string& cwd)
{
    std::vector<std::string> paths;
    std::string dir = cwd;
    for (;;) {
        std::string path = dir;
        if (!path.empty() && !platform_is_dir_separator(path.back()))
            path += platform_dir_separator();
        paths.push_back(binding_key((path + kCacheName).c_str()));
        size_t cut = dir.size();
        while (cut > 0 && !platform_is_dir_separator(dir[cut - 1]))
            --cut;
        if (cut == 0)
            break;
        // The separator of a root stays: "/" and "c:\" are directories, "" and "c:" are not.
        size_t keep = cut - 1;
        if (keep == 0 || (platform_has_drives() && keep == 2 && dir[1] == ':'))
            keep = cut;
        if (keep >= dir.size())
            break;
        dir.resize(keep);
    }
    return paths;
}

// ---- Writing ----------------------------------------------------------------------------

struct Writer {
    std::string body;
    std::unordered_map<const char*, uint32_t> index;  // pooled string -> number (from 1)
    std::vector<const char*> strings;

    void u8(uint8_t v) { body.push_back(static_cast<char>(v)); }
    void u32(uint32_t v) { body.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void i64(int64_t v) { body.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void u64(uint64_t v) { body.append(reinterpret_cast<const char*>(&v), sizeof v); }
    // Strings are pooled, so one pointer is one text.
    void str(const char* s)
    {
        if (!s) {
            u32(0);
            return;
        }
        auto [it, added] = index.try_emplace(s, static_cast<uint32_t>(strings.size() + 1));
        if (added)
            strings.push_back(s);
        u32(it->second);
    }
    void text(const std::string& s) { str(newstr(s.c_str())); }
    void list(List* l)
    {
        u32(static_cast<uint32_t>(list_count(l)));
        for (; l; l = l->next)
            str(l->string);
    }
    void texts(const std::vector<std::string>& v)
    {
        u32(static_cast<uint32_t>(v.size()));
        for (const std::string& s : v)
            text(s);
    }
};

// A graph may be kept only when nothing after the reading needs a rule body of the rule
// files, which the cache does not hold. The one rule run after the reading is the header
// rule that HDRRULE names, for each scanned file: it must have no body, a built-in's, or
// the compile module's own, which the analysis runs natively as long as the built-ins it
// calls are intact.
bool header_rule_keepable(const char* name)
{
    Rule* rule = find_rule(name);
    if (!rule->body || builtin_intact(rule))
        return true;
    return header_rule_is_base(rule) && !rule->actions && builtin_intact(find_rule("Includes")) &&
           builtin_intact(find_rule("NoCare"));
}

// The HDRRULE values of every target: nearly all name one rule, which is judged once.
struct HeaderRules {
    std::unordered_map<const char*, bool> judged;  // pooled name -> keepable
    bool keepable(const char* name)
    {
        auto [it, added] = judged.try_emplace(name, false);
        if (added)
            it->second = header_rule_keepable(name);
        return it->second;
    }
    bool keepable(Settings* s)
    {
        for (; s; s = s->next)
            if (!std::strcmp(s->var_name, "HDRRULE"))
                for (List* l = s->value; l; l = l->next)
                    if (!keepable(l->string))
                        return false;
        return true;
    }
};

struct GraphWalk {
    std::vector<Target*> targets;  // the table's, then the internal ones
    size_t table_count = 0;
    std::vector<Action*> actions;
    std::unordered_map<const void*, uint32_t> numbers;  // target or action -> index
    std::vector<Rule*> rules;
};

uint8_t body_kind(Rule* rule)
{
    if (!rule->body)
        return BODY_NONE;
    if (builtin_body(rule))
        return BODY_BUILTIN;
    if (header_rule_is_base(rule))
        return BODY_BASE;
    return BODY_OTHER;
}

// The number of a target or action of the graph; false for one the walk did not meet.
bool number_of(const GraphWalk& g, const void* p, uint32_t* n)
{
    auto it = g.numbers.find(p);
    if (it == g.numbers.end())
        return false;
    *n = it->second;
    return true;
}

bool write_targets(Writer* w, const GraphWalk& g, TargetList* l)
{
    uint32_t count = 0;
    for (TargetList* t = l; t; t = t->next)
        ++count;
    w->u32(count);
    uint32_t n = 0;
    for (TargetList* t = l; t; t = t->next) {
        if (!number_of(g, t->target, &n))
            return false;
        w->u32(n);
    }
    return true;
}

bool write_target(Writer* w, const GraphWalk& g, Target* t)
{
    uint32_t n = 0;
    w->str(t->bound_name);
    w->u8(t->flags);
    w->i64(t->time);
    if (t->includes && !number_of(g, t->includes, &n))
        return false;
    w->u32(t->includes ? n + 1 : 0);
    uint32_t count = 0;
    for (Settings* s = t->settings; s; s = s->next)
        ++count;
    w->u32(count);
    for (Settings* s = t->settings; s; s = s->next) {
        w->str(s->var_name);
        w->list(s->value);
    }
    if (!write_targets(w, g, t->depends))
        return false;
    count = 0;
    for (ActionList* a = t->actions; a; a = a->next)
        ++count;
    w->u32(count);
    for (ActionList* a = t->actions; a; a = a->next) {
        if (!number_of(g, a->action, &n))
            return false;
        w->u32(n);
    }
    return true;
}

bool write_graph(Writer* w)
{
    GraphWalk g;
    targets_walk(
        [](Target* t, void* c) {
            GraphWalk* g = static_cast<GraphWalk*>(c);
            g->numbers[t] = static_cast<uint32_t>(g->targets.size());
            g->targets.push_back(t);
        },
        &g);
    g.table_count = g.targets.size();
    for (size_t i = 0; i < g.table_count; ++i) {
        Target* t = g.targets[i];
        if (t->includes && !g.numbers.count(t->includes)) {
            g.numbers[t->includes] = static_cast<uint32_t>(g.targets.size());
            g.targets.push_back(t->includes);
        }
    }
    HeaderRules header_rules;
    for (Target* t : g.targets) {
        // Internal targets hold nothing but dependencies; anything more is not restored.
        if ((t->flags & INTERNAL) && (t->includes || t->actions || t->settings))
            return false;
        if (!header_rules.keepable(t->settings))
            return false;
        for (ActionList* a = t->actions; a; a = a->next)
            if (g.numbers.try_emplace(a->action, static_cast<uint32_t>(g.actions.size())).second)
                g.actions.push_back(a->action);
    }
    for (List* l = variable_get("HDRRULE"); l; l = l->next)
        if (!header_rules.keepable(l->string))
            return false;

    rules_walk([](Rule* r, void* c) { static_cast<GraphWalk*>(c)->rules.push_back(r); }, &g);
    w->u32(static_cast<uint32_t>(g.rules.size()));
    for (Rule* r : g.rules) {
        w->str(r->name);
        w->u8(body_kind(r));
        w->str(r->actions);
        w->u32(r->flags);
        w->list(r->bind_vars);
        w->list(r->params);
    }

    // The targets' names come first, so that a reader makes every target before it reads
    // anything that refers to one.
    w->u32(static_cast<uint32_t>(g.table_count));
    w->u32(static_cast<uint32_t>(g.targets.size() - g.table_count));
    for (Target* t : g.targets)
        w->str(t->name);
    w->u32(static_cast<uint32_t>(g.actions.size()));
    for (Action* a : g.actions) {
        w->str(a->rule->name);
        if (!write_targets(w, g, a->targets) || !write_targets(w, g, a->sources))
            return false;
    }
    for (Target* t : g.targets)
        if (!write_target(w, g, t))
            return false;
    return true;
}

void write_inputs(Writer* w, const EvalRecord& r)
{
    w->u32(static_cast<uint32_t>(r.variables.size()));
    for (const EvalRecord::Variable& v : r.variables) {
        w->text(v.name);
        w->texts(v.value);
    }
    w->u32(static_cast<uint32_t>(r.files.size()));
    for (const EvalRecord::File& f : r.files) {
        w->text(f.path);
        w->u64(f.hash);
        w->u64(f.size);
    }
    w->u32(static_cast<uint32_t>(r.probes.size()));
    for (const EvalRecord::Probe& p : r.probes) {
        w->text(p.path);
        w->i64(p.time);
    }
    w->u32(static_cast<uint32_t>(r.globs.size()));
    for (const EvalRecord::Glob& g : r.globs) {
        w->texts(g.directories);
        w->texts(g.patterns);
        w->texts(g.results);
    }
    w->u32(static_cast<uint32_t>(r.registry.size()));
    for (const EvalRecord::Registry& g : r.registry) {
        w->texts(g.names);
        w->u8(g.found ? 1 : 0);
        w->text(g.value);
    }
    w->text(r.output);
}

// The variables the rules used, as they left them; the others hold what this run set,
// which the reading did not change. The date is this run's, unless the rules assigned it.
void write_variables(Writer* w, bool date_set)
{
    struct Kept {
        bool date_set;
        std::vector<std::pair<const char*, List*>> variables;
    } kept{date_set, {}};
    variables_walk(
        [](const char* name, List* value, bool used, void* c) {
            Kept* k = static_cast<Kept*>(c);
            if (used && (k->date_set || std::strcmp(name, "KIVDATE") != 0))
                k->variables.emplace_back(name, value);
        },
        &kept);
    w->u32(static_cast<uint32_t>(kept.variables.size()));
    for (auto [name, value] : kept.variables) {
        w->str(name);
        w->list(value);
    }
}

// The file `name` in the directory of the candidate cache `candidate`.
std::string beside(const std::string& candidate, const char* name)
{
    return candidate.substr(0, candidate.size() - (sizeof kCacheName - 1)) + name;
}

// Where this run keeps its cache: beside the build log, when the log has its usual name
// in the current directory or one above it; "" when there is no such place.
std::string cache_path()
{
    List* var = variable_get("BUILDLOG");
    if (!var || !*var->string)
        return "";
    Target* t = find_target(var->string);
    bind_target(t);
    std::string log = absolute_path(t->bound_name, run.cwd, path_style());
    size_t base = log.size();
    while (base > 0 && !platform_is_dir_separator(log[base - 1]))
        --base;
    if (log.compare(base, std::string::npos, kLogName) != 0)
        return "";
    std::string path = log.substr(0, base) + kCacheName;
    std::string key = binding_key(path.c_str());
    for (const std::string& c : run.candidates)
        if (c == key)
            return path;
    return "";
}

// ---- Reading ----------------------------------------------------------------------------

struct Reader {
    const char* p;
    const char* end;
    bool bad = false;
    std::vector<std::string_view> views;  // the string table, not yet pooled
    std::vector<const char*> pooled;      // filled once the inputs are found current

    // Once damage is seen, the rest reads as empty: p stays at the end.
    void damaged()
    {
        bad = true;
        p = end;
    }
    bool take(void* out, size_t n)
    {
        if (static_cast<size_t>(end - p) >= n) {
            std::memcpy(out, p, n);
            p += n;
            return true;
        }
        damaged();
        std::memset(out, 0, n);
        return false;
    }
    uint8_t u8()
    {
        uint8_t v;
        take(&v, sizeof v);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v;
        take(&v, sizeof v);
        return v;
    }
    int64_t i64()
    {
        int64_t v;
        take(&v, sizeof v);
        return v;
    }
    uint64_t u64()
    {
        uint64_t v;
        take(&v, sizeof v);
        return v;
    }
    // A count of records of at least `size` bytes each: more than the rest could hold is
    // damage, and must not become a huge allocation.
    uint32_t count(size_t size)
    {
        uint32_t n = u32();
        if (n > static_cast<size_t>(end - p) / size) {
            damaged();
            return 0;
        }
        return n;
    }
    uint32_t index()
    {
        uint32_t i = u32();
        if (i > views.size()) {
            damaged();
            return 0;
        }
        return i;
    }
    std::string_view view()
    {
        uint32_t i = index();
        return i ? views[i - 1] : std::string_view();
    }
    std::string text() { return std::string(view()); }
    std::vector<std::string> texts()
    {
        std::vector<std::string> v(count(4));
        for (std::string& s : v)
            s = text();
        return v;
    }
    const char* str()
    {
        uint32_t i = index();
        return i ? pooled[i - 1] : nullptr;
    }
    List* list()
    {
        List* l = nullptr;
        for (uint32_t n = count(4); n > 0; --n)
            if (const char* s = str())
                l = list_add(l, s, 1);
        return l;
    }
};

bool read_strings(Reader* r)
{
    uint32_t n = r->count(4);
    r->views.reserve(n);
    for (uint32_t i = 0; i < n && !r->bad; ++i) {
        uint32_t len = r->u32();
        if (r->bad || len > static_cast<size_t>(r->end - r->p)) {
            r->damaged();
            break;
        }
        r->views.emplace_back(r->p, len);
        r->p += len;
    }
    return !r->bad;
}

bool file_unchanged(const std::string& path, uint64_t hash, uint64_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    // Read as the scanner reads it (text mode), so that the same bytes are hashed.
    uint64_t h = kRecordHashStart;
    uint64_t total = 0;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        h = record_hash(h, buffer, n);
        total += n;
    }
    std::fclose(f);
    return h == hash && total == size;
}

List* list_of(const std::vector<std::string>& v)
{
    List* l = nullptr;
    for (const std::string& s : v)
        l = list_add(l, s.c_str(), 0);
    return l;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string text;
    for (const std::string& s : v)
        text += (text.empty() ? "" : " ") + s;
    return text;
}

// Reads every recorded input again: "" when each answers as it did, else what changed.
std::string inputs_changed(Reader* r, std::string* output)
{
    const std::string damaged = "the cache is damaged";
    for (uint32_t n = r->count(8); n > 0 && !r->bad; --n) {
        std::string name = r->text();
        std::vector<std::string> value = r->texts();
        if (r->bad)
            break;
        List* now = variable_get(name.c_str());
        bool same = true;
        for (const std::string& s : value) {
            if (!now || s != now->string) {
                same = false;
                break;
            }
            now = now->next;
        }
        if (!same || now)
            return "the variable " + name + " changed";
    }
    for (uint32_t n = r->count(20); n > 0 && !r->bad; --n) {
        std::string path = r->text();
        uint64_t hash = r->u64();
        uint64_t size = r->u64();
        if (!r->bad && !file_unchanged(path, hash, size))
            return path + " changed";
    }
    for (uint32_t n = r->count(12); n > 0 && !r->bad; --n) {
        std::string path = r->text();
        TimeStamp time = r->i64();
        if (!r->bad && cached_file_time(path.c_str()) != time)
            return "the time of " + path + " changed";
    }
    for (uint32_t n = r->count(12); n > 0 && !r->bad; --n) {
        std::vector<std::string> dirs = r->texts();
        std::vector<std::string> patterns = r->texts();
        std::vector<std::string> results = r->texts();
        if (r->bad)
            break;
        List* d = list_of(dirs);
        List* p = list_of(patterns);
        List* found = glob_directories(d, p);
        bool same = true;
        List* f = found;
        for (const std::string& s : results) {
            if (!f || s != f->string) {
                same = false;
                break;
            }
            f = f->next;
        }
        same = same && !f;
        list_release(d);
        list_release(p);
        list_release(found);
        if (!same)
            return "the entries of " + joined(dirs) + " changed";
    }
    for (uint32_t n = r->count(9); n > 0 && !r->bad; --n) {
        std::vector<std::string> names = r->texts();
        bool found = r->u8() != 0;
        std::string value = r->text();
        if (r->bad)
            break;
        List* l = list_of(names);
        const char* now = registry_value(l);
        list_release(l);
        if ((now != nullptr) != found || (now && value != now))
            return "the registry value " + joined(names) + " changed";
    }
    *output = r->text();
    return r->bad ? damaged : "";
}

// Rebuilds the graph. The file's hash has been checked, so the records are as written;
// the reader's bounds checks still keep a damaged file from reaching past its end.
bool restore_graph(Reader* r)
{
    for (uint32_t n = r->count(8); n > 0 && !r->bad; --n) {
        const char* name = r->str();
        List* value = r->list();
        if (name)
            variable_set(name, value, ASSIGN_REPLACE);
        else
            list_release(value);
    }

    for (uint32_t n = r->count(21); n > 0 && !r->bad; --n) {
        const char* name = r->str();
        uint8_t kind = r->u8();
        const char* actions = r->str();
        uint32_t flags = r->u32();
        List* bind = r->list();
        List* params = r->list();
        if (!name) {
            r->damaged();
            break;
        }
        Rule* rule = find_rule(name);
        rule->actions = actions;
        rule->flags = flags;
        list_release(rule->bind_vars);
        rule->bind_vars = bind;
        list_release(rule->params);
        rule->params = params;
        if (kind == BODY_BASE) {
            header_rule_restore(rule);
        } else if (kind != BODY_BUILTIN && rule->body) {
            // The rule files gave this name a body of their own (or took it away): the
            // built-in is not what runs. No body of theirs runs after the reading.
            parse_release(rule->body);
            rule->body = nullptr;
        }
    }

    uint32_t table_count = r->count(4);
    uint32_t internal_count = r->count(4);
    if (r->bad || table_count + static_cast<uint64_t>(internal_count) >
                      static_cast<size_t>(r->end - r->p) / 4)
        return false;

    // Targets are made first, in their original order, so that each gets its place in the
    // table as before.
    std::vector<Target*> targets;
    targets.reserve(table_count + internal_count);
    for (uint32_t i = 0; i < table_count + internal_count && !r->bad; ++i) {
        const char* name = r->str();
        if (!name) {
            r->damaged();
            break;
        }
        if (i < table_count) {
            targets.push_back(find_target_pooled(name));
        } else {
            Target* t = new Target{};
            t->name = name;
            targets.push_back(t);
        }
    }
    size_t total = targets.size();
    auto target_at = [&](uint32_t i) -> Target* {
        if (i >= total) {
            r->damaged();
            return nullptr;
        }
        return targets[i];
    };

    uint32_t action_count = r->count(12);
    Action* action_block = new Action[action_count]();
    Rule* last_rule = nullptr;
    for (uint32_t i = 0; i < action_count && !r->bad; ++i) {
        Action* a = &action_block[i];
        const char* rule = r->str();
        // Consecutive actions are mostly of one rule.
        if (!last_rule || !rule || last_rule->name != rule)
            last_rule = find_rule(rule ? rule : "");
        a->rule = last_rule;
        for (TargetList** list : {&a->targets, &a->sources})
            for (uint32_t k = r->count(4); k > 0; --k)
                if (Target* x = target_at(r->u32()))
                    *list = targetlist_add(*list, x);
    }

    std::vector<std::pair<const char*, List*>> settings;
    for (uint32_t i = 0; i < total && !r->bad; ++i) {
        Target* t = targets[i];
        t->bound_name = r->str();
        if (!t->bound_name)
            t->bound_name = t->name;
        t->flags = r->u8();
        t->time = r->i64();
        uint32_t includes = r->u32();
        if (includes)
            t->includes = target_at(includes - 1);
        settings.clear();
        for (uint32_t s = r->count(8); s > 0 && !r->bad; --s) {
            const char* name = r->str();
            settings.emplace_back(name, r->list());
        }
        // Settings are a chain that grows at its front: rebuilt from its far end.
        for (auto s = settings.rbegin(); s != settings.rend(); ++s)
            t->settings = settings_prepend(t->settings, s->first ? s->first : "", s->second);
        for (uint32_t k = r->count(4); k > 0 && !r->bad; --k)
            if (Target* d = target_at(r->u32()))
                t->depends = targetlist_add(t->depends, d);
        for (uint32_t k = r->count(4); k > 0 && !r->bad; --k) {
            uint32_t a = r->u32();
            if (a >= action_count) {
                r->damaged();
                break;
            }
            t->actions = actionlist_add(t->actions, &action_block[a]);
        }
    }
    return !r->bad;
}

// Takes the bytes of the cache file; false when there is none or it is not ours.
bool read_cache(const std::string& path, FileBytes* data)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The file decides which commands run: one that someone else could have written (in a
    // shared directory above the tree, say) is not read. The check is made on the very
    // file that is then mapped.
    bool ours = platform_file_is_private(f);
    // It is megabytes on a large tree and read on every run: mapped, it costs neither a copy
    // nor fresh pages.
    if (ours)
        data->load(f);
    std::fclose(f);
    return ours;
}

// Restores the graph from the cache file's bytes: "" when done, else why the rule files are
// read instead. Every string is copied into the pool, so nothing points into the bytes
// once this returns.
std::string restore_from(const std::string& path, FileBytes* bytes)
{
    const std::string_view data = bytes->view();
    uint64_t header[4];
    if (data.size() < kMagicSize + sizeof header || data.compare(0, kMagicSize, kMagic) != 0)
        return kOtherDirectory;  // of another version: who wrote it cannot be told
    std::memcpy(header, data.data() + kMagicSize, sizeof header);
    const char* body = data.data() + kMagicSize + sizeof header;
    size_t body_size = data.size() - kMagicSize - sizeof header;
    if (header[0] != hash_text(kRecordHashStart, run.cwd))
        return kOtherDirectory;
    if (header[1] != run.key)
        return kOtherDirectory;  // another program, or -f files of another run
    if (header[2] != body_size || header[3] != body_hash(body, body_size))
        return "the cache is damaged";
    Reader r{body, body + body_size, false, {}, {}};
    std::string output;
    if (!read_strings(&r))
        return "the cache is damaged";
    std::string changed = inputs_changed(&r, &output);
    if (!changed.empty())
        return changed;
    r.pooled.reserve(r.views.size());
    for (std::string_view v : r.views)
        r.pooled.push_back(newstr(v.data(), v.size()));
    // The hash matched, so the records are as this program wrote them, and the graph is
    // restored whole. Only a file made to look like a cache, hash and all, could stop the
    // restoring halfway, and a half-restored graph must not be built.
    if (!restore_graph(&r) || r.p != r.end) {
        std::printf("warning: the evaluation cache %s cannot be used; it is removed\n",
                    path.c_str());
        // Windows removes no file that is still mapped.
        bytes->release();
        std::remove(path.c_str());
        exit_now(1);
    }
    std::fputs(output.c_str(), stdout);
    std::fflush(stdout);
    return "";
}

}  // namespace

bool evalcache_restore(const char* const* files, int count)
{
    run.cwd = platform_current_directory();
    run.candidates = cache_candidates(run.cwd);
    // First of all, before anything in the tree is looked at.
    std::vector<std::string> locks;
    for (const std::string& path : run.candidates)
        locks.push_back(beside(path, kLockName));
    buildlog_note_locks(locks);

    // The reading prints what these levels show as it goes; a restored graph would not.
    for (int level = 5; level <= 9; ++level)
        if (debug_on(level))
            return false;
    if (!make_key(files, count, &run.key))
        return false;
    run.usable = true;
    run.reads_ahead = true;
    for (const std::string& path : run.candidates)
        if (binding_read_ahead(beside(path, kScanListName), run.cwd))
            break;

    for (const std::string& path : run.candidates) {
        FileBytes data;
        if (!read_cache(path, &data))
            continue;
        // The nearest cache is this tree's: one that is not current is read no further.
        std::string why = restore_from(path, &data);
        if (why.empty()) {
            run.usable = false;  // nothing to record, nothing to save
            return true;
        }
        // A cache of runs started elsewhere is no news about this one.
        if (run_options.explain && why != kOtherDirectory)
            std::printf("rule files: read, %s\n", why.c_str());
        break;
    }

    eval_record = &run.record;
    return false;
}

void evalcache_save(bool keep)
{
    if (!run.usable)
        return;
    eval_record = nullptr;
    if (!keep)
        return;
    const EvalRecord& rec = run.record;
    if (rec.spoiled || syntax_errors() > 0 || unreadable_files() > 0)
        return;

    Writer w;
    write_inputs(&w, rec);
    write_variables(&w, rec.date_set);
    if (!write_graph(&w))
        return;
    std::string path = cache_path();
    if (path.empty())
        return;

    std::string strings;
    uint32_t n = static_cast<uint32_t>(w.strings.size());
    strings.append(reinterpret_cast<const char*>(&n), sizeof n);
    for (const char* s : w.strings) {
        uint32_t len = static_cast<uint32_t>(std::strlen(s));
        strings.append(reinterpret_cast<const char*>(&len), sizeof len);
        strings.append(s, len);
    }
    std::string data(kMagic, kMagicSize);
    uint64_t size = strings.size() + w.body.size();
    uint64_t header[4] = {hash_text(kRecordHashStart, run.cwd), run.key, size, 0};
    data.append(reinterpret_cast<const char*>(header), sizeof header);
    size_t body = data.size();
    data += strings;
    data += w.body;
    header[3] = body_hash(data.data() + body, data.size() - body);
    std::memcpy(data.data() + kMagicSize + 3 * sizeof(uint64_t), &header[3], sizeof header[3]);
    write_whole_file(path, data);
}

std::string evalcache_scan_list()
{
    if (!run.reads_ahead)
        return "";
    std::string path = cache_path();
    return path.empty() ? path : beside(path, kScanListName);
}

const std::string& evalcache_cwd() { return run.cwd; }
