#include "rulebase/rulebase.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The scanner reads built-in texts line by line in place and relies on every line ending
// in a newline and on no line being empty.
void expect_well_formed(const char* what, const char* const* lines)
{
    ASSERT_NE(lines, nullptr) << what;
    for (int i = 0; lines[i]; ++i) {
        std::string line = lines[i];
        EXPECT_GE(line.size(), 2u) << what << " line " << i + 1 << " is empty";
        EXPECT_EQ(line.back(), '\n') << what << " line " << i + 1;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << what << " line " << i + 1;
        EXPECT_NE(line.find_first_not_of(" \t\r\n"), std::string::npos)
            << what << " line " << i + 1 << " is blank";
    }
}

TEST(Rulebase, TextsAreWellFormedLines)
{
    expect_well_formed("kivbase", kivbase_lines);
    for (const BuiltinModule* m = builtin_modules; m->name; ++m)
        expect_well_formed(m->name, m->lines);
}

TEST(Rulebase, KivbaseKeepsItsText)
{
    // The first statement survives embedding unchanged, and a line full of characters
    // that need escaping in C++ (backslashes, quotes) comes through as written.
    bool date = false, quote = false, slash = false;
    for (int i = 0; kivbase_lines[i]; ++i) {
        date |= std::strcmp(kivbase_lines[i], "KIVBASEDATE = 2008.06.08 ;\n") == 0;
        quote |= std::strstr(kivbase_lines[i], "return \\\\\\\"$(<)\\\\\\\" ;\n") != nullptr;
        slash |= std::strstr(kivbase_lines[i], "SLASH ?= \\\\ ;\n") != nullptr;
    }
    EXPECT_TRUE(date);
    EXPECT_TRUE(quote);
    EXPECT_TRUE(slash);
}

TEST(Rulebase, ModuleTableOrderAndLookup)
{
    const char* names[] = {"autodetect", "beos", "borland", "compile", "install", "mingw",
                           "package",    "unix", "visualc", "vms",     "watcom",  "yacc"};
    int n = 0;
    for (const BuiltinModule* m = builtin_modules; m->name; ++m, ++n) {
        ASSERT_LT(n, 12);
        EXPECT_STREQ(m->name, names[n]);
        EXPECT_EQ(find_builtin_module(names[n]), m->lines);
    }
    EXPECT_EQ(n, 12);
    // Exact and case-sensitive: no prefixes, no folding, no base text under a name.
    for (const char* other : {"", "Compile", "comp", "compile ", "kivbase", "+compile"})
        EXPECT_EQ(find_builtin_module(other), nullptr) << other;
}

}  // namespace
