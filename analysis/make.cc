// Outdatedness analysis: a depth-first walk below every requested target that binds each
// target, scans its headers, notes its semaphore and decides its fate, letting the newest
// time below a target flow up into it. The walk keeps its own stack of frames, so a chain
// of dependencies hundreds of thousands deep costs heap, not native stack.
#include "analysis/make.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "analysis/binding.h"
#include "analysis/buildlog.h"
#include "analysis/explain.h"
#include "analysis/graph.h"
#include "analysis/hcache.h"
#include "analysis/headers.h"
#include "analysis/readahead.h"
#include "core/interrupt.h"
#include "core/options.h"
#include "core/variable.h"
#include "execution/make1.h"

namespace {

// Indexed by Fate and by Binding; these are the names the traces print.
const char* const kFateNames[] = {"init",    "making",  "stable", "newer",  "temp",   "touched",
                                  "missing", "needtmp", "old",    "update", "nofind", "nomake"};
const char* const kBindingNames[] = {"unbound", "missing", "parents", "exists"};

constexpr int kMaxIndent = 16;

const char* indent(int depth)
{
    static const char blanks[] = "                ";  // kMaxIndent blanks
    return blanks + kMaxIndent - std::min(std::max(depth, 0), kMaxIndent);
}

const char* plural(int32_t n) { return n == 1 ? "" : "s"; }

// The C library's classic layout "Www Mmm dd hh:mm:ss yyyy", spelled out here rather than
// taken from asctime so that both platforms print the same text whatever their runtime.
// `time` is in seconds.
void print_local_time(int64_t time)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t when = static_cast<std::time_t>(time);
    const std::tm* tm = std::localtime(&when);
    if (!tm || tm->tm_wday < 0 || tm->tm_wday > 6 || tm->tm_mon < 0 || tm->tm_mon > 11) {
        // A runtime that cannot convert the time (Windows refuses times before 1970)
        // leaves the seconds rather than nothing.
        std::printf("%lld\n", static_cast<long long>(time));
        return;
    }
    std::printf("%s %s%3d %.2d:%.2d:%.2d %d\n", days[tm->tm_wday], months[tm->tm_mon], tm->tm_mday,
                tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_year + 1900);
}

// One target on the path of the walk. `at` is the dependency being looked at; the next one
// is read from it only after that dependency's own walk has returned, as a loop over the
// list would.
struct Frame {
    enum Stage { depends_start, depends_visit, depends_next, includes, finish };
    Target* t;
    Target* parent;       // the parent argument
    Target* time_parent;  // the parent handed to the dependencies
    int depth;
    Stage stage;
    TargetList* at;
};

// Whether the variable traces could show the target's settings being swapped in and out,
// or the variables that swapping creates.
bool swaps_traced() { return debug_on(7) || debug_on(8) || debug_on(9); }

// The value `name` has while the settings `s` are pushed.
List* value_under(const Settings* s, const char* name)
{
    const Settings* v = settings_find(s, name);
    return v ? v->value : variable_get(name);
}

// Whether scan_headers could do anything under the settings `s`: it needs both variables.
// Most targets that exist (objects, libraries) have no HDRSCAN and need no settings pushed.
bool may_scan_headers(const Settings* s)
{
    return run_options.header_scanning && value_under(s, "HDRSCAN") && value_under(s, "HDRRULE");
}

// Entering a target on the way down, before its dependencies are walked: it is marked as
// being made, bound, scanned for headers and given its semaphore. The target's settings are
// current while it is bound, scanned and its semaphore looked up. Pushing them costs two
// variable lookups and a copy of each setting, so where no trace would show the swaps and
// no rule runs (binding and the semaphore only read variables), the settings are read
// directly instead; only a header scan, which runs the header rule, has them pushed.
Frame enter_target(Target* t, Target* parent, int depth)
{
    // Nothing is being built yet: a request to end the run ends it here.
    interrupt_poll();
    if (debug_on(3))
        std::printf("make\t--\t%s%s\n", indent(depth), t->name);
    t->fate = Fate::making;

    const bool push_all = swaps_traced();
    Settings* s = nullptr;
    if (push_all) {
        s = settings_copy(t->settings);
        settings_push_noted(s);
    }

    if (t->binding == Binding::unbound && !(t->flags & NOTFILE)) {
        t->bound_name = push_all ? search_file(t->name, &t->time)
                                 : search_file_under(t->name, t->settings, &t->time);
        t->binding = t->time != 0 ? Binding::exists : Binding::missing;
    }
    buildlog_drop_unfinished(t);

    // An includes target, and a deleted temporary whose parent is there, pass their own
    // parent down, so their dependencies are compared with a file that exists.
    Target* time_parent = t;
    if (parent) {
        if (t->flags & INTERNAL) {
            time_parent = parent;
        } else if ((t->flags & TEMPORARY) && t->binding == Binding::missing &&
                   parent->binding != Binding::missing) {
            t->binding = Binding::parents;
            time_parent = parent;
        }
    }

    // Scanning before the dependencies are walked lets the headers it declares be walked in
    // this same pass (with -p the scan does nothing). The header rule may set variables,
    // the target's among them: it gets a copy of the settings, as the target's own must
    // come out of the scan unchanged.
    List* sem;
    if (push_all) {
        if (t->binding == Binding::exists)
            scan_headers(t);
        sem = variable_get("KIV_SEMAPHORE");
    } else if (t->binding == Binding::exists && may_scan_headers(t->settings)) {
        s = settings_copy(t->settings);
        settings_push_noted(s);
        scan_headers(t);
        sem = variable_get("KIV_SEMAPHORE");
    } else {
        sem = value_under(t->settings, "KIV_SEMAPHORE");
    }
    if (sem) {
        Target* semaphore = find_target(sem->string);
        semaphore->progress = Progress::semaphore;
        t->semaphore = semaphore;
    }

    if (s) {
        settings_pop_noted(s);
        settings_free(s);
    }

    if (debug_on(3)) {
        if (std::strcmp(t->name, t->bound_name) != 0)
            std::printf("bind\t--\t%s%s: %s\n", indent(depth), t->name, t->bound_name);
        if (t->binding == Binding::exists) {
            std::printf("time\t--\t%s%s: ", indent(depth), t->name);
            print_local_time(timestamp_seconds(t->time));
        } else {
            std::printf("time\t--\t%s%s: %s\n", indent(depth), t->name,
                        kBindingNames[static_cast<int>(t->binding)]);
        }
    }
    return Frame{t, parent, time_parent, depth, Frame::depends_start, nullptr};
}

// Whether the dependency at `f.at` must be walked now: only if nobody has entered it yet. One
// that is still being made is an ancestor, so the graph has a cycle, which is reported
// unless the target walking it is an includes target.
bool visit_dependency(const Frame& f)
{
    Target* t = f.t;
    Target* d = f.at->target;
    if (debug_on(14))
        std::printf("%s \"%s\" : \"%s\" ;\n", (t->flags & INTERNAL) ? "Includes" : "Depends",
                    t->name, d->name);
    if (d->fate == Fate::init)
        return true;
    if (d->fate == Fate::making && !(t->flags & INTERNAL))
        std::printf("warning: %s depends on itself\n", d->name);
    return false;
}

// The first dependency of `t` that reaches `time`, the latest time of its dependencies:
// the one that decided a comparison. A LEAVES target goes by its dependencies' leaf times.
Target* dependency_at(const Target* t, TimeStamp time)
{
    for (TargetList* c = t->depends; c; c = c->next) {
        const Target* d = c->target;
        if (((t->flags & LEAVES) ? d->leaf_time : d->time) == time)
            return c->target;
    }
    return nullptr;
}

// The first dependency whose fate makes `t` be rebuilt with it.
Target* rebuilt_dependency(const Target* t)
{
    for (TargetList* c = t->depends; c; c = c->next)
        if (c->target->fate >= Fate::temp)
            return c->target;
    return nullptr;
}

// The target's fate from its dependencies' worst fate, their latest time and its binding:
// the rules are tried in order, the first match winning; `by_timestamp` marks the rules
// decided by comparing times, and `why` receives the reason for a fate that rebuilds.
Fate decide_fate(Target* t, Target* parent, Fate worst, TimeStamp last, TimeStamp inctime,
                 int anyhow, bool* by_timestamp, Reason* why)
{
    *by_timestamp = false;
    *why = Reason{};
    if (worst >= Fate::nofind)
        return Fate::nomake;
    if (worst >= Fate::temp) {
        Target* d = rebuilt_dependency(t);
        *why = Reason{d && d->fate == Fate::temp ? Cause::temporary : Cause::rebuilt, d};
        return Fate::update;
    }
    if (t->binding == Binding::missing) {
        *why = Reason{Cause::missing};
        return Fate::missing;
    }
    if (t->binding == Binding::exists && last > t->time) {
        *by_timestamp = true;
        *why = Reason{Cause::newer, dependency_at(t, last)};
        return Fate::old;
    }
    if (t->binding == Binding::parents && parent && last > parent->time) {
        *why = Reason{Cause::needtmp, dependency_at(t, last)};
        return Fate::needtmp;
    }
    if (t->binding == Binding::parents && parent && inctime > parent->time) {
        *by_timestamp = true;
        *why = Reason{Cause::needtmp, t->includes};
        return Fate::needtmp;
    }
    if (t->flags & TOUCHED) {
        *why = Reason{Cause::touched};
        return Fate::touched;
    }
    if (anyhow && !(t->flags & NOUPDATE)) {
        *why = Reason{Cause::anyhow};
        return Fate::touched;
    }
    if (t->binding == Binding::exists && (t->flags & TEMPORARY))
        return Fate::temp;
    if (t->binding == Binding::exists && parent && parent->binding != Binding::unbound &&
        t->time > parent->time)
        return Fate::newer;
    return Fate::stable;
}

// Finishing a target on the way up, once its dependencies and its includes target are
// judged: the headers of its sources join its dependencies, their latest time and worst
// fate are gathered, its own fate is decided, its time becomes the latest of its own and
// its dependencies' (which is what the parent compares with), and it is counted for the
// summary.
void finish_target(const Frame& f, AnalysisCounts* counts, int anyhow)
{
    Target* t = f.t;
    Target* parent = f.parent;

    // The headers of a source become dependencies of whatever depends on the source.
    TargetList* incs = nullptr;
    for (TargetList* c = t->depends; c; c = c->next)
        if (c->target->includes)
            incs = targetlist_add(incs, c->target->includes);
    t->depends = targetlist_chain(t->depends, incs);

    TimeStamp last = 0;
    TimeStamp leafmax = 0;
    Fate worst = Fate::stable;
    for (TargetList* c = t->depends; c; c = c->next) {
        Target* d = c->target;
        if (d->leaf_time >= leafmax)
            leafmax = d->leaf_time;
        if (t->flags & LEAVES) {
            last = leafmax;
            continue;
        }
        if (d->time >= last)
            last = d->time;
        if (debug_on(11) && d->fate > worst)
            std::printf("fate change  %s from %s to %s by dependency %s\n", t->name,
                        fate_name(worst), fate_name(d->fate), d->name);
        if (d->fate >= worst)
            worst = d->fate;
    }

    TimeStamp inctime = t->includes ? t->includes->time : 0;

    if (t->flags & NOUPDATE) {
        if (debug_on(11) && worst != Fate::stable)
            std::printf("fate change  %s back to stable, NOUPDATE.\n", t->name);
        last = 0;
        t->time = 0;
        worst = Fate::stable;
    }

    bool by_timestamp = false;
    Fate fate = decide_fate(t, parent, worst, last, inctime, anyhow, &by_timestamp, &t->reason);

    if (debug_on(11) && fate != worst) {
        const char* suffix = by_timestamp ? " (by timestamp)" : "";
        if (worst == Fate::stable)
            std::printf("fate change  %s set to %s%s\n", t->name, fate_name(fate), suffix);
        else
            std::printf("fate change  %s adjusted from %s to %s%s\n", t->name, fate_name(worst),
                        fate_name(fate), suffix);
    }

    if (fate == Fate::missing && !t->actions && !t->depends) {
        if (t->flags & NOCARE) {
            if (debug_on(11))
                std::printf("fate change  %s to STABLE from %s, no actions, no dependents and "
                            "don't care\n",
                            t->name, fate_name(Fate::missing));
            fate = Fate::stable;
        } else {
            std::printf("don't know how to make %s\n", t->name);
            fate = Fate::nofind;
        }
        t->reason = Reason{};
    }

    // The log may know better than the times: it rebuilds what they would leave as it is,
    // and tells why a half-written file it removed is missing.
    if (const char* cause = buildlog_outdated(t, fate)) {
        if (fate != Fate::missing)
            fate = Fate::touched;
        t->reason = Reason{Cause::logged, nullptr, cause};
        if (debug_on(15))
            std::printf("%s %s\n", cause, t->name);
    }

    if (last >= t->time)
        t->time = last;
    t->leaf_time = leafmax ? leafmax : t->time;

    t->fate = fate;

    if (run_options.newest_first)
        t->depends = sort_newest_first(t->depends);

    counts->found++;
    if (fate >= Fate::touched)
        counts->acted_on++;
    if (t->flags & INTERNAL)
        return;

    switch (fate) {
    case Fate::temp:
        counts->temps++;
        break;
    case Fate::nofind:
        counts->cant_find++;
        break;
    case Fate::nomake:
        if (t->actions)
            counts->cant_make++;
        break;
    case Fate::touched:
    case Fate::missing:
    case Fate::needtmp:
    case Fate::old:
    case Fate::update:
        if (t->actions) {
            counts->updating++;
            if (run_options.explain)
                explain_target(t, parent);
        }
        break;
    default:
        break;
    }

    if (debug_on(3)) {
        const char* mark = "";
        if (!(t->flags & NOTFILE) && fate >= Fate::temp)
            mark = "+";
        else if (t->binding == Binding::exists && parent && t->time > parent->time)
            mark = "*";
        std::printf("made%s\t%s\t%s%s\n", mark, fate_name(fate), indent(f.depth), t->name);
    }

    if (debug_on(15) && (fate == Fate::newer || fate == Fate::temp || fate == Fate::touched ||
                         fate == Fate::missing))
        std::printf("%s %s\n", fate_name(fate), t->name);
}

}  // namespace

const char* fate_name(Fate fate) { return kFateNames[static_cast<int>(fate)]; }

void analyse_target(Target* t, Target* parent, int depth, AnalysisCounts* counts, int anyhow)
{
    // Each frame goes through its stages in order; a stage that walks a dependency or the
    // includes target pushes that target's frame and resumes when the frame is popped.
    std::vector<Frame> stack;
    stack.push_back(enter_target(t, parent, depth));
    while (!stack.empty()) {
        Frame& f = stack.back();
        switch (f.stage) {
        case Frame::depends_start:
            f.at = f.t->depends;
            f.stage = Frame::depends_visit;
            break;
        case Frame::depends_visit:
            if (!f.at) {
                f.stage = Frame::includes;
                break;
            }
            f.stage = Frame::depends_next;
            if (visit_dependency(f)) {
                Frame child = enter_target(f.at->target, f.time_parent, f.depth + 1);
                stack.push_back(child);  // f is not used past this point
            }
            break;
        case Frame::depends_next:
            f.at = f.at->next;
            f.stage = Frame::depends_visit;
            break;
        case Frame::includes:
            // The includes target is walked whatever its fate, with the own parent.
            f.stage = Frame::finish;
            if (f.t->includes) {
                Frame child = enter_target(f.t->includes, f.parent, f.depth + 1);
                stack.push_back(child);
            }
            break;
        case Frame::finish:
            finish_target(f, counts, anyhow);
            stack.pop_back();
            break;
        }
    }
}

TargetList* sort_newest_first(TargetList* list)
{
    // Inserting each node before the first sorted node that is not newer orders by time,
    // newest first, with equal times in reverse; a stable sort of the reversed nodes gives
    // the same order without the quadratic cost on long lists.
    if (!list || !list->next)
        return list;
    std::vector<TargetList*> nodes;
    for (TargetList* c = list; c; c = c->next)
        nodes.push_back(c);
    std::reverse(nodes.begin(), nodes.end());
    std::stable_sort(nodes.begin(), nodes.end(), [](const TargetList* a, const TargetList* b) {
        return a->target->time > b->target->time;
    });
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        nodes[i]->next = nodes[i + 1];
        nodes[i]->tail = nullptr;
    }
    nodes.back()->next = nullptr;
    nodes.back()->tail = nullptr;
    nodes.front()->tail = nodes.back();
    return nodes.front();
}

void analyse_graph(int count, const char* const* names)
{
    header_cache_load();
    AnalysisCounts counts{};
    for (int i = 0; i < count; i++)
        analyse_target(find_target(names[i]), nullptr, 0, &counts, 0);
}

int analyse_targets(int count, const char* const* names, int anyhow)
{
    // First of all: the lock makes this run wait for another one in the same tree before
    // it looks at any file time.
    buildlog_open();
    header_cache_load();

    AnalysisCounts counts{};
    for (int i = 0; i < count; i++)
        analyse_target(find_target(names[i]), nullptr, 0, &counts, anyhow);

    if (debug_on(10))
        for (int i = 0; i < count; i++)
            dump_target_graph(find_target(names[i]), 0);

    if (debug_on(1)) {
        if (counts.found)
            std::printf("...found %d target%s...\n", counts.found, plural(counts.found));
        if (counts.temps)
            std::printf("...using %d temp target%s...\n", counts.temps, plural(counts.temps));
        if (counts.updating)
            std::printf("...updating %d target%s...\n", counts.updating, plural(counts.updating));
        if (counts.cant_find)
            std::printf("...can't find %d target%s...\n", counts.cant_find,
                        plural(counts.cant_find));
        if (counts.cant_make)
            std::printf("...can't make %d target%s...\n", counts.cant_make,
                        plural(counts.cant_make));
    }

    make1_set_update_count(counts.updating);
    make1_set_acted_on(counts.acted_on);

    header_cache_save();
    // Commands may change the tree from here on: nothing read ahead may be used after.
    readahead_finish(!run_options.dry_run);

    int status = counts.cant_find || counts.cant_make ? 1 : 0;
    for (int i = 0; i < count; i++)
        status |= make1(find_target(names[i])) ? 1 : 0;
    buildlog_close();
    return status;
}
