// Tests of variable expansion: element counts and order of the product, subscripts,
// modifiers, argument Lists, the shortcuts and malformed words.
#include "language/expand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strpool.h"
#include "core/variable.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

using Strings = std::vector<std::string>;

// Expands a whole pooled word, as word evaluation does.
Strings expand(const std::string& word, ListOfLists* args = nullptr)
{
    const char* w = newstr(word.c_str());
    List* l = expand_variables(nullptr, w, w + std::strlen(w), args, 1);
    Strings out = list_items(l);
    list_release(l);
    return out;
}

// Path joins write the platform's separator; expectations write it as '|'.
std::string joined(std::string text)
{
    for (char& c : text)
        if (c == '|')
            c = platform_dir_separator();
    return text;
}

class ExpandTest : public testing::Test {
  protected:
    void SetUp() override
    {
        variable_set("x", make_list({"a", "b"}), ASSIGN_REPLACE);
        variable_set("y", make_list({"1", "2"}), ASSIGN_REPLACE);
        variable_set("abc", make_list({"a", "b", "c"}), ASSIGN_REPLACE);
        variable_set("n", make_list({"x", "y"}), ASSIGN_REPLACE);
        variable_set("r", make_list({"src/sub/main.c"}), ASSIGN_REPLACE);
        variable_set("g", make_list({"<gr>lib.a(obj.o)"}), ASSIGN_REPLACE);
        variable_set("z", nullptr, ASSIGN_REPLACE);
    }
};

struct Case {
    const char* word;
    Strings want;
};

void check_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.word), c.want) << "word: " << c.word;
}

TEST_F(ExpandTest, ProductOfPrefixValuesAndRemainder)
{
    check_cases({
        {"pre$(x)post", {"preapost", "prebpost"}},
        {"$(x)$(y)", {"a1", "a2", "b1", "b2"}},
        {"$(y)-$(x)", {"1-a", "1-b", "2-a", "2-b"}},
        {"$(x)-$(z)", {}},
        {"pre$(z)post", {}},
        {"$(z)", {}},
        {"plain(word):x", {"plain(word):x"}},
        {"$x $ ($", {"$x $ ($"}},
        {"", {""}},
        {"$(x)$(x)$(y)", {"aa1", "aa2", "ab1", "ab2", "ba1", "ba2", "bb1", "bb2"}},
    });
}

TEST_F(ExpandTest, Subscripts)
{
    variable_set("five", make_list({"1", "2", "3", "4", "5", "6"}), ASSIGN_REPLACE);
    check_cases({
        {"$(x[2])", {"b"}},
        {"$(x[1-])", {"a", "b"}},
        {"$(x[2-2])", {"b"}},
        {"$(x[3])", {}},
        {"$(x[3]:E=none)", {"none"}},
        {"$(abc[2-3])", {"b", "c"}},
        {"<$(abc[2-])>", {"<b>", "<c>"}},
        // A count below zero runs to the end; a zero count takes nothing; a start below
        // 1 skips nothing.
        {"$(five[5-1])", {"5", "6"}},
        {"$(five[5-4])", {}},
        {"$(five[0])", {"1"}},
        {"$(five[-2])", {"1", "2", "3"}},
        {"$(five[-])", {"1", "2", "3", "4", "5", "6"}},
        {"$(five[2-x])", {"2", "3", "4", "5", "6"}},  // j is 0: a negative count
        {"$(five[99999999999999999999])", {}},
        {"$(five[2-99999999999999999999])", {"2", "3", "4", "5", "6"}},
        // The subscript may come out of a nested reference.
        {"$(abc[$(y[2])])", {"b"}},
    });
}

TEST_F(ExpandTest, EmptyAndJoin)
{
    check_cases({
        {"$(z:E=none)", {"none"}},
        {"$(z:E)", {""}},
        {"$(x:E=none)", {"a", "b"}},
        {"$(z:E=lib.c:S)", {".c"}},
        {"$(x:J=,)", {"a,b"}},
        {"$(x:J)", {"ab"}},
        {"pre$(x:J=-)$(y)", {"prea-b1", "prea-b2"}},
        {"$(abc[1-2]:J=,)", {"a,b"}},
        {"$(z:J=,)", {}},
        {"$(z:E=e:J=,)", {"e"}},
        {"$(x:J=, )", {"a, b"}},
        {"$(x:J=+:U)", {"A+B"}},
    });
}

TEST_F(ExpandTest, NestedNames)
{
    variable_set("a_FLAGS", make_list({"-fa"}), ASSIGN_REPLACE);
    variable_set("b_FLAGS", make_list({"-fb"}), ASSIGN_REPLACE);
    variable_set("sep", make_list({"+"}), ASSIGN_REPLACE);
    check_cases({
        {"$($(n))", {"a", "b", "1", "2"}},
        {"$($(n):J=+)", {"a+b+1+2"}},
        {"$($(x)_FLAGS)", {"-fa", "-fb"}},
        {"$($(n)[2])", {"b", "2"}},
        {"$(x:J=$(sep))", {"a+b"}},
        {"$($(z))", {}},
        {"$()", {}},
        {"pre$()", {}},
    });
}

// Colons and brackets that come out of a value are characters of the name, not syntax.
TEST_F(ExpandTest, SyntaxOnlyFromTheWord)
{
    variable_set("v", make_list({"x:U", "x[2]"}), ASSIGN_REPLACE);
    variable_set("x:U", make_list({"colon"}), ASSIGN_REPLACE);
    variable_set("x[2]", make_list({"bracket"}), ASSIGN_REPLACE);
    check_cases({
        {"$($(v))", {"colon", "bracket"}},
        {"$($(v):L)", {"colon", "bracket"}},
    });
}

TEST_F(ExpandTest, PathModifiers)
{
    variable_set("rooted", make_list({"/src/main.c"}), ASSIGN_REPLACE);
    variable_set("plain", make_list({"name"}), ASSIGN_REPLACE);
    const std::vector<Case> cases = {
        {"$(r:B)", {"main"}},
        {"$(r:S)", {".c"}},
        {"$(r:D)", {"src/sub"}},
        {"$(r:BS)", {"main.c"}},
        {"$(r:S=.o)", {joined("src/sub|main.o")}},
        {"$(r:BS=.h)", {"main.h"}},
        {"$(r:S=.o:B)", {"main"}},
        {"$(r:B:S)", {"main"}},  // the ':' after a letter without value ends the modifiers
        {"$(r:P)", {"src/sub"}},
        {"$(r:D=obj)", {joined("obj|main.c")}},
        {"$(r:D=)", {"main.c"}},
        {"$(r:B=util)", {joined("src/sub|util.c")}},
        {"$(r:G=g)", {joined("<g>src/sub|main.c")}},
        {"$(r:G)", {""}},
        {"$(r:R=top)", {joined("top|src/sub|main.c")}},
        {"$(rooted:R=top)", {joined("/src|main.c")}},
        {"$(g:G)", {"<gr>"}},
        {"$(g:G=)", {"lib.a(obj.o)"}},
        {"$(g:M)", {"(obj.o)"}},
        {"$(g:M=x.o)", {"<gr>lib.a(x.o)"}},
        {"$(g:BS)", {"lib.a"}},
        {"$(plain:S=.c)", {"name.c"}},
        {"$(plain:P)", {""}},
        {"$(r:SB=x)", {"x.c"}},  // a part replaced after the first selection stays
    };
    check_cases(cases);
}

TEST_F(ExpandTest, CaseSlashAndUnknownLetters)
{
    variable_set("mixed", make_list({"Mix/Ed\\Path"}), ASSIGN_REPLACE);
    check_cases({
        {"$(x:U)", {"A", "B"}},
        {"$(x:UL)", {"A", "B"}},
        {"$(mixed:L)", {"mix/ed\\path"}},
        {"$(mixed:/)", {"Mix/Ed/Path"}},
        {"$(mixed:\\)", {"Mix\\Ed\\Path"}},
        {"$(mixed:\\/)", {"Mix/Ed/Path"}},
        {"$(x:Q)", {"a", "b"}},
        {"$(x:QU)", {"a", "b"}},
        {"$(x:UQL)", {"A", "B"}},
        {"$(x:)", {"a", "b"}},
        {"$(x:U=z)", {"A", "B"}},
    });
}

TEST_F(ExpandTest, ArgumentLists)
{
    ListOfLists args;
    lists_clear(&args);
    for (int i = 1; i <= 9; ++i)
        lists_add(&args, make_list({"arg" + std::to_string(i)}));
    List* tenth = make_list({"tenth"});
    lists_add(&args, tenth);  // not stored
    variable_set("10", make_list({"ten"}), ASSIGN_REPLACE);
    variable_set("<x", make_list({"notarg"}), ASSIGN_REPLACE);

    const std::vector<Case> cases = {
        {"$(<)", {"arg1"}},   {"$(1)", {"arg1"}},         {"$(>)", {"arg2"}},
        {"$(2)", {"arg2"}},   {"$(3)", {"arg3"}},         {"$(9)", {"arg9"}},
        {"$(10)", {"ten"}},   {"$(<x)", {"notarg"}},      {"$(<:S=.o)", {"arg1.o"}},
        {"-$(<)", {"-arg1"}}, {"$(<)$(>)", {"arg1arg2"}}, {"$(0)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.word, &args), c.want) << c.word;

    // Without arguments the special names are empty.
    EXPECT_EQ(expand("$(<)"), Strings{});
    EXPECT_EQ(expand("$(3)x"), Strings{});
    lists_release(&args);
    list_release(tenth);
}

// The shortcuts share the strings of the value; nothing changes the variable's value.
TEST_F(ExpandTest, SharingAndShortcuts)
{
    ListOfLists args;
    lists_clear(&args);
    lists_add(&args, make_list({"t1", "t2"}));
    const char* word = newstr("$(<)");
    List* l = expand_variables(nullptr, word, word + 4, &args, 1);
    ASSERT_EQ(list_count(l), 2);
    EXPECT_EQ(l->string, lists_get(&args, 0)->string);
    EXPECT_NE(l, lists_get(&args, 0));
    list_release(l);

    word = newstr("$(x)");
    l = expand_variables(nullptr, word, word + 4, nullptr, 1);
    ASSERT_EQ(list_count(l), 2);
    EXPECT_EQ(l->string, variable_get("x")->string);
    EXPECT_NE(l, variable_get("x"));
    list_release(l);
    EXPECT_EQ(list_items(variable_get("x")), (Strings{"a", "b"}));

    // Share flag 1 stores the pooled word itself; 0 pools a copy of the text range.
    word = newstr("literal");
    l = expand_variables(nullptr, word, word + 7, nullptr, 1);
    EXPECT_EQ(l->string, word);
    list_release(l);
    char buffer[] = "literal-and-more";
    l = expand_variables(nullptr, buffer, buffer + 7, nullptr, 0);
    EXPECT_EQ(l->string, word);
    list_release(l);

    // The List so far is kept in front.
    List* so_far = make_list({"first"});
    word = newstr("$(x)$(y)");
    l = expand_variables(so_far, word, word + std::strlen(word), nullptr, 1);
    EXPECT_EQ(list_items(l), (Strings{"first", "a1", "a2", "b1", "b2"}));
    list_release(l);
    lists_release(&args);
}

// Elements and names far beyond a fixed buffer's size come out whole.
TEST_F(ExpandTest, LongElementsAndNames)
{
    std::string big(5000, 'q');
    variable_set("big", make_list({big + ".c"}), ASSIGN_REPLACE);
    std::string long_name(3000, 'n');
    variable_set(long_name.c_str(), make_list({"found"}), ASSIGN_REPLACE);

    EXPECT_EQ(expand("pre$(big)$(y)"), (Strings{"pre" + big + ".c1", "pre" + big + ".c2"}));
    EXPECT_EQ(expand("$(big:S=.o:U)"), Strings{std::string(5000, 'Q') + ".O"});
    EXPECT_EQ(expand("$(" + long_name + ":U)"), Strings{"FOUND"});
    EXPECT_EQ(expand("$(x:J=" + big + ")"), Strings{"a" + big + "b"});
}

// Malformed words expand to something definite and never read past the text.
TEST_F(ExpandTest, MalformedWords)
{
    check_cases({
        {"$(", {}},
        {"pre$(", {}},
        {"$(xy", {"a", "b"}},  // unterminated: the last character is taken for the ')'
        {"$(x", {}},
        {"$($(x)", {}},
        {"$(x:", {"a", "b"}},
        {"$(x[", {"a", "b"}},
        {"$(x[)", {"a"}},
        {"$(x[2)", {"b"}},
        {"$(x[1-)", {"a", "b"}},
        {"$(x]2)", {}},
        {"$(x]y)z", {}},
        {"$(x)]", {"a]", "b]"}},
        {"$(x)))", {"a))", "b))"}},
        {"$(x:J=[)", {"a[b"}},  // brackets in a modifier value stay brackets
        {"$(x:J=])", {"a]b"}},
        {"$(x:J=:)", {"ab"}},
        {"$(:)", {}},
        {"$([)", {}},
    });
}

TEST_F(ExpandTest, DebugTrace)
{
    Strings got;
    std::string out = captured_stdout_at(8, [&] { got = expand("$(x:U)"); });
    EXPECT_EQ(got, (Strings{"A", "B"}));
    // The nested call shows the name part with its colon; the variable module adds its
    // own "get" line at this level, so only the expansion's lines are compared.
    std::string lines;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos + 1);
        if (line.rfind("expand", 0) == 0)
            lines += line;
        pos = nl == std::string::npos ? out.size() : nl + 1;
    }
    EXPECT_EQ(lines, "expand '$(x:U)'\nexpand 'x:U'\nexpanded to A B \n");
}

}  // namespace
