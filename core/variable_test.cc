/*
 * Tests the global variables through their public functions: reading, the three assignment modes,
 * swapping, and import from environment strings. Much is checked through the debug trace, where
 * level 7 shows assignments and level 8 shows reads of existing variables, since the trace tells
 * an empty variable from one never created. Variables stay in the table from test to test, so the
 * tests use names of their own, and PATH and OS are swapped out and put back. Pointer comparisons
 * check that Lists are handed over and not copied.
 */
#include "core/variable.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/strpool.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

using Items = std::vector<std::string>;

// What `body` prints at debug level `level`.
std::string traced(int level, const std::function<void()>& body)
{
    // The level is put back afterwards, so tracing does not spill into other checks in the same
    // process.
    unsigned char saved = run_options.debug[level];
    run_options.debug[level] = 1;
    std::string out = captured_stdout(body);
    run_options.debug[level] = saved;
    return out;
}

TEST(VariableTest, GetOfUnassignedIsEmptyAndSilent)
{
    // A non-null start value that is never dereferenced: the null check below passes only if
    // variable_get really returned null.
    List* v = reinterpret_cast<List*>(1);
    EXPECT_EQ(traced(8, [&] { v = variable_get("VarTestNeverSet"); }), "");
    EXPECT_EQ(v, nullptr);

    // Assigning an empty List still creates the record. The value reads as null, as for an unset
    // variable, but now a "get" line is printed.
    variable_set("VarTestEmpty", nullptr, ASSIGN_REPLACE);
    EXPECT_EQ(traced(8, [&] { v = variable_get("VarTestEmpty"); }), "get VarTestEmpty = \n");
    EXPECT_EQ(v, nullptr);

    variable_set("VarTestAB", make_list({"a", "b"}), ASSIGN_REPLACE);
    // The trace writes a space after each item, including the last, hence "a b " before the
    // newline.
    EXPECT_EQ(traced(8, [&] { v = variable_get("VarTestAB"); }), "get VarTestAB = a b \n");
    EXPECT_EQ(v, variable_get("VarTestAB"));  // the stored List itself
}

TEST(VariableTest, AssignmentModes)
{
    // The before field is used only when exists is true. ASSIGN_DEFAULT looks at the value and not
    // at the record, so a variable that exists but is empty takes {"b"}.
    struct Case {
        const char* name;
        bool exists;
        Items before;
        int mode;
        Items value;
        Items after;
    } cases[] = {
        {"VarModeReplace", true, {"a", "b"}, ASSIGN_REPLACE, {"c"}, {"c"}},
        {"VarModeClear", true, {"a"}, ASSIGN_REPLACE, {}, {}},
        {"VarModeAppend", true, {"a"}, ASSIGN_APPEND, {"b", "c"}, {"a", "b", "c"}},
        {"VarModeAppendNew", false, {}, ASSIGN_APPEND, {"x"}, {"x"}},
        {"VarModeAppendEmpty", true, {}, ASSIGN_APPEND, {"x"}, {"x"}},
        {"VarModeDefaultSet", true, {"a"}, ASSIGN_DEFAULT, {"b"}, {"a"}},
        {"VarModeDefaultEmpty", true, {}, ASSIGN_DEFAULT, {"b"}, {"b"}},
        {"VarModeDefaultNew", false, {}, ASSIGN_DEFAULT, {"b"}, {"b"}},
    };
    for (const Case& c : cases) {
        if (c.exists)
            variable_set(c.name, make_list(c.before), ASSIGN_REPLACE);
        List* value = make_list(c.value);
        // For VarModeAppend the expected line is "set VarModeAppend = b c ", although the variable
        // ends as a b c, because the trace is printed before the mode is applied.
        std::string line = "set " + std::string(c.name) + " = ";
        for (const std::string& s : c.value)
            line += s + " ";
        // The trace shows the List given, whatever the mode makes of it.
        EXPECT_EQ(traced(7, [&] { variable_set(c.name, value, c.mode); }), line + "\n");
        // The result is read from the variable, not through value: variable_set took that List
        // over, and has already released it if a default was not needed.
        EXPECT_EQ(list_items(variable_get(c.name)), c.after) << c.name;
    }
}

TEST(VariableTest, SwapHandsBackTheOldValue)
{
    variable_set("VarSwap", make_list({"old"}), ASSIGN_REPLACE);
    List* before = variable_get("VarSwap");
    List* mine = make_list({"new", "er"});
    List* old = nullptr;
    EXPECT_EQ(traced(7, [&] { old = variable_swap("VarSwap", mine); }), "set VarSwap = new er \n");
    EXPECT_EQ(old, before);
    EXPECT_EQ(variable_get("VarSwap"), mine);
    // Each swap hands one List in and gets one back, so after this call mine belongs to the test
    // again and has to be released here.
    EXPECT_EQ(variable_swap("VarSwap", old), mine);
    EXPECT_EQ(variable_get("VarSwap"), before);
    list_release(mine);

    // Swapping creates the variable; swapping back leaves it existing but empty.
    List* x = make_list({"x"});
    // The record is created empty just before the exchange, so the value handed back is null.
    EXPECT_EQ(variable_swap("VarSwapNew", x), nullptr);
    EXPECT_EQ(variable_swap("VarSwapNew", nullptr), x);
    EXPECT_EQ(traced(8, [] { variable_get("VarSwapNew"); }), "get VarSwapNew = \n");
    list_release(x);
}

// Lookups are remembered by the address of the name: a buffer that holds another name by
// the next call, or a variable created since an answer "none", must still be answered
// by the name's text.
TEST(VariableTest, ReusedNameBufferIsAnsweredByItsText)
{
    variable_set("VarMemoA", make_list({"a"}), ASSIGN_REPLACE);
    // An array whose address stays the same while its text changes, which a string literal could
    // not offer.
    char name[16] = "VarMemoA";
    EXPECT_EQ(list_items(variable_get(name)), (Items{"a"}));
    std::strcpy(name, "VarMemoB");
    // The address is remembered with VarMemoA's record, but the text no longer matches it, so the
    // table is searched. The answer "none" is then remembered for this address.
    EXPECT_EQ(variable_get(name), nullptr);
    // Creating the variable through another pointer raises the creation count, which makes the
    // remembered "none" out of date for the read that follows.
    variable_set("VarMemoB", make_list({"b"}), ASSIGN_REPLACE);
    EXPECT_EQ(list_items(variable_get(name)), (Items{"b"}));
    std::strcpy(name, "VarMemoA");
    EXPECT_EQ(list_items(variable_get(name)), (Items{"a"}));
    List* old = variable_swap(name, make_list({"swapped"}));
    EXPECT_EQ(list_items(variable_get("VarMemoA")), (Items{"swapped"}));
    // Puts the original List back and releases the "swapped" one that comes out.
    list_release(variable_swap(name, old));
}

TEST(VariableTest, ImportEnvironment)
{
    // Path-like lists use the platform's list separator; write ';' here and substitute it.
    const char sep = platform_path_list_separator();
    // Takes its argument by value, so the changed text is a copy.
    auto sub = [&](std::string s) {
        for (char& c : s)
            if (c == ';')
                c = sep;
        return s;
    };
    std::string long_value(3000, 'v');
    std::string long_name = "VarImp" + std::string(2000, 'N');
    // The first piece is kept even when empty, later empty ones are dropped: "a;;b;" gives a and
    // b, while ";a" gives an empty item and a. Only the endings PATH, Path and path split at the
    // list separator, so VarImppAtH splits at the space.
    struct Case {
        std::string entry;
        const char* name;
        Items expect;
    } cases[] = {
        {sub("VarImpPATH=a;;b;"), "VarImpPATH", {"a", "b"}},
        {sub("VarImpPath=;a"), "VarImpPath", {"", "a"}},
        {sub("VarImppath=a;b"), "VarImppath", {"a", "b"}},
        {sub("VarImppAtH=a;b c"), "VarImppAtH", {sub("a;b"), "c"}},
        {"VarImpX=a  b", "VarImpX", {"a", "b"}},
        {"VarImpY=", "VarImpY", {""}},
        {"VarImpZ= a", "VarImpZ", {"", "a"}},
        {"VarImpW=a b ", "VarImpW", {"a", "b"}},
        {"VarImpEq=a=b", "VarImpEq", {"a=b"}},
        {"VarImpLong=" + long_value + " x", "VarImpLong", {long_value, "x"}},
        {long_name + "=" + long_value, long_name.c_str(), {long_value}},
    };
    for (Case& c : cases) {
        const char* env[] = {c.entry.c_str(), nullptr};
        import_environment(env);
        // The message is cut to 40 characters because some entries are thousands long.
        EXPECT_EQ(list_items(variable_get(c.name)), c.expect) << c.entry.substr(0, 40);
    }
    // PATH itself, and a name that is just the suffix, split at the separator.
    const char* env_path[] = {"PATH=/a", nullptr};
    // The import releases the value it replaces, so PATH's own List is taken out first and put
    // back at the end.
    List* saved_path = variable_swap("PATH", nullptr);
    std::string path = sub("PATH=p;q");
    env_path[0] = path.c_str();
    import_environment(env_path);
    EXPECT_EQ(list_items(variable_get("PATH")), (Items{"p", "q"}));
    list_release(variable_swap("PATH", saved_path));

    // "ath" is too short to be path-like.
    std::string ath = sub("ath=a;b");
    const char* env_ath[] = {ath.c_str(), nullptr};
    import_environment(env_ath);
    EXPECT_EQ(list_items(variable_get("ath")), (Items{sub("a;b")}));
}

TEST(VariableTest, ImportSkipsAndReplaces)
{
    List* saved_os = variable_swap("OS", make_list({"before"}));
    const char* env[] = {"OS=Windows_NT", "VarImpNoEquals", "VarImpR=one", "VarImpR=two three",
                         nullptr};
    std::string out = traced(7, [&] { import_environment(env); });
    // The skipped entries leave no trace line, and the repeated name gives two, in array order.
    // The second assignment replaces the first value and does not append to it.
    EXPECT_EQ(out, "set VarImpR = one \nset VarImpR = two three \n");
    EXPECT_EQ(list_items(variable_get("OS")), (Items{"before"}));
    EXPECT_EQ(traced(8, [] { variable_get("VarImpNoEquals"); }), "");
    EXPECT_EQ(list_items(variable_get("VarImpR")), (Items{"two", "three"}));

    // Only the exact entry "OS=Windows_NT" is skipped; one more character makes it an ordinary
    // assignment.
    const char* env2[] = {"OS=Windows_NTx", nullptr};
    import_environment(env2);
    EXPECT_EQ(list_items(variable_get("OS")), (Items{"Windows_NTx"}));
    list_release(variable_swap("OS", saved_os));
}

}  // namespace
