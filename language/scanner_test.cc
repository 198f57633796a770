// The scanner on texts pushed from memory or real files: word rules, keywords per mode,
// action blocks, size limits, line counting, located messages and the scan trace.
#include "language/scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/strpool.h"
#include "tests/support/support.h"

namespace {

class ScannerTest : public testing::Test {
  protected:
    void SetUp() override { scanner_reset(); }
    void TearDown() override { scanner_reset(); }
};

void push_text(const std::string& text, const char* name = "t.kiv")
{
    push_source_text(name, text.data(), text.size());
}

// Descriptions of every token up to the end, all read in `mode`.
std::vector<std::string> scan_all(const std::string& text, int mode)
{
    push_text(text);
    set_scan_mode(mode);
    std::vector<std::string> out;
    while (next_token() != TOKEN_EOF)
        out.push_back(describe_token(current_token()));
    set_scan_mode(normal_mode);
    return out;
}

using Tokens = std::vector<std::string>;

TEST_F(ScannerTest, WordsAndKeywordsByMode)
{
    struct Case {
        const char* text;
        Tokens normal;
        Tokens list;
    };
    const Case cases[] = {
        {"a;", {"argument a;"}, {"argument a;"}},
        {"a ;", {"argument a", "keyword ;"}, {"argument a", "keyword ;"}},
        {"if", {"keyword if"}, {"argument if"}},
        {"\"if\"", {"argument if"}, {"argument if"}},
        {"\\if", {"argument if"}, {"argument if"}},
        {"$if", {"argument $if"}, {"argument $if"}},
        {"= : [ ] { } | || !=",
         {"keyword =", "keyword :", "keyword [", "keyword ]", "keyword {", "keyword }", "keyword |",
          "keyword ||", "keyword !="},
         {"keyword =", "keyword :", "keyword [", "keyword ]", "keyword {", "keyword }", "keyword |",
          "keyword ||", "keyword !="}},
        {"\";\" \\:", {"argument ;", "argument :"}, {"argument ;", "argument :"}},
        {"If IN", {"argument If", "argument IN"}, {"argument If", "argument IN"}},
        // Quotes join the pieces of one word and keep its blanks.
        {"a\"b c\"d", {"argument ab cd"}, {"argument ab cd"}},
        {"\"\"", {"argument "}, {"argument "}},
        {"\\\" \\\\ a\\ b",
         {"argument \"", "argument \\", "argument a b"},
         {"argument \"", "argument \\", "argument a b"}},
        // "#" starts a comment only where a token could start.
        {"a#b # c d\n e", {"argument a#b", "argument e"}, {"argument a#b", "argument e"}},
        {"# only a comment", {}, {}},
        {"\t\r\n\v\f x \n", {"argument x"}, {"argument x"}},
        {"last", {"argument last"}, {"argument last"}},
        {"a\\", {"argument a"}, {"argument a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_all(c.text, normal_mode), c.normal) << c.text;
        EXPECT_EQ(scan_all(c.text, list_mode), c.list) << c.text;
    }
}

TEST_F(ScannerTest, EveryKeywordHasItsCode)
{
    const char* texts[] = {
        "!",        "!=",        "&",       "&&",     "(",    ")",        "+=",       ":",
        ";",        "<",         "<=",      "=",      ">",    ">=",       "?=",       "[",
        "]",        "actions",   "bind",    "break",  "case", "continue", "default",  "else",
        "existing", "for",       "if",      "ignore", "in",   "include",  "local",    "maxline",
        "on",       "piecemeal", "quietly", "return", "rule", "switch",   "together", "updated",
        "while",    "{",         "|",       "||",     "}"};
    std::string text;
    for (const char* t : texts)
        text += std::string(t) + " ";
    push_text(text);
    int code = TOKEN_FIRST_KEYWORD;
    for (const char* t : texts) {
        EXPECT_EQ(next_token(), code) << t;
        EXPECT_STREQ(current_token().string, t);
        ++code;
    }
    EXPECT_EQ(code, TOKEN_LAST_KEYWORD + 1);
    EXPECT_EQ(next_token(), TOKEN_EOF);
}

// The parser switches to action mode after "{": the blank after the brace starts the text,
// nested braces are kept, and the closing brace is left for the next token.
TEST_F(ScannerTest, ActionBlockIsOneString)
{
    push_text("{ a { b } c }\nx");
    ASSERT_EQ(next_token(), 298);
    set_scan_mode(action_mode);
    ASSERT_EQ(next_token(), TOKEN_STRING);
    EXPECT_STREQ(current_token().string, " a { b } c ");
    EXPECT_STREQ(describe_token(current_token()), "string \" a { b } c \"");
    set_scan_mode(normal_mode);
    EXPECT_EQ(next_token(), 301);
    EXPECT_EQ(next_token(), TOKEN_ARG);
}

TEST_F(ScannerTest, ActionBlockKeepsQuotesAndComments)
{
    push_text("{\n\techo \"#x\" \\ ; # y\n}");
    next_token();
    set_scan_mode(action_mode);
    ASSERT_EQ(next_token(), TOKEN_STRING);
    EXPECT_STREQ(current_token().string, "\n\techo \"#x\" \\ ; # y\n");
    set_scan_mode(normal_mode);
}

// Scanner errors are located like any message and describe the token read before the fault;
// the end token follows.
TEST_F(ScannerTest, ErrorsInWordsAndActionBlocks)
{
    struct Case {
        std::string text;
        bool action;  // read "{" first, then one token in action mode
        const char* output;
    };
    const Case cases[] = {
        {"{ a { b }", true, "file may be: t.kiv: unmatched {} in action block at keyword {\n"},
        {"{\n", true, "file may be: t.kiv: unmatched {} in action block at keyword {\n"},
        {"{ " + std::string(10238, 'x') + "}", true, ""},
        {"{ " + std::string(10239, 'x') + "}", true,
         "t.kiv: line 21: action block too big at keyword {\n"},
        {"a \"b c\nd", false, "file may be: t.kiv: unmatched \" in string at argument a\n"},
        {"a " + std::string(10239, 'x'), false, ""},
        {"a " + std::string(10240, 'x'), false, "t.kiv: line 21: string too big at argument a\n"},
        {"a " + std::string(10239, 'x') + "\"\" ", false,
         "t.kiv: line 21: string too big at argument a\n"},
    };
    for (const Case& c : cases) {
        scanner_reset();
        int errors = syntax_errors();
        push_text(c.text);
        int first = next_token();
        if (c.action)
            set_scan_mode(action_mode);
        testing::internal::CaptureStdout();
        int second = next_token();
        std::string out = testing::internal::GetCapturedStdout();
        set_scan_mode(normal_mode);
        EXPECT_EQ(out, c.output) << c.text.substr(0, 20);
        EXPECT_NE(first, TOKEN_EOF);
        if (*c.output) {
            EXPECT_EQ(second, TOKEN_EOF);
            EXPECT_EQ(current_token().kind, TOKEN_EOF);
            EXPECT_EQ(syntax_errors(), errors + 1);
        } else {
            EXPECT_EQ(second, c.action ? TOKEN_STRING : TOKEN_ARG);
            EXPECT_EQ(std::string(current_token().string).size(), 10239u);
            EXPECT_EQ(syntax_errors(), errors);
        }
    }
}

// After "string too big" the rest of the word and of the file are still there to be read;
// only the character that found the text full is gone.
TEST_F(ScannerTest, OverlongWordLeavesTheRest)
{
    push_text(std::string(10245, 'y') + " z");
    testing::internal::CaptureStdout();
    EXPECT_EQ(next_token(), TOKEN_EOF);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(next_token(), TOKEN_ARG);
    EXPECT_EQ(std::string(current_token().string), "yyyyy");
    ASSERT_EQ(next_token(), TOKEN_ARG);
    EXPECT_STREQ(current_token().string, "z");
}

TEST_F(ScannerTest, LongLinesCountOncePerPiece)
{
    // 1100 characters on one line arrive as pieces of 511, 511 and 78.
    push_text("a\n" + std::string(1098, 'b') + " c\nd\n");
    next_token();
    EXPECT_STREQ(source_position(), "(t.kiv : 1)");
    next_token();
    next_token();
    EXPECT_STREQ(current_token().string, "c");
    EXPECT_STREQ(source_position(), "(t.kiv : 4)");
    next_token();
    EXPECT_STREQ(source_position(), "(t.kiv : 5)");
    EXPECT_EQ(next_token(), TOKEN_EOF);
    EXPECT_STREQ(source_position(), "(last file: t.kiv)");
    scanner_reset();
    EXPECT_STREQ(source_position(), "");
}

TEST_F(ScannerTest, SourcesStackAndEndOnce)
{
    push_text("below", "b.kiv");
    push_text("x", "a.kiv");
    EXPECT_EQ(read_char(), 'x');
    EXPECT_EQ(read_char(), -1);  // a.kiv ends: yields -1 once, then b.kiv is read
    EXPECT_STREQ(source_position(), "(b.kiv : 0)");
    EXPECT_EQ(read_char(), 'b');
    while (read_char() != -1) {
    }
    EXPECT_EQ(read_char(), -1);
    EXPECT_STREQ(source_position(), "(last file: b.kiv)");
}

TEST_F(ScannerTest, DescribeToken)
{
    EXPECT_STREQ(describe_token(Token{TOKEN_NONE, ""}), "unknown symbol ");
    EXPECT_STREQ(describe_token(Token{TOKEN_EOF, ""}), "EOF");
    EXPECT_STREQ(describe_token(Token{TOKEN_ARG, "x"}), "argument x");
    EXPECT_STREQ(describe_token(Token{265, ";"}), "keyword ;");
    EXPECT_STREQ(describe_token(Token{TOKEN_STRING, "c d"}), "string \"c d\"");
}

TEST_F(ScannerTest, TraceAtLevelNine)
{
    run_options.debug[9] = 1;
    testing::internal::CaptureStdout();
    scan_all("a ;", normal_mode);
    std::string out = testing::internal::GetCapturedStdout();
    run_options.debug[9] = 0;
    // Level 9 also traces the pool, whose lines depend on what earlier tests pooled.
    std::string scans;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at + 1);
        if (line.rfind("scan ", 0) == 0)
            scans += line;
        at = end + 1;
    }
    EXPECT_EQ(scans, "scan argument a\nscan keyword ;\n");
}

// Keywords are not pooled, so the pool trace shows only the ordinary words. The pool is
// started afresh in a child process, where no earlier test has pooled these texts.
TEST_F(ScannerTest, KeywordsAreNotPooled)
{
    EXPECT_EXIT(
        {
            endstrings();
            std::string out = captured_stdout_at(9, [] {
                push_text("a ; || maxline", "k");
                while (next_token() != TOKEN_EOF) {
                }
            });
            std::fprintf(stderr, "%s", out.c_str());
            std::fflush(stderr);
            std::_Exit(out == "newstr: allocating 2 bytes\n"
                              "newstr: allocating 2 bytes\nscan argument a\n"
                              "scan keyword ;\nscan keyword ||\nscan keyword maxline\n"
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

class ScannerFileTest : public ScannerTest {
  protected:
    void SetUp() override
    {
        ScannerTest::SetUp();
        old_dir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("orvy_scanner_test_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        ScannerTest::TearDown();
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    std::filesystem::path old_dir, dir;
};

TEST_F(ScannerFileTest, FilesAndBuiltinNames)
{
    write("rules.kiv", "a\nb\n");
    write("+nomodule", "from file");
    push_source("rules.kiv");
    EXPECT_EQ(next_token(), TOKEN_ARG);
    EXPECT_EQ(next_token(), TOKEN_ARG);
    EXPECT_STREQ(current_token().string, "b");
    EXPECT_STREQ(source_position(), "(rules.kiv : 2)");
    EXPECT_EQ(next_token(), TOKEN_EOF);

    // "+" and a name that is no module is an ordinary file name.
    push_source("+nomodule");
    EXPECT_EQ(next_token(), TOKEN_ARG);
    EXPECT_STREQ(current_token().string, "from");
}

TEST_F(ScannerFileTest, MissingFileIsAnEmptyUncountedSource)
{
    int errors = syntax_errors();
    int unreadable = unreadable_files();
    testing::internal::CaptureStderr();
    push_source("missing.kiv");
    EXPECT_EQ(next_token(), TOKEN_EOF);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("missing.kiv: ", 0), 0u) << err;
    EXPECT_EQ(syntax_errors(), errors);
    // Not a syntax error, but the run fails for it.
    EXPECT_EQ(unreadable_files(), unreadable + 1);
}

}  // namespace
