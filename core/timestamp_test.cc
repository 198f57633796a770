// The time type: conversions to and from whole seconds at the edges of its range.
#include "core/timestamp.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeStampTest, SecondsConvertBothWaysAndClampAtTheEnds)
{
    struct Case {
        int64_t seconds, nanos;
        TimeStamp time;
        int64_t back;  // the whole second it falls in
    } cases[] = {
        {0, 0, 0, 0},
        {1700000000, 123456789, 1700000000123456789, 1700000000},
        {4102444800, 0, 4102444800000000000, 4102444800},  // past 2038
        // Before 1970 the second is rounded down, not towards 0.
        {-1, 500000000, -500000000, -1},
        {-2, 0, -2000000000, -2},
        // Beyond 2262 (an archive member's 12-digit date) and before 1677: the ends.
        {99999999999, 0, INT64_MAX, INT64_MAX / kNanosPerSecond},
        {9223372036, 999999999, INT64_MAX, INT64_MAX / kNanosPerSecond},
        {-99999999999, 0, -INT64_MAX, -INT64_MAX / kNanosPerSecond - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timestamp_from_seconds(c.seconds, c.nanos), c.time) << c.seconds;
        EXPECT_EQ(timestamp_seconds(c.time), c.back) << c.seconds;
    }
}

}  // namespace
