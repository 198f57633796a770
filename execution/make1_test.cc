// The update scheduler over graphs built through the C++ API, with fates set as the analysis
// would leave them. Most tests run with execution off, where every command completes at
// once; the semaphore and failure tests run real commands ("exit N" means the same to
// /bin/sh and cmd.exe). Every test names its targets with a prefix of its own.
#include "execution/make1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/options.h"
#include "core/strpool.h"
#include "core/target.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// Holds graphs whose fates are set by hand and runs make1 on them. State in make1.cc outlives a
// test: make1 zeroes its result counters, but the update count and the acted-on count keep their
// last value, and a raised `stop` is not lowered again. A test that raised it, say with a command
// ending in status 2, would leave later walks in the same process without a single target built.
class Make1Test : public TargetGraphTest {
  protected:
    void SetUp() override
    {
        TargetGraphTest::SetUp();
        // With this on, make1_exec pushes a done frame with status 0 instead of starting a
        // process, so a command completes before the walk moves on and the output order is fixed.
        // Tests that need real commands turn it off again.
        run_options.dry_run = 1;
        // Needed before each test because the value stays in make1.cc: a 0 left by the test of the
        // left-out walk would make make1 skip the descent here.
        make1_set_acted_on(-1);  // the graphs here were not counted by an analysis
    }

    // The default fate, missing, is one that to_be_built accepts, so a target made this way runs
    // its actions, if it has some, unless a dependency failed.
    Target* target(const std::string& n, Fate fate = Fate::missing)
    {
        Target* t = TargetGraphTest::target(n);
        t->binding = Binding::missing;
        t->fate = fate;
        return t;
    }
    // A stable fate has no commands built, so such a target is not counted as made, failed or
    // skipped. It still waits for its dependencies and takes over their failure, which makes it a
    // handy root.
    Target* pseudo(const std::string& n)
    {
        Target* t = target(n, Fate::stable);
        t->flags |= NOTFILE;
        return t;
    }

    // Runs make1 on `t` with `count` targets to update; what it printed, without the
    // test's prefix and with CR LF folded to LF.
    std::string run(Target* t, int count, int* status = nullptr)
    {
        // Only the divisor of the progress figure, (made + failed + skipped) * 99 / count. It
        // neither limits the walk nor has to match the graph, so tests pick counts that give
        // readable percentages.
        make1_set_update_count(count);
        int s = 0;
        std::string out = captured_stdout([&] { s = make1(t); });
        if (status)
            *status = s;
        return plain(out);
    }
};

// The descent, the notifications and the completions interleave as a recursive walk makes
// them: a target starts as soon as its last dependency is done, before the walk moves on.
TEST_F(Make1Test, DiamondTraceFollowsTheRecursiveWalk)
{
    Rule* a = rule("Echo", "echo $(<)");
    Target* all = pseudo("all");
    Target* top = target("top", Fate::update);
    Target* mid1 = target("mid1", Fate::update);
    Target* mid2 = target("mid2", Fate::update);
    Target* leaf = target("leaf");
    for (Target* t : {top, mid1, mid2, leaf})
        invoke(a, {t});
    depends(all, {top});
    depends(top, {mid1, mid2});
    depends(mid1, {leaf});
    // The second visit to leaf finds it done, so mid2 is not added to its parents and its count
    // stays 1. That is why mid2 is notified once in the trace, and mid1 twice.
    depends(mid2, {leaf});

    run_options.debug[4] = 1;
    int status = -1;
    // The count is printed before it is lowered. For top it starts at 1, the extra hold of the
    // descent; mid1 raises it to 2 and its end lowers it to 1, mid2 does the same, and the end of
    // the descent takes it from 1 to 0, which starts top. The percentages are 0, 24.75, 49.5 and
    // 74.25, rounded.
    EXPECT_EQ(run(all, 4, &status), "Make1a (descend): all\n"
                                    "Make1a (descend): top\n"
                                    "Make1a (descend): mid1\n"
                                    "Make1a (descend): leaf\n"
                                    "Make1b ( notify): leaf (count: 1)\n"
                                    "Make1c (   exec): leaf\n"
                                    "[ 0%] Echo leaf \n"
                                    "Make1d (   done): leaf\n"
                                    "Make1c (   exec): leaf\n"
                                    "Make1b ( notify): mid1 (count: 2)\n"
                                    "Make1b ( notify): mid1 (count: 1)\n"
                                    "Make1c (   exec): mid1\n"
                                    "[25%] Echo mid1 \n"
                                    "Make1d (   done): mid1\n"
                                    "Make1c (   exec): mid1\n"
                                    "Make1b ( notify): top (count: 2)\n"
                                    "Make1a (descend): mid2\n"
                                    "Make1a (descend): leaf\n"
                                    "Make1b ( notify): mid2 (count: 1)\n"
                                    "Make1c (   exec): mid2\n"
                                    "[50%] Echo mid2 \n"
                                    "Make1d (   done): mid2\n"
                                    "Make1c (   exec): mid2\n"
                                    "Make1b ( notify): top (count: 2)\n"
                                    "Make1b ( notify): top (count: 1)\n"
                                    "Make1c (   exec): top\n"
                                    "[74%] Echo top \n"
                                    "Make1d (   done): top\n"
                                    "Make1c (   exec): top\n"
                                    "Make1b ( notify): all (count: 2)\n"
                                    "Make1b ( notify): all (count: 1)\n"
                                    "Make1c (   exec): all\n"
                                    "...updated 4 targets...\n");
    EXPECT_EQ(status, 0);
    for (Target* t : {all, top, mid1, mid2, leaf})
        EXPECT_EQ(t->progress, Progress::done);

    // A second requested target already handled prints nothing.
    run_options.debug[4] = 0;
    // top is already done, so make1_descend returns at once. The counters were zeroed on entry,
    // hence no summary line, and total equals made at 0, hence status 0.
    EXPECT_EQ(run(top, 4, &status), "");
    EXPECT_EQ(status, 0);
}

TEST_F(Make1Test, CommandsOfOneTargetRunInChainOrderAndTextsShowAtLevel13)
{
    Target* t = target("t");
    invoke(rule("First", "one $(<)\n"), {t});
    invoke(rule("Second", "two\n"), {t});
    run_options.debug[13] = 1;
    // Both commands show 0% because made rises once per target, after its last command, not once
    // per command. The blank lines come from the newline that ends each text plus the one printed
    // after it.
    EXPECT_EQ(run(t, 3), "[ 0%] First t \none t\n\n"
                         "[ 0%] Second t \ntwo\n\n"
                         "...updated 1 target...\n");
}

TEST_F(Make1Test, CycleDoesNotDeadlock)
{
    Rule* r = rule("Echo", "echo $(<)");
    Target* a = target("a");
    Target* b = target("b");
    invoke(r, {a});
    invoke(r, {b});
    // Descending from a reaches b, whose dependency a is still being descended. That edge is not
    // waited for, so b runs first and a follows; at that point 1 * 99 / 3 gives the 33%.
    depends(a, {b});
    depends(b, {a});
    int status = -1;
    EXPECT_EQ(run(a, 3, &status), "[ 0%] Echo b \n[33%] Echo a \n...updated 2 targets...\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Make1Test, QuietlyIsAnnouncedOnlyAtLevel12AndTempsShowThere)
{
    Rule* q = rule("Quiet", "q", ACTION_QUIETLY);
    Target* t1 = target("t1");
    Target* t2 = target("t2");
    Target* tmp = target("tmp", Fate::temp);
    invoke(q, {t1});
    invoke(q, {t2});
    depends(t1, {tmp});
    // Neither the quiet command nor the temp target leaves a line at level 1, yet t1 still counts
    // as updated.
    EXPECT_EQ(run(t1, 2), "...updated 1 target...\n");
    run_options.debug[12] = 1;
    EXPECT_EQ(run(t2, 2), "[ 0%] Quiet t2 \n...updated 1 target...\n");

    // A stable target builds no commands, so the only output is the line for its temp dependency
    // and the summary stays empty.
    Target* t3 = target("t3", Fate::stable);
    depends(t3, {target("tmp2", Fate::temp)});
    EXPECT_EQ(run(t3, 2), "...using tmp2...\n");
}

// With nothing to build or fail the walk is left out, which must not show: each trace level
// that prints during a walk gets the same output as a walk would give.
TEST_F(Make1Test, WalkWithNothingToActOnIsLeftOutUnlessTraced)
{
    Rule* link = rule("Link", "link $(<)");
    // Levels 4 and 12 are the ones make1 checks before leaving the walk out; 0 stands for neither
    // being on.
    for (int level : {0, 4, 12}) {
        run_options.debug[4] = run_options.debug[12] = 0;
        if (level)
            run_options.debug[level] = 1;
        std::string out[2];
        // -1 forces the walk and 0 allows it to be left out. The outputs land in out[0] and
        // out[1], so the walked run is the reference.
        for (int acted_on : {-1, 0}) {
            // A fresh graph each time, as the walk marks its targets.
            const std::string tag = std::to_string(level) + "." + std::to_string(acted_on) + "-";
            Target* all = pseudo(tag + "all");
            Target* exe = target(tag + "exe", Fate::stable);
            invoke(link, {exe});
            depends(all, {exe});
            depends(exe, {target(tag + "tmp", Fate::temp)});
            make1_set_acted_on(acted_on);
            int status = -1;
            // The tag differs between the two runs and has to go before their outputs can be
            // compared.
            out[acted_on + 1] = without(run(all, 0, &status), tag);
            EXPECT_EQ(status, 0);
            // Shows whether the walk really happened: exe stays unvisited in just one combination,
            // a count of 0 with no trace level on.
            EXPECT_EQ(exe->progress == Progress::done, acted_on != 0 || level != 0);
        }
        EXPECT_EQ(out[1], out[0]) << "level " << level;
        // Keeps the comparison above from passing on two empty strings at levels 4 and 12, where a
        // walk must print something.
        EXPECT_EQ(out[0].empty(), level == 0) << "level " << level;
    }
}

// A nofind or nomake target turns failed when it is notified, without being counted as failed,
// since it was never running. The failure then climbs one level at a time, and each skipped target
// names the dependency it took the failure from.
TEST_F(Make1Test, UnbuildableDependenciesSkipTheirParents)
{
    Rule* r = rule("Echo", "echo $(<)");
    Target* all = pseudo("all");
    Target* top = target("top", Fate::update);
    Target* mid = target("mid", Fate::update);
    Target* ok = target("ok");
    Target* lost = target("lost", Fate::nofind);
    Target* nomake = target("nomake", Fate::nomake);
    Target* other = target("other", Fate::update);
    for (Target* t : {top, mid, ok, other})
        invoke(r, {t});
    depends(all, {top, other});
    depends(top, {mid});
    depends(mid, {ok, lost});
    depends(other, {nomake});
    int status = -1;
    // ok is built although its sibling lost fails, because a failure does not cut short the
    // descent of the other dependencies. The root all has no actions, so the skipped ones are
    // three: mid, top and other.
    EXPECT_EQ(run(all, 4, &status), "[ 0%] Echo ok \n"
                                    "...skipped mid for lack of lost...\n"
                                    "...skipped top for lack of mid...\n"
                                    "...skipped other for lack of nomake...\n"
                                    "...skipped 3 targets...\n"
                                    "...updated 1 target...\n");
    // Nothing that was built failed.
    EXPECT_EQ(status, 0);
    // The failure reaches the root's status even though make1 returned 0, which compares only
    // targets built with targets made.
    EXPECT_EQ(all->status, Status::failed);
}

TEST_F(Make1Test, NocareAbsorbsTheFailureBelowIt)
{
    Rule* r = rule("Echo", "echo $(<)");
    Target* top = target("top");
    Target* optional = target("optional");
    // The flag sits on the target above the unfindable one. make1_notify resets its status to ok
    // before deciding what to build, so optional runs its own command and top sees no failure.
    optional->flags |= NOCARE;
    invoke(r, {top});
    invoke(r, {optional});
    depends(top, {optional});
    depends(optional, {target("lost", Fate::nofind)});
    EXPECT_EQ(run(top, 2), "...dependency on optional failed, but don't care...\n"
                           "[ 0%] Echo optional \n"
                           "[50%] Echo top \n"
                           "...updated 2 targets...\n");
}

TEST_F(Make1Test, CommandFileGetsEveryText)
{
    std::string path = (fs::path(testing::TempDir()) / name("cmds.txt")).string();
    run_options.command_file = std::fopen(path.c_str(), "w");
    ASSERT_NE(run_options.command_file, nullptr);
    Target* t = target("t");
    invoke(rule("First", "one $(<)\n"), {t});
    invoke(rule("Second", "two"), {t});
    EXPECT_EQ(run(t, 1), "[ 0%] First t \n[ 0%] Second t \n...updated 1 target...\n");
    // Closing flushes the buffered text, so this has to come before the file is read back.
    std::fclose(run_options.command_file);
    std::string text;
    {
        // The inner scope closes the stream before the file is removed, as Windows refuses to
        // delete a file that is open this way.
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The texts are written as they are, with no separator: the line break between them belongs to
    // the first rule, and the second ends without one.
    EXPECT_EQ(text, "one " + name("t") + "\ntwo");
    fs::remove(path);
}

// Free-standing targets, so that a million of them stay out of the target table.
Target* loose(const char* name, Fate fate)
{
    Target* t = new Target{};
    // Only the pointer is stored, so the string must outlive the target: callers pass a literal or
    // a string from newstr.
    t->name = t->bound_name = name;
    t->binding = Binding::missing;
    t->fate = fate;
    return t;
}

TEST_F(Make1Test, DeepChainAndWideFanOutNeedNoNativeStack)
{
    Rule* r = rule("Echo", "e");
    const int deep = 100000;
    Target* top = nullptr;
    for (int i = 0; i < deep; i++) {
        Target* t = loose(newstr(("d" + std::to_string(i)).c_str()), Fate::update);
        invoke(r, {t});
        // Each new target depends on the one before, so the last one made is the root and the walk
        // goes down 100,000 levels to d0 before the first command runs. Every level leaves a frame
        // on the explicit stack.
        if (top)
            t->depends = targetlist_add(nullptr, top);
        top = t;
    }
    // Silences the announcements, the lines for every hundredth target and the summary, which
    // leaves an empty output to compare.
    run_options.debug[1] = 0;
    int status = -1;
    EXPECT_EQ(run(top, deep, &status), "");
    EXPECT_EQ(status, 0);

    Target* wide = loose("wide", Fate::update);
    invoke(r, {wide});
    // A million separate targets that share one name, not one target listed a million times, so
    // each is descended into and notifies wide when done.
    for (int i = 0; i < 1000000; i++)
        wide->depends = targetlist_add(wide->depends, loose("leaf", Fate::stable));
    run_options.debug[1] = 1;
    EXPECT_EQ(run(wide, 1, &status), "[ 0%] Echo wide \n...updated 1 target...\n");
    EXPECT_EQ(wide->progress, Progress::done);
}

TEST_F(Make1Test, EveryHundredthTargetIsCounted)
{
    // Quiet commands are not announced at level 1, which leaves only the counting lines and the
    // summary.
    Rule* r = rule("Quiet", "q", ACTION_QUIETLY);
    Target* top = nullptr;
    for (int i = 0; i < 250; i++) {
        Target* t = target("c" + std::to_string(i));
        invoke(r, {t});
        if (top)
            depends(t, {top});
        top = t;
    }
    // The count rises when a target's commands are built, so 250 targets pass a multiple of 100
    // twice, at 100 and 200.
    EXPECT_EQ(run(top, 250),
              "...on 100th target...\n...on 200th target...\n...updated 250 targets...\n");
}

// Two dependencies sharing a semaphore never overlap, even with room for four commands.
TEST_F(Make1Test, SemaphoreSerialisesInArrivalOrder)
{
    run_options.dry_run = 0;
    // The walk must get past x while its command runs. With a single slot it would wait for x to
    // end before descending into y, and y would find the semaphore free.
    run_options.max_jobs = 4;
    run_options.debug[4] = 1;
    Rule* r = rule("Ok", "exit 0");
    Target* sem = target("sem");
    sem->progress = Progress::semaphore;
    Target* top = pseudo("top");
    Target* x = target("x");
    Target* y = target("y");
    for (Target* t : {x, y}) {
        invoke(r, {t});
        t->semaphore = sem;
    }
    depends(top, {x, y});
    int status = -1;
    // Once y is parked, top is notified with count 3: the descent's own hold plus x and y. When x
    // ends, y is launched before top hears of it, because the notify frame for y is pushed above
    // the one for x's parents.
    EXPECT_EQ(run(top, 2, &status), "Make1a (descend): top\n"
                                    "Make1a (descend): x\n"
                                    "Make1b ( notify): x (count: 1)\n"
                                    "SEM: sem now used by x\n"
                                    "Make1c (   exec): x\n"
                                    "[ 0%] Ok x \n"
                                    "Make1a (descend): y\n"
                                    "Make1b ( notify): y (count: 1)\n"
                                    "SEM: sem is busy, delaying launch of y\n"
                                    "Make1b ( notify): top (count: 3)\n"
                                    "Make1d (   done): x\n"
                                    "Make1c (   exec): x\n"
                                    "SEM: sem is now free\n"
                                    "SEM: now launching y\n"
                                    "Make1b ( notify): y (count: 1)\n"
                                    "SEM: sem now used by y\n"
                                    "Make1c (   exec): y\n"
                                    "[50%] Ok y \n"
                                    "Make1b ( notify): top (count: 2)\n"
                                    "Make1d (   done): y\n"
                                    "Make1c (   exec): y\n"
                                    "SEM: sem is now free\n"
                                    "Make1b ( notify): top (count: 1)\n"
                                    "Make1c (   exec): top\n"
                                    "...updated 2 targets...\n");
    EXPECT_EQ(status, 0);
    // Each target that took the semaphore gave it back; a count left above 0 would park later
    // users for good.
    EXPECT_EQ(sem->asynccnt, 0);
}

// A failed command removes the files it was to make (unless its rule is updated), hands its
// failure to every target of its action and has their parents skipped.
TEST_F(Make1Test, FailureRemovesTargetsAndSkipsParents)
{
    run_options.dry_run = 0;
    fs::path dir = fs::path(testing::TempDir()) / name("fail");
    fs::create_directories(dir);
    std::string made = (dir / "made").string();
    std::string kept = (dir / "kept").string();
    std::string none = (dir / "none").string();
    // The commands only exit, so the files are made beforehand to play the half-written output.
    // `none` is not created, which shows that a target without a file gets no removal message.
    std::ofstream(made) << "x\n";
    std::ofstream(kept) << "x\n";

    Target* all = pseudo("all");
    Target* t1 = target("t1");
    t1->bound_name = newstr(made.c_str());
    Target* t2 = target("t2");
    t2->bound_name = newstr(none.c_str());
    Target* lib = target("lib");
    lib->bound_name = newstr(kept.c_str());
    Target* top = target("top", Fate::update);
    Target* next = target("next");
    // One action with two targets: t1 comes first in the walk and runs it, while t2 has no command
    // of its own left and takes its failure from the action's status.
    invoke(rule("Fail", "exit 1"), {t1, t2});
    // An updated action needs a source being updated to give a command at all.
    invoke(rule("Archive", "exit 1", ACTION_UPDATED), {lib})->sources =
        targetlist_add(nullptr, target("obj", Fate::update));
    // Status 1 is turned into 0 before anything is reported or removed, so next ends ok and counts
    // as updated.
    invoke(rule("Ignored", "exit 1", ACTION_IGNORE), {next});
    invoke(rule("Echo", "exit 0"), {top});
    depends(all, {t1, t2, top, lib, next});
    // Hangs on t2 rather than t1, so top is skipped only if the shared action's failure was handed
    // on.
    depends(top, {t2});

    // The messages name bound files, which carry the prefix in their directory.
    const std::string out_dir = (fs::path(testing::TempDir()) / "fail").string();
    const std::string p1 = (fs::path(out_dir) / "made").string();
    const std::string p2 = (fs::path(out_dir) / "none").string();
    const std::string p3 = (fs::path(out_dir) / "kept").string();
    int status = -1;
    // This order needs one command at a time: Fail has ended and top is skipped before Archive
    // starts. By then two targets failed and one was skipped, 3 * 99 / 6 = 49.5, shown as 50%;
    // with lib failed as well it is 4 * 99 / 6 = 66%.
    EXPECT_EQ(run(all, 6, &status), "[ 0%] Fail " + p1 + " " + p2 +
                                        " \n"
                                        "exit 1\n"
                                        "...failed Fail " +
                                        p1 + " " + p2 +
                                        " ...\n"
                                        "...removing " +
                                        p1 +
                                        "\n"
                                        "...skipped top for lack of t2...\n"
                                        "[50%] Archive " +
                                        p3 +
                                        " \n"
                                        "exit 1\n"
                                        "...failed Archive " +
                                        p3 +
                                        " ...\n"
                                        "[66%] Ignored next \n"
                                        "...failed updating 3 targets...\n"
                                        "...skipped 1 target...\n"
                                        "...updated 1 target...\n");
    // Commands were built for t1, t2, lib and next, but only next was made, so total and made
    // differ.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(t2->status, Status::failed);
    EXPECT_EQ(next->status, Status::ok);
    fs::remove_all(dir);
}

}  // namespace
