/*
 * Checks how -d values become debug levels, how -j text becomes a job count and how a run time is
 * worded. The debug cases work on the global run_options, so levels_after saves the levels, sets a
 * known start and puts them back. The other two functions depend on their argument alone.
 */
#include "driver/startup.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "tests/support/support.h"

namespace {

// Runs set_debug_levels from the default levels (or after -n) and returns the levels that
// end up on, as a list like "1 2 13", and what was printed.
std::string levels_after(const std::vector<const char*>& values, bool dry_run, std::string* out)
{
    // Both copies take their size from this array, so it has to cover every level that the memset
    // clears.
    unsigned char saved[16];
    std::memcpy(saved, run_options.debug, sizeof saved);
    std::memset(run_options.debug, 0, sizeof run_options.debug);
    run_options.debug[1] = 1;
    if (dry_run)
        run_options.debug[12] = run_options.debug[13] = 1;
    *out =
        captured_stdout([&] { set_debug_levels(values.data(), static_cast<int>(values.size())); });
    std::string on;
    for (int level = 0; level < 16; level++)
        if (run_options.debug[level])
            on += (on.empty() ? "" : " ") + std::to_string(level);
    // Only the levels are put back; no case here uses the letter 'e', which would set
    // run_options.explain as well.
    std::memcpy(run_options.debug, saved, sizeof saved);
    return on;
}

TEST(StartupTest, DebugValues)
{
    // Old levels are cleared before a value is checked, so "99" leaves none on. "qx" reads as
    // number 0 and goes letter by letter: 'q' is reported, 'x' still sets 13, and "+4" then adds
    // level 4 alone.
    struct Case {
        std::vector<const char*> values;
        bool dry_run;
        const char* levels;
        const char* output;
    } cases[] = {
        {{}, false, "1", ""},
        {{}, true, "1 12 13", ""},
        {{"3"}, false, "1 2 3 13", ""},  // level 2 brings the commands (13)
        {{"+5"}, false, "5", ""},
        {{"x"}, true, "13", ""},  // -n -dx: only the commands stay
        {{"a"}, false, "1 12", ""},
        {{"cdfgmx0"}, false, "3 10 11 13 14 15", ""},
        {{"0"}, false, "", ""},
        {{"15"}, false, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", ""},
        {{"99"}, false, "", "Invalid debug level '99'.\n"},
        {{"-1"}, true, "", "Invalid debug level '-1'.\n"},
        {{"99999999999"}, false, "", "Invalid debug level '99999999999'.\n"},
        {{"qx", "+4"}, false, "4 13", "Invalid debug flag 'q'.\n"},
        {{"99", "m"}, false, "3", "Invalid debug level '99'.\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string what = c.values.empty() ? "(none)" : c.values[0];
        EXPECT_EQ(levels_after(c.values, c.dry_run, &out), c.levels) << what;
        EXPECT_EQ(out, c.output) << what;
    }
}

TEST(StartupTest, JobCount)
{
    // "99999999999" saturates to INT_MAX and is then clamped to 99. "+4" and " 4" give 0 because
    // job_count accepts digits only, though option_number would read both as 4.
    struct Case {
        const char* text;
        int jobs;
    } cases[] = {
        {"1", 1},  {"4", 4},   {"007", 7}, {"99", 99}, {"150", 99}, {"99999999999", 99}, {"0", 0},
        {"-3", 0}, {"abc", 0}, {"", 0},    {"4x", 0},  {"+4", 0},   {" 4", 0},           {"00", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(job_count(c.text), c.jobs) << c.text;
}

TEST(StartupTest, ElapsedLine)
{
    // Parts that are zero are left out, and each part ends in a blank, hence the blank before the
    // newline. 3661 splits into 3600 + 60 + 1.
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {
        {0, ""},
        {10, ""},
        {11, "...finished in 11 sec \n"},
        {60, "...finished in 1 min \n"},
        {3600, "...finished in 1 hr \n"},
        {3661, "...finished in 1 hr 1 min 1 sec \n"},
        {7322, "...finished in 2 hr 2 min 2 sec \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elapsed_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
