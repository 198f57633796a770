// The DOT export's quoting; the picture itself is checked end to end.
#include "analysis/dot.h"

#include <gtest/gtest.h>

namespace {

TEST(Dot, QuotesNamesThatHoldQuotesAndBackslashes)
{
    EXPECT_EQ(dot_quote("<app>main.o"), "\"<app>main.o\"");
    EXPECT_EQ(dot_quote("C:\\src\\a.c"), "\"C:\\\\src\\\\a.c\"");
    EXPECT_EQ(dot_quote("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(dot_quote(""), "\"\"");
}

}  // namespace
