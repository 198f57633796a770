// The graph dump on hand-made judged graphs: the dump only reads fates, times and flags, so
// the tests set them directly. Target names carry a per-test prefix because the target
// table, and the GRAPHED flags in it, live for the whole process.
#include "analysis/graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/target.h"
#include "tests/support/support.h"

namespace {

// The fixture for dumps of hand-made graphs: judged() makes a target whose fate is already
// decided, and dump() returns what the walk from it prints. A dump leaves GRAPHED on each target
// it prints, so a target yields its block only once.
class GraphTest : public TargetGraphTest {
  protected:
    // `seconds` plus a fraction the dump must not show: it prints whole seconds.
    Target* judged(const std::string& name, Fate fate, int64_t seconds, uint8_t flags = 0)
    {
        Target* t = target(name);
        t->fate = fate;
        // The time is the last nanosecond of the second, so 300 must still print as 300 and would
        // show 301 if the dump rounded up. Zero stays exactly 0, without the fraction.
        t->time = seconds ? timestamp_from_seconds(seconds) + kNanosPerSecond - 1 : 0;
        t->flags |= flags;
        return t;
    }
    std::string dump(Target* t)
    {
        return plain(captured_stdout([t] { dump_target_graph(t, 0); }));
    }
};

// `shared` is reached through both `a` and `b`, but its block appears only under `a`, which is
// walked first; `b` still names it in its Depends line.
TEST_F(GraphTest, BlocksOfASmallGraph)
{
    Target* top = judged("top", Fate::update, 300, NOTFILE);
    // The flags are given in the opposite order to the expected words, which follow the dump's own
    // table.
    Target* a = judged("a", Fate::old, 300, NOCARE | TEMPORARY);
    // A bound name that differs from the name is what brings out the Loc line.
    a->bound_name = "sub/a";
    // This fate has neither a sentence nor an arrow, so the block goes straight from Name to
    // Times.
    Target* b = judged("b", Fate::needtmp, 0);
    Target* shared = judged("shared", Fate::stable, 100);
    Target* h = judged("h", Fate::newer, 0xFFFFFFFFLL);  // prints as a signed 32-bit number
    Target* inc = internal_copy(shared);
    inc->fate = Fate::stable;
    inc->time = timestamp_from_seconds(0x100000005LL);  // only the low 32 bits are shown
    shared->includes = inc;
    depends(top, {a, b});
    depends(a, {shared});
    depends(b, {shared});
    depends(inc, {h});

    // A block lists all its dependencies before any of their blocks follow. The includes target of
    // `shared` (depth 2) is printed at depth 3, and its dependency `h` at depth 4.
    EXPECT_EQ(dump(top), "-> 0 Name: top\n"
                         "         : Updating it\n"
                         "    Times: (time:300)\n"
                         "         : NOTFILE \n"
                         "         : Depends on a (old) (time:300)\n"
                         "         : Depends on b (needtmp) (time:0)\n"
                         "->  1 Name: a\n"
                         "       Loc: sub/a\n"
                         "          : Outdated, updating it\n"
                         "     Times: (time:300)\n"
                         "          : TEMPORARY NOCARE \n"
                         "          : Depends on shared (stable) (time:100)\n"
                         "     2 Name: shared\n"
                         "           : Stable\n"
                         "      Times: (time:100)\n"
                         "           : Includes shared (stable) (time:5)\n"
                         "      3 Name: (internal) shared\n"
                         "            : Stable\n"
                         "       Times: (time:5)\n"
                         "            : NOTFILE INTERNAL \n"
                         "            : Depends on h (newer) (time:-1)\n"
                         "       4 Name: h\n"
                         "             : Newer\n"
                         "        Times: (time:-1)\n"
                         "    1 Name: b\n"
                         "     Times: (time:0)\n"
                         "          : Depends on shared (stable) (time:100)\n");
    // The walk marks includes targets as well as dependencies. In the second dump the root itself
    // is refused, so nothing is walked.
    EXPECT_TRUE(inc->flags & GRAPHED);
    // Printed targets stay printed for the rest of the run.
    EXPECT_EQ(dump(top), "");
}

// Only touched, missing, old and update get the arrow; init, making and needtmp have no sentence
// line.
TEST_F(GraphTest, FateSentencesAndMarkers)
{
    struct Case {
        Fate fate;
        const char* text;
    } cases[] = {
        {Fate::init, "   0 Name: t\n    Times: (time:0)\n"},
        {Fate::making, "   0 Name: t\n    Times: (time:0)\n"},
        {Fate::stable, "   0 Name: t\n         : Stable\n    Times: (time:0)\n"},
        {Fate::newer, "   0 Name: t\n         : Newer\n    Times: (time:0)\n"},
        {Fate::temp, "   0 Name: t\n         : Up to date temp file\n    Times: (time:0)\n"},
        {Fate::touched,
         "-> 0 Name: t\n         : Been touched, updating it\n    Times: (time:0)\n"},
        {Fate::missing, "-> 0 Name: t\n         : Missing, creating it\n    Times: (time:0)\n"},
        {Fate::needtmp, "   0 Name: t\n    Times: (time:0)\n"},
        {Fate::old, "-> 0 Name: t\n         : Outdated, updating it\n    Times: (time:0)\n"},
        {Fate::update, "-> 0 Name: t\n         : Updating it\n    Times: (time:0)\n"},
        {Fate::nofind, "   0 Name: t\n         : Can't find it\n    Times: (time:0)\n"},
        {Fate::nomake, "   0 Name: t\n         : Can't make it\n    Times: (time:0)\n"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh `t`: one already marked GRAPHED would dump as an empty string.
        SetUp();
        EXPECT_EQ(dump(judged("t", c.fate, 0)), c.text) << static_cast<int>(c.fate);
    }
}

// INTERNAL shows twice, as "(internal)" before the name and as the last flag word.
TEST_F(GraphTest, EveryFlagInOrder)
{
    Target* t = judged("t", Fate::stable, 0,
                       TEMPORARY | NOCARE | NOTFILE | TOUCHED | LEAVES | NOUPDATE | INTERNAL);
    EXPECT_EQ(dump(t), "   0 Name: (internal) t\n"
                       "         : Stable\n"
                       "    Times: (time:0)\n"
                       "         : TEMPORARY NOCARE NOTFILE TOUCHED LEAVES NOUPDATE INTERNAL \n");
}

TEST_F(GraphTest, IndentationStopsAtSixteenWhileDepthCountsOn)
{
    std::vector<Target*> chain;
    // Eighteen targets reach depth 17: c16 is the first at the full indentation, and c17 the first
    // beyond it.
    for (int i = 0; i < 18; i++)
        chain.push_back(judged("c" + std::to_string(i), Fate::stable, 0));
    for (int i = 0; i + 1 < 18; i++)
        depends(chain[i], {chain[i + 1]});
    std::string out = dump(chain[0]);
    const std::string sixteen(16, ' ');
    // The two blanks before the indentation stand where a rebuilt target has its arrow; the
    // leading newline makes the count of blanks exact.
    EXPECT_NE(out.find("\n  " + sixteen + "16 Name: c16\n"), std::string::npos);
    EXPECT_NE(out.find("\n  " + sixteen + "17 Name: c17\n"), std::string::npos);
    // The lines below the name must stop at the same indentation.
    EXPECT_NE(out.find("17 Name: c17\n  " + sixteen + "       : Stable\n  " + sixteen +
                       "  Times: (time:0)\n"),
              std::string::npos);
}

// A walk that recursed once per level could exhaust the native stack here.
TEST_F(GraphTest, HundredThousandDeepChain)
{
    const int depth = 100000;
    std::vector<Target*> chain;
    chain.reserve(depth);
    for (int i = 0; i < depth; i++)
        chain.push_back(judged("d" + std::to_string(i), Fate::stable, 0));
    for (int i = 0; i + 1 < depth; i++)
        depends(chain[i], {chain[i + 1]});
    // The innermost target's includes target is reached last, after the whole chain.
    Target* inc = internal_copy(chain.back());
    inc->fate = Fate::stable;
    // d99999 is at depth 99999, so its includes target is printed at depth 100000.
    chain.back()->includes = inc;
    std::string out = dump(chain[0]);
    const std::string in(2 + 16, ' ');
    const std::string tail = in + "100000 Name: (internal) d99999\n" + in + "       : Stable\n" +
                             in + "  Times: (time:0)\n" + in + "       : NOTFILE INTERNAL \n";
    // This must stop the test on failure, since the subtraction below would wrap around for a
    // shorter output.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_TRUE(chain.back()->flags & GRAPHED);
}

}  // namespace
