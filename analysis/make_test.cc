// The outdatedness analysis on graphs built through the C++ API. Targets are given their
// binding and time up front, which the analysis keeps as an earlier binding, so the
// timestamp rules are tested with exact times and no file system. The target table lives for
// the whole process: every test names its targets with a prefix of its own.
#include "analysis/make.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/options.h"
#include "core/variable.h"
#include "tests/support/support.h"

namespace {

// Fixture for graphs judged by analyse_target. The helpers set only what the rules read: binding,
// time, flags, actions and dependencies. Tests then check the fates, times, trace text and tallies
// that the walk leaves behind.
class AnalysisTest : public TargetGraphTest {
  protected:
    // A target bound earlier: `time` 0 is a missing file.
    Target* file(const std::string& name, TimeStamp time)
    {
        Target* t = target(name);
        // With a binding other than unbound, enter_target does not search for the file, so the
        // time given here is exactly the one that is compared.
        t->binding = time ? Binding::exists : Binding::missing;
        t->time = time;
        return t;
    }
    Target* pseudo(const std::string& name)
    {
        Target* t = target(name);
        // NOTFILE keeps the binding unbound through the walk, so the missing, old and newer rules
        // cannot apply to the target itself. Its fate comes from its dependencies, or from TOUCHED
        // or `anyhow`, and its time becomes the latest time below it.
        t->flags |= NOTFILE;
        return t;
    }
    // The analysis only asks whether the action list is empty, so a blank Action is enough. A
    // target with actions escapes "don't know how to make" and can be counted as updating or can't
    // make.
    static void give_actions(Target* t) { t->actions = actionlist_add(t->actions, new Action{}); }
    // An includes target as the Includes built-in makes it.
    static Target* includes_of(Target* t)
    {
        // An existing includes target is reused, so headers added by separate calls end up below
        // the same one.
        if (!t->includes)
            t->includes = internal_copy(t);
        return t->includes;
    }

    // The target is analysed as a requested one. Without a parent it can never become newer or
    // needtmp, as both rules compare with the parent's time. The root is entered whatever its
    // fate, but dependencies judged by an earlier call are skipped.
    void analyse(Target* t, int anyhow = 0) { analyse_target(t, nullptr, 0, &counts_, anyhow); }

    // What `fn` printed, with the test's prefix taken out of every name.
    std::string plain_output(const std::function<void()>& fn) const
    {
        return plain(captured_stdout(fn));
    }

    // Tallies add up over repeated analyse calls within a test, as nothing in the analysis resets
    // them.
    AnalysisCounts counts_{};
};

// Times are compared strictly, so equal times stay stable. With obj 100 and src 200, src is newer
// than its parent, obj sees a latest time of 200 and is old, and exe becomes update because old
// ranks at or above temp, although its own time of 1000 is later.
TEST_F(AnalysisTest, TimestampsDecideBetweenStableOldAndUpdate)
{
    struct Case {
        int64_t obj, src;
        Fate obj_fate, src_fate, exe_fate;
    } cases[] = {
        {200, 100, Fate::stable, Fate::stable, Fate::stable},
        {100, 200, Fate::old, Fate::newer, Fate::update},
        {100, 100, Fate::stable, Fate::stable, Fate::stable},
        // Times beyond 32 bits are compared in full.
        {0x100000001LL, 0x100000002LL, Fate::old, Fate::newer, Fate::update},
    };
    for (const Case& c : cases) {
        // The walk enters a dependency only while its fate is init, so each round needs targets
        // the previous round did not judge. Calling SetUp again is what lets the same short names
        // be reused.
        SetUp();
        Target* exe = file("exe", 1000);
        Target* obj = file("obj", c.obj);
        Target* src = file("src", c.src);
        give_actions(exe);
        give_actions(obj);
        depends(exe, {obj});
        depends(obj, {src});
        analyse(exe);
        EXPECT_EQ(obj->fate, c.obj_fate) << c.obj << " " << c.src;
        EXPECT_EQ(src->fate, c.src_fate) << c.obj << " " << c.src;
        EXPECT_EQ(exe->fate, c.exe_fate) << c.obj << " " << c.src;
        // The latest time below flows up even when exe is rebuilt for another reason. The last
        // case needs all the bits here: cut to 32 bits, its times would be 1 and 2, still in the
        // right order, but exe would keep 1000.
        EXPECT_EQ(exe->time, std::max<int64_t>({1000, c.obj, c.src}));
    }
}

// Lines come out on the way up, so src is first. "Set to" appears when the dependencies left the
// fate at stable, "adjusted" when they had already raised it. The step from old to update follows
// from a dependency's fate, hence no timestamp suffix.
TEST_F(AnalysisTest, FateChangeLinesNameTheRuleAndTheDependency)
{
    Target* exe = file("exe", 1000);
    Target* obj = file("obj", 100);
    Target* src = file("src", 200);
    depends(exe, {obj});
    depends(obj, {src});
    run_options.debug[11] = 1;
    std::string out = plain_output([&] { analyse(exe); });
    EXPECT_EQ(out, "fate change  src set to newer\n"
                   "fate change  obj from stable to newer by dependency src\n"
                   "fate change  obj adjusted from newer to old (by timestamp)\n"
                   "fate change  exe from stable to old by dependency obj\n"
                   "fate change  exe adjusted from old to update\n");
}

TEST_F(AnalysisTest, MissingTargetsAreCountedWhenTheyHaveActions)
{
    Target* all = pseudo("all");
    Target* a = file("a", 0);
    Target* b = file("b", 0);
    Target* src = file("src", 50);
    give_actions(a);
    depends(all, {a, b});
    depends(a, {src});
    depends(b, {src});
    analyse(all);
    EXPECT_EQ(a->fate, Fate::missing);
    EXPECT_EQ(b->fate, Fate::missing);  // has a dependency, so it is not "don't know"
    EXPECT_EQ(all->fate, Fate::update);
    EXPECT_EQ(counts_.updating, 1);
    // src hangs below both a and b but is counted once: when b is walked, src already has a fate
    // and is not entered again.
    EXPECT_EQ(counts_.found, 4);
    EXPECT_EQ(counts_.acted_on, 3);  // b and all have no actions, but make1 still walks them
}

// The failure changes its name on the way up: src, missing with neither actions nor dependencies,
// is nofind, and whatever depends on it is nomake. Can't find is counted without regard to
// actions, can't make only for targets that have some.
TEST_F(AnalysisTest, UnfindableSourceMakesItsParentUnmakable)
{
    Target* all = pseudo("all");
    Target* obj = file("obj", 0);
    Target* src = file("src", 0);
    give_actions(obj);
    depends(all, {obj});
    depends(obj, {src});
    std::string out = plain_output([&] { analyse(all); });
    EXPECT_EQ(out, "don't know how to make src\n");
    EXPECT_EQ(src->fate, Fate::nofind);
    EXPECT_EQ(obj->fate, Fate::nomake);
    EXPECT_EQ(all->fate, Fate::nomake);
    EXPECT_EQ(counts_.cant_find, 1);
    EXPECT_EQ(counts_.cant_make, 1);  // all has no actions
    EXPECT_EQ(counts_.updating, 0);
    EXPECT_EQ(counts_.acted_on, 3);  // all fails in make1 all the same
}

// The missing rule fires first and is then overruled, which is why the trace has two lines for
// src. Its time stays 0, so it cannot make obj old either.
TEST_F(AnalysisTest, NocareSourceIsStableAndHarmless)
{
    Target* obj = file("obj", 100);
    Target* src = file("src", 0);
    src->flags |= NOCARE;
    give_actions(obj);
    depends(obj, {src});
    run_options.debug[11] = 1;
    std::string out = plain_output([&] { analyse(obj); });
    EXPECT_EQ(out, "fate change  src set to missing\n"
                   "fate change  src to STABLE from missing, no actions, no dependents and don't "
                   "care\n");
    EXPECT_EQ(src->fate, Fate::stable);
    EXPECT_EQ(obj->fate, Fate::stable);
    EXPECT_EQ(counts_.cant_find, 0);
}

// tmp is missing while exe exists, so its binding becomes parents and exe is handed down as the
// parent of src. At 50 src is older than exe's 100 and nothing happens; at 150 it is newer, tmp is
// needtmp and exe must be updated.
TEST_F(AnalysisTest, DeletedTemporaryTakesItsParentsTime)
{
    for (int64_t src_time : {50, 150}) {
        SetUp();
        Target* exe = file("exe", 100);
        Target* tmp = target("tmp");  // unbound: search_file says missing
        Target* src = file("src", src_time);
        tmp->flags |= TEMPORARY;
        give_actions(exe);
        give_actions(tmp);
        depends(exe, {tmp});
        depends(tmp, {src});
        analyse(exe);
        EXPECT_EQ(tmp->binding, Binding::parents);
        if (src_time < 100) {
            EXPECT_EQ(tmp->fate, Fate::stable);
            EXPECT_EQ(exe->fate, Fate::stable);
            // The source was compared with the parent, which is newer.
            EXPECT_EQ(src->fate, Fate::stable);
        } else {
            EXPECT_EQ(tmp->fate, Fate::needtmp);
            EXPECT_EQ(exe->fate, Fate::update);
            EXPECT_EQ(src->fate, Fate::newer);
        }
    }
}

// tmp at 50 is older than exe at 100, so times alone would leave exe stable. The update comes from
// the fate temp, the lowest one that makes a parent rebuild.
TEST_F(AnalysisTest, ExistingTemporaryMakesItsParentUpdate)
{
    Target* exe = file("exe", 100);
    Target* tmp = file("tmp", 50);
    tmp->flags |= TEMPORARY;
    depends(exe, {tmp});
    analyse(exe);
    EXPECT_EQ(tmp->fate, Fate::temp);
    EXPECT_EQ(exe->fate, Fate::update);
    EXPECT_EQ(counts_.temps, 1);
    EXPECT_EQ(counts_.acted_on, 1);  // a temp is used as it is
}

// Only src is touched directly. The rule on dependency fates is tried before `anyhow`, so exe and
// all report update instead, and lib is exempt through NOUPDATE.
TEST_F(AnalysisTest, AnyhowTouchesAllButNoupdate)
{
    Target* all = pseudo("all");
    Target* exe = file("exe", 100);
    Target* lib = file("lib", 100);
    Target* src = file("src", 50);
    lib->flags |= NOUPDATE;
    depends(all, {exe, lib});
    depends(exe, {src});
    analyse(all, 1);
    EXPECT_EQ(src->fate, Fate::touched);
    EXPECT_EQ(exe->fate, Fate::update);
    EXPECT_EQ(lib->fate, Fate::stable);
    EXPECT_EQ(all->fate, Fate::update);

    Target* lone = pseudo("lone");
    analyse(lone, 1);
    EXPECT_EQ(lone->fate, Fate::touched);  // NOTFILE targets are touched too
}

TEST_F(AnalysisTest, NoupdateIgnoresChangedDependenciesAndHidesItsTime)
{
    Target* exe = file("exe", 100);
    Target* dir = file("dir", 80);
    Target* src = file("src", 300);
    Target* gone = file("gone", 0);
    // With actions, gone is missing rather than nofind. That fate is bad enough to rebuild dir, so
    // the reset to stable has something to undo.
    give_actions(gone);
    dir->flags |= NOUPDATE;
    depends(exe, {dir});
    depends(dir, {src, gone});
    run_options.debug[11] = 1;
    std::string out = plain_output([&] { analyse(exe); });
    EXPECT_NE(out.find("fate change  dir back to stable, NOUPDATE.\n"), std::string::npos) << out;
    EXPECT_EQ(dir->fate, Fate::stable);
    // A time of 0 is what shields exe: had 300 flowed up from src, exe at 100 would be old.
    EXPECT_EQ(dir->time, 0);
    EXPECT_EQ(exe->fate, Fate::stable);
    EXPECT_EQ(exe->time, 100);
}

// For a LEAVES target the loop in finish_target skips the dependency's fate and takes the newest
// leaf time as the latest time. A target without dependencies is its own leaf, so dep passes on
// the time of src: 50 leaves inst at 100 stable, 150 makes it old.
TEST_F(AnalysisTest, LeavesJudgesByLeafTimesOnly)
{
    // dep is rebuilt (missing), but a LEAVES target looks only at the newest leaf.
    for (int64_t leaf : {50, 150}) {
        SetUp();
        Target* inst = file("inst", 100);
        Target* dep = file("dep", 0);
        Target* src = file("src", leaf);
        inst->flags |= LEAVES;
        give_actions(dep);
        depends(inst, {dep});
        depends(dep, {src});
        analyse(inst);
        EXPECT_EQ(dep->fate, Fate::missing);
        EXPECT_EQ(dep->leaf_time, leaf);
        EXPECT_EQ(inst->fate, leaf > 100 ? Fate::old : Fate::stable) << leaf;
        EXPECT_EQ(inst->leaf_time, leaf);
    }
}

// The walk goes from a to b and finds a still being made, which gives the one warning. The fate
// making ranks below stable, so it does not raise the fate of b, and the equal times of 100 make
// neither target old.
TEST_F(AnalysisTest, CycleWarnsOnceAndStillDecides)
{
    Target* a = file("a", 100);
    Target* b = file("b", 100);
    depends(a, {b});
    depends(b, {a});
    std::string out = plain_output([&] { analyse(a); });
    EXPECT_EQ(out, "warning: a depends on itself\n");
    EXPECT_EQ(a->fate, Fate::stable);
    EXPECT_EQ(b->fate, Fate::stable);
}

// The includes target of hdr is walked while hdr is still being made, so its dependency on hdr
// closes a real cycle. No warning is printed because the target walking that dependency is an
// internal one.
TEST_F(AnalysisTest, CycleThroughIncludesIsSilent)
{
    Target* src = file("src", 100);
    Target* hdr = file("hdr", 100);
    depends(includes_of(src), {hdr});
    depends(includes_of(hdr), {hdr});  // a header including itself
    Target* obj = file("obj", 200);
    depends(obj, {src});
    std::string out = captured_stdout([&] { analyse(obj); });
    EXPECT_EQ(out, "");
}

TEST_F(AnalysisTest, HeadersOfASourceBecomeDependenciesOfItsParent)
{
    Target* obj = file("obj", 150);
    Target* src = file("src", 100);
    Target* hdr = file("hdr", 200);
    give_actions(obj);
    depends(obj, {src});
    Target* inc = includes_of(src);
    depends(inc, {hdr});
    // This target has no headers below it; it shows that the includes stage walks and counts it
    // even so.
    Target* own = includes_of(obj);
    analyse(obj);
    // The header is compared with the object, the includes target's parent.
    EXPECT_EQ(hdr->fate, Fate::newer);
    EXPECT_EQ(src->fate, Fate::stable);
    EXPECT_EQ(inc->time, 200);
    EXPECT_EQ(obj->fate, Fate::old);
    ASSERT_NE(obj->depends->next, nullptr);
    EXPECT_EQ(obj->depends->next->target, inc);
    // The head node's tail has to name the last node after the includes are chained on, since
    // later appends start from it.
    EXPECT_EQ(obj->depends->tail, obj->depends->next);
    EXPECT_EQ(own->fate, Fate::stable);
    EXPECT_EQ(counts_.found, 5);  // obj, src, inc, hdr and obj's own includes target
    EXPECT_EQ(counts_.updating, 1);

    // A second pass over the same target counts it and its own includes target again, and
    // appends the includes of its dependencies again.
    analyse(obj);
    // The second pass adds two: obj as the root and its own includes target, which are entered
    // whatever their fate. src and inc already have fates and are skipped.
    EXPECT_EQ(counts_.found, 7);
    int n = 0;
    for (TargetList* c = obj->depends; c; c = c->next)
        n++;
    EXPECT_EQ(n, 3);
}

TEST_F(AnalysisTest, HeadersAreComparedWithTheSourcesParent)
{
    // Older than the object, newer than the source: compared with the source it would be
    // "newer".
    Target* obj = file("obj", 250);
    Target* src = file("src", 100);
    Target* hdr = file("hdr", 200);
    depends(obj, {src});
    depends(includes_of(src), {hdr});
    analyse(obj);
    // The header's own fate has to be checked, as newer ranks below temp and would not have
    // changed the fate of obj.
    EXPECT_EQ(hdr->fate, Fate::stable);
    EXPECT_EQ(obj->fate, Fate::stable);
    EXPECT_EQ(obj->time, 250);
}

// tmp has no dependencies, so the rule on their latest time cannot fire. It is the time of its
// includes target, 150 against exe's 100, that asks for the rebuild, and the timestamp suffix
// tells this needtmp rule from the other one.
TEST_F(AnalysisTest, NewerIncludesOfADeletedTemporaryRebuildIt)
{
    Target* exe = file("exe", 100);
    Target* tmp = target("tmp");
    tmp->flags |= TEMPORARY;
    Target* hdr = file("hdr", 150);
    depends(exe, {tmp});
    depends(includes_of(tmp), {hdr});
    run_options.debug[11] = 1;
    std::string out = plain_output([&] { analyse(exe); });
    EXPECT_EQ(tmp->fate, Fate::needtmp);
    EXPECT_NE(out.find("fate change  tmp set to needtmp (by timestamp)\n"), std::string::npos)
        << out;
}

TEST_F(AnalysisTest, SemaphoreIsTakenFromTheTargetsSettings)
{
    Target* t = pseudo("t");
    std::string sem = name("sem");
    // Two values show that only the first names the semaphore. With debug levels 7 to 9 off and no
    // header scan, enter_target reads the setting directly instead of pushing it.
    List* value = make_list({sem, "second"});
    t->settings = settings_add(t->settings, ASSIGN_REPLACE, "KIV_SEMAPHORE", value);
    analyse(t);
    ASSERT_NE(t->semaphore, nullptr);
    EXPECT_EQ(t->semaphore, find_target(sem.c_str()));
    EXPECT_EQ(t->semaphore->progress, Progress::semaphore);
    EXPECT_EQ(variable_get("KIV_SEMAPHORE"), nullptr);  // the global value is back
    EXPECT_EQ(list_count(t->settings->value), 2);       // and the setting untouched
}

// Depth adds one blank per level. The plus sign needs a real file with a fate of temp or worse, so
// exe gets it and all, a NOTFILE target, does not. Level 15 has no line for update, which is why
// only exe is named there.
TEST_F(AnalysisTest, TraceLinesOfLevelsThreeFourteenAndFifteen)
{
    Target* all = pseudo("all");
    Target* exe = file("exe", 0);
    Target* src = pseudo("src");
    give_actions(exe);
    depends(all, {exe});
    depends(exe, {src});
    run_options.debug[3] = 1;
    run_options.debug[14] = 1;
    run_options.debug[15] = 1;
    std::string out = plain_output([&] { analyse(all); });
    EXPECT_EQ(out, "make\t--\tall\n"
                   "time\t--\tall: unbound\n"
                   "Depends \"all\" : \"exe\" ;\n"
                   "make\t--\t exe\n"
                   "time\t--\t exe: missing\n"
                   "Depends \"exe\" : \"src\" ;\n"
                   "make\t--\t  src\n"
                   "time\t--\t  src: unbound\n"
                   "made\tstable\t  src\n"
                   "made+\tmissing\t exe\n"
                   "missing exe\n"
                   "made\tupdate\tall\n");
}

TEST_F(AnalysisTest, TraceShowsBindingAndLocalTime)
{
    // The trace shows the second; the fraction below it is not printed.
    Target* t = file("t", timestamp_from_seconds(86400 * 365) + kNanosPerSecond / 2);
    t->bound_name = "sub/t";
    run_options.debug[3] = 1;
    std::string out = plain_output([&] { analyse(t); });
    // The expected text goes through localtime as the trace does, so the test holds in any time
    // zone, even where this moment still falls in 1970. The names from strftime match the English
    // tables while the process stays in the C locale.
    std::time_t when = 86400 * 365;
    // The day is blank-padded to two places; not every runtime's strftime knows %e.
    const std::tm* tm = std::localtime(&when);
    char day[16], clock[32], expect[96];
    std::strftime(day, sizeof day, "%a %b", tm);
    std::strftime(clock, sizeof clock, "%H:%M:%S %Y", tm);
    std::snprintf(expect, sizeof expect, "%s %2d %s", day, tm->tm_mday, clock);
    EXPECT_EQ(out, "make\t--\tt\n"
                   "bind\t--\tt: sub/t\n"
                   "time\t--\tt: " +
                       std::string(expect) +
                       "\n"
                       "made\tstable\tt\n");
    // The classic layout is 24 characters wide, blank-padded day included.
    EXPECT_EQ(std::string(expect).size(), 24u);
}

// c16 is the first target at the full 16 blanks; deeper ones get no more. The star marks an
// existing file later than its parent but not itself rebuilt: newer has 500, and base still has
// 100 then, because a parent takes over the latest time only when it is finished.
TEST_F(AnalysisTest, MarksAndIndentationStopAtSixteenBlanks)
{
    std::vector<Target*> chain;
    for (int i = 0; i < 20; i++)
        chain.push_back(pseudo("c" + std::to_string(i)));
    for (int i = 0; i + 1 < 20; i++)
        depends(chain[i], {chain[i + 1]});
    Target* newer = file("newer", 500);
    Target* base = file("base", 100);
    depends(base, {newer});
    depends(chain[19], {base});
    run_options.debug[3] = 1;
    std::string out = plain_output([&] { analyse(chain[0]); });
    EXPECT_NE(out.find("make\t--\t                c16\n"), std::string::npos);
    EXPECT_NE(out.find("make\t--\t                c19\n"), std::string::npos);
    EXPECT_EQ(out.find("make\t--\t                 "), std::string::npos);  // 17 blanks
    EXPECT_NE(out.find("made*\tnewer\t                newer\n"), std::string::npos);
    EXPECT_NE(out.find("made+\told\t                base\n"), std::string::npos);
    EXPECT_NE(out.find("made\tupdate\tc0\n"), std::string::npos);
}

// The list P 5, Q 9, R 9, S 1 is reversed to S, R, Q, P and then sorted stably by falling time,
// which gives R, Q, P, S: the tie at 9 comes out reversed.
TEST_F(AnalysisTest, NewestFirstOrdersByTimeWithTiesReversed)
{
    Target* p = file("P", 5);
    Target* q = file("Q", 9);
    Target* r = file("R", 9);
    Target* s = file("S", 1);
    TargetList* l = nullptr;
    for (Target* t : {p, q, r, s})
        l = targetlist_add(l, t);
    l = sort_newest_first(l);
    std::vector<Target*> got;
    for (TargetList* c = l; c; c = c->next)
        got.push_back(c->target);
    EXPECT_EQ(got, (std::vector<Target*>{r, q, p, s}));
    EXPECT_EQ(l->tail->target, s);
    EXPECT_EQ(l->tail->next, nullptr);
    // The chain stays appendable.
    l = targetlist_add(l, p);
    EXPECT_EQ(l->tail->target, p);

    // -g reorders every judged target's dependencies.
    Target* top = pseudo("top");
    depends(top, {p, q, r, s});
    run_options.newest_first = 1;
    // Sorting happens when top is finished, so it uses the times its dependencies have after their
    // own analysis.
    analyse(top);
    EXPECT_EQ(top->depends->target, r);
    EXPECT_EQ(top->depends->tail->target, s);
}

TEST_F(AnalysisTest, HundredThousandDeepChainNeedsNoNativeRecursion)
{
    const int depth = 100000;
    std::vector<Target*> chain;
    chain.reserve(depth);
    for (int i = 0; i < depth; i++)
        chain.push_back(pseudo("d" + std::to_string(i)));
    for (int i = 0; i + 1 < depth; i++)
        depends(chain[i], {chain[i + 1]});
    Target* leaf = file("leaf", 0);
    // Actions keep leaf at missing; without them it would be nofind and the whole chain nomake
    // instead of update.
    give_actions(leaf);
    depends(chain.back(), {leaf});
    analyse(chain[0]);
    EXPECT_EQ(counts_.found, depth + 1);
    EXPECT_EQ(leaf->fate, Fate::missing);
    EXPECT_EQ(chain[0]->fate, Fate::update);
}

// shared is looked at through a million parents but entered once, so the count is the width plus
// top and shared. Its time of 7 still reaches top through each of them. It is not newer, as its
// first parent is unbound and that rule needs a bound one.
TEST_F(AnalysisTest, MillionWideGraph)
{
    const int width = 1000000;
    Target* top = pseudo("top");
    Target* shared = file("shared", 7);
    for (int i = 0; i < width; i++) {
        Target* t = pseudo("w" + std::to_string(i));
        // Dependencies are appended one by one, so a list that had to be walked to its end for
        // each append would make this setup quadratic.
        depends(top, {t});
        depends(t, {shared});
    }
    analyse(top);
    EXPECT_EQ(counts_.found, width + 2);
    EXPECT_EQ(top->fate, Fate::stable);
    EXPECT_EQ(top->time, 7);
}

}  // namespace
