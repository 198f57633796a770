// The regular-expression engine: compiled programs, leftmost first-alternative matching,
// group positions, hints, every error text and the search budget.
#include "core/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

// Compiles and searches, returning what was printed, whether it matched, and the texts of
// the match and of group 1 ("-" for an unset group).
struct Outcome {
    std::string printed;
    int matched = 0;
    std::string whole;
    std::string group1;
};

std::string span(const Regexp* re, int i)
{
    if (re->startp[i] == nullptr || re->endp[i] == nullptr)
        return "-";
    return std::string(re->startp[i], re->endp[i]);
}

Outcome run(const char* pattern, const char* subject)
{
    Outcome o;
    o.printed = captured_stdout([&] {
        Regexp* re = regexp_compile(pattern);
        o.matched = regexp_search(re, subject);
        if (o.matched) {
            o.whole = span(re, 0);
            o.group1 = span(re, 1);
        }
        regexp_free(re);
    });
    return o;
}

std::string compile_error(const char* pattern)
{
    Regexp* re = nullptr;
    std::string printed = captured_stdout([&] { re = regexp_compile(pattern); });
    EXPECT_EQ(re, nullptr) << pattern;
    regexp_free(re);
    return printed;
}

TEST(Regexp, Matches)
{
    struct Case {
        const char* pattern;
        const char* subject;
        int matched;
        const char* whole;
        const char* group1;
    };
    const Case cases[] = {
        {"", "anything", 1, "", "-"},
        {"", "", 1, "", "-"},
        {"a|b", "xb", 1, "b", "-"},
        {"a\nb", "xb", 1, "b", "-"},
        {"^ab", "abab", 1, "ab", "-"},
        {"^b", "ab", 0, "", ""},
        {"b$", "abab", 1, "b", "-"},
        {"b$", "ab\n", 0, "", ""},
        {"a^b", "ab", 0, "", ""},  // ^ anywhere means the beginning
        {"ab*", "xabbbc", 1, "abbb", "-"},
        {"ab*", "xababab", 1, "ab", "-"},
        {"(ab)*c", "ababc", 1, "ababc", "ab"},
        {"(ab)+", "xabab", 1, "abab", "ab"},
        {"(ab)?c", "xc", 1, "c", "-"},
        // The first alternative that lets the rest succeed wins: "a", then "bcd".
        {"(a|ab)(c|bcd)", "abcd", 1, "abcd", "a"},
        {"(a|ab)(c|bcd)$", "abc", 1, "abc", "ab"},
        {"(ab|a)(c|bcd)", "abcd", 1, "abc", "ab"},
        {"(a)*", "aaa", 1, "aaa", "a"},
        {"x(a)*", "xaaa", 1, "xaaa", "a"},
        {"(a*)b", "aab", 1, "aab", "aa"},
        {"a+", "baaa", 1, "aaa", "-"},
        {"a?b", "ab", 1, "ab", "-"},
        {"[]x]", "a]", 1, "]", "-"},
        {"[]x]", "ax", 1, "x", "-"},
        {"[a-]", "x-", 1, "-", "-"},
        {"[-a]", "x-", 1, "-", "-"},
        {"[a-c]+", "xbcad", 1, "bca", "-"},
        {"[^a-c]+", "abxyc", 1, "xy", "-"},
        {"[^a]", "a", 0, "", ""},  // the subject's end is no character
        {"[a]", "", 0, "", ""},
        {"x[^a]*", "xbb", 1, "xbb", "-"},
        {"\\.", "a.b", 1, ".", "-"},
        {"\\.", "ab", 0, "", ""},
        {"\\n", "ann", 1, "n", "-"},
        {"\\\\", "a\\b", 1, "\\", "-"},
        {"a\\*b", "a*b", 1, "a*b", "-"},
        {"ab\\**", "ab***", 1, "ab***", "-"},
        {"a.c", "abc", 1, "abc", "-"},
        {"a.c", "ac", 0, "", ""},
        {"\\<ab", "cab ab", 1, "ab", "-"},
        {"\\<ab", "cab", 0, "", ""},
        {"b\\>", "bc b.", 1, "b", "-"},
        {"b\\>", "ab", 1, "b", "-"},  // the end of the subject is a non-word character
        {"([a-z]+)\\>", "ab_c d", 1, "c", "c"},
        {"#include \"([^\"]*)\"", "  #include \"x.h\" // y", 1, "#include \"x.h\"", "x.h"},
        {"abc", "ababc", 1, "abc", "-"},
        {"x*abc", "ababc", 1, "abc", "-"},
        {"x*abc", "abab", 0, "", ""},
        {"()", "a", 1, "", ""},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.pattern, c.subject);
        EXPECT_EQ(o.printed, "") << c.pattern;
        EXPECT_EQ(o.matched, c.matched) << c.pattern << " on " << c.subject;
        if (c.matched) {
            EXPECT_EQ(o.whole, c.whole) << c.pattern << " on " << c.subject;
            EXPECT_EQ(o.group1, c.group1) << c.pattern << " on " << c.subject;
        }
    }
}

TEST(Regexp, GroupsNumberedByOpeningParenthesis)
{
    Regexp* re = regexp_compile("((a)(b))(c)?(d)");
    ASSERT_NE(re, nullptr);
    ASSERT_EQ(regexp_search(re, "xabd"), 1);
    EXPECT_EQ(span(re, 0), "abd");
    EXPECT_EQ(span(re, 1), "ab");
    EXPECT_EQ(span(re, 2), "a");
    EXPECT_EQ(span(re, 3), "b");
    EXPECT_EQ(span(re, 4), "-");  // did not take part
    EXPECT_EQ(span(re, 5), "d");
    EXPECT_EQ(span(re, 6), "-");
    // A later search clears what an earlier one recorded.
    ASSERT_EQ(regexp_search(re, "abcd"), 1);
    EXPECT_EQ(span(re, 4), "c");
    regexp_free(re);
}

TEST(Regexp, ProgramBytes)
{
    struct Case {
        const char* pattern;
        std::vector<int> program;
    };
    const Case cases[] = {
        // magic, branch -> end, exact "a" -> end, end
        {"a", {156, 6, 0, 8, 8, 0, 5, 'a', 0, 0, 0, 0}},
        // ab*: exact "a", then star over exact "b"
        {"ab*", {156, 6, 0, 16, 8, 0, 5, 'a', 0, 10, 0, 8, 8, 0, 0, 'b', 0, 0, 0, 0}},
        // (x)+: open 1, branch, exact, close 1, branch(back), branch(nothing), nothing, end
        {"(x)+", {156, 6, 0, 29, 21, 0, 3,  6, 0, 8, 8, 0, 5, 'x', 0, 31, 0,
                  3,   6, 0, 6,  7,  0, 17, 6, 0, 3, 9, 0, 3, 0,   0, 0}},
        // a|: two alternatives, the second empty
        {"a|", {156, 6, 0, 8, 8, 0, 11, 'a', 0, 6, 0, 6, 9, 0, 3, 0, 0, 0}},
        // [^a-c]
        {"[^a-c]", {156, 6, 0, 10, 5, 0, 7, 'a', 'b', 'c', 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Regexp* re = regexp_compile(c.pattern);
        ASSERT_NE(re, nullptr) << c.pattern;
        std::vector<int> got;
        for (size_t i = 0; i < c.program.size(); i++)
            got.push_back(static_cast<unsigned char>(re->program[i]));
        EXPECT_EQ(got, c.program) << c.pattern;
        regexp_free(re);
    }
}

TEST(Regexp, Hints)
{
    struct Case {
        const char* pattern;
        char first;
        bool anchored;
        const char* must;
    };
    const Case cases[] = {
        {"abc", 'a', false, nullptr},   {"^abc", 0, true, nullptr}, {"a|b", 0, false, nullptr},
        {"x*ab(c)de?", 0, false, "ab"},  // "d": the "de" run ends early for the ?
        {"x?ab.cd", 0, false, "cd"},     // the last among equally long ones
        {"(a*b)cde", 0, false, "cde"},   // leading group starting with a star
        {"a+bc", 0, false, nullptr},     // + does not make a piece optional
        {"(ab)", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        Regexp* re = regexp_compile(c.pattern);
        ASSERT_NE(re, nullptr) << c.pattern;
        EXPECT_EQ(re->regstart, c.first) << c.pattern;
        EXPECT_EQ(re->reganch != 0, c.anchored) << c.pattern;
        if (c.must == nullptr) {
            EXPECT_EQ(re->regmust, nullptr) << c.pattern;
        } else {
            ASSERT_NE(re->regmust, nullptr) << c.pattern;
            EXPECT_EQ(std::string(re->regmust, re->regmlen), c.must) << c.pattern;
        }
        regexp_free(re);
    }
}

TEST(Regexp, CompileErrors)
{
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {"a**", "nested *?+"},
        {"a?+", "nested *?+"},
        {"*a", "?+* follows nothing"},
        {"a|+", "?+* follows nothing"},
        {"(^)*", "*+ operand could be empty"},
        {"(a|)+", "*+ operand could be empty"},
        {"a)", "unmatched ()"},
        {"(a", "unmatched ()"},
        {"((a)", "unmatched ()"},
        {"[z-a]", "invalid [] range"},
        {"[abc", "unmatched []"},
        {"[]", "unmatched []"},
        {"[a-", "unmatched []"},
        {"ab\\", "trailing \\"},
        {"\\", "trailing \\"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
        {"((((((((((a))))))))))", "too many ()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile_error(c.pattern), std::string("re error ") + c.text + "\n") << c.pattern;
    EXPECT_EQ(compile_error(nullptr), "re error NULL argument\n");

    Outcome nine = run("(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi");
    EXPECT_EQ(nine.printed, "");
    EXPECT_EQ(nine.matched, 1);
    // (^)? is allowed: only * and + need a non-empty operand.
    EXPECT_EQ(run("(^)?a", "a").matched, 1);
}

TEST(Regexp, ProgramSizeLimit)
{
    // magic 1, branch 3, exact 3 + n + 1, end 3: n + 11 bytes, which must stay below 32767.
    std::string fits(32755, 'a');
    Outcome o = run(fits.c_str(), fits.c_str());
    EXPECT_EQ(o.printed, "");
    EXPECT_EQ(o.matched, 1);
    EXPECT_EQ(compile_error(std::string(32756, 'a').c_str()), "re error regexp too big\n");
    // Ranges are counted as the bytes they expand to.
    std::string sets;
    for (int i = 0; i < 140; i++)
        sets += "[\x01-\xff]";
    EXPECT_EQ(compile_error(sets.c_str()), "re error regexp too big\n");
}

TEST(Regexp, SearchErrors)
{
    Regexp* re = regexp_compile("x");
    ASSERT_NE(re, nullptr);
    std::string printed = captured_stdout([&] {
        EXPECT_EQ(regexp_search(nullptr, "x"), 0);
        EXPECT_EQ(regexp_search(re, nullptr), 0);
        re->program[0] = 0;
        EXPECT_EQ(regexp_search(re, "x"), 0);
    });
    regexp_free(re);
    EXPECT_EQ(printed,
              "re error NULL parameter\nre error NULL parameter\nre error corrupted program\n");
}

TEST(Regexp, HostileSearchGivesUpOnce)
{
    // Exponential backtracking: stopped by the step budget, reported once.
    Outcome slow = run("(a+)+b", std::string(40, 'a').c_str());
    EXPECT_EQ(slow.matched, 0);
    EXPECT_EQ(slow.printed, "re error match too complex\n");

    // Within the budget the same pattern behaves as usual.
    Outcome fine = run("(a+)+b", "aaaaaaaaaaaaaaab");
    EXPECT_EQ(fine.printed, "");
    EXPECT_EQ(fine.matched, 1);
}

TEST(Regexp, RepeatedGroupsOverTheLongestWord)
{
    // One open choice per iteration, however many: a long linear match needs no budget
    // beyond its length and no native stack.
    std::string pairs;
    for (int i = 0; i < 5119; i++)
        pairs += "ab";
    std::string word = pairs + "c";  // 10,239 characters, the longest word
    Outcome o = run("(a|b)*(c)", word.c_str());
    EXPECT_EQ(o.printed, "");
    EXPECT_EQ(o.matched, 1);
    EXPECT_EQ(o.whole, word);
    EXPECT_EQ(o.group1, "b");  // the last iteration

    // The same with a failure at the end: every choice is given back, then the next
    // position is tried, and so on; square work, within the budget.
    Outcome none = run("(a|b)*(c)", pairs.substr(0, 600).c_str());
    EXPECT_EQ(none.printed, "");
    EXPECT_EQ(none.matched, 0);

    // A group's position is the one of the path that succeeded, not of one abandoned.
    Outcome back = run("((a)|ab)*c", "aababc");
    EXPECT_EQ(back.printed, "");
    EXPECT_EQ(back.whole, "aababc");
    EXPECT_EQ(back.group1, "ab");
}

TEST(Regexp, LongSimpleRepetitionsNeedNoDepth)
{
    // star and plus over one character count repetitions in a loop, whatever the length.
    std::string subject = "x" + std::string(1000000, 'a') + "y";
    Outcome o = run("xa*y", subject.c_str());
    EXPECT_EQ(o.printed, "");
    EXPECT_EQ(o.matched, 1);
    EXPECT_EQ(o.whole.size(), subject.size());
}

}  // namespace
