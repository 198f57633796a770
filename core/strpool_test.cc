#include "core/strpool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "tests/support/support.h"

namespace {

// What `body` prints at debug level 9.
std::string traced(const std::function<void()>& body)
{
    unsigned char saved = run_options.debug[9];
    run_options.debug[9] = 1;
    std::string out = captured_stdout(body);
    run_options.debug[9] = saved;
    return out;
}

TEST(StrpoolTest, EqualTextsShareOneCopy)
{
    // A text no other test pools, so this call is the first for it.
    std::string text = "strpool-test-" + std::to_string(reinterpret_cast<uintptr_t>(&text));
    const char* first = nullptr;
    const char* second = nullptr;
    std::string out = traced([&] {
        first = newstr(text.c_str());
        std::string copy = text;
        second = newstr(copy.c_str());
    });
    EXPECT_EQ(first, second);
    EXPECT_NE(first, text.c_str());
    EXPECT_STREQ(first, text.c_str());
    EXPECT_EQ(out, "newstr: allocating " + std::to_string(text.size() + 1) + " bytes\n");

    // The counted form pools just the given bytes and meets the same copy.
    std::string longer = text + "-and-more";
    EXPECT_EQ(newstr(longer.c_str(), text.size()), first);
    EXPECT_EQ(sharestr(first), first);
    dropstr(first);
    EXPECT_STREQ(first, text.c_str());
}

TEST(StrpoolTest, TextsKeepTheirBytesAcrossBlocks)
{
    // Enough texts of mixed lengths, some long enough for a block of their own, to fill
    // several packing blocks: no text may overlap another or lose its end.
    std::vector<std::string> texts;
    std::vector<const char*> pooled;
    for (int i = 0; i < 3000; i++) {
        size_t length = i % 500 == 7 ? 20000 + i : static_cast<size_t>(i % 97);
        texts.push_back("blocks-" + std::to_string(i) + "-" + std::string(length, 'a' + i % 26));
        pooled.push_back(newstr(texts.back().c_str()));
    }
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_EQ(pooled[i], newstr(texts[i].c_str()));
        EXPECT_EQ(pooled[i], texts[i]);
    }
}

TEST(StrpoolTest, EmptyTextIsPooled)
{
    const char* e = newstr("");
    EXPECT_EQ(e, newstr(""));
    EXPECT_EQ(*e, '\0');
    EXPECT_EQ(newstr("abc", 0), e);
}

// Tearing the pool down would pull it from under every other test, so each teardown runs in
// a child process, on a pool started afresh. The child exits 0 when its output matched.
void expect_teardown_output(const std::string& expected_tail, int bytes)
{
    EXPECT_EXIT(
        {
            endstrings();
            std::string out = traced([&] {
                newstr("");
                if (bytes > 1)
                    newstr(std::string(bytes - 2, 'x').c_str());
                endstrings();
            });
            bool ok = out.size() >= expected_tail.size() &&
                      out.compare(out.size() - expected_tail.size(), std::string::npos,
                                  expected_tail) == 0 &&
                      out.find("newstr: allocating 1 bytes\n") == 0 &&
                      out.find("strings table: ") != std::string::npos;
            std::fprintf(stderr, "%s", out.c_str());
            // _Exit: the pool deliberately leaves its texts behind; no leak report wanted.
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(StrpoolDeathTest, TotalIsInWholeKilobytes)
{
    expect_teardown_output("0K in strings\n", 1);
    expect_teardown_output("0K in strings\n", 1023);
    expect_teardown_output("1K in strings\n", 1024);
    expect_teardown_output("2K in strings\n", 3000);
}

TEST(StrpoolDeathTest, ReleaseStartsAnEmptyPool)
{
    // Whatever was pooled before is forgotten: the same texts are pooled anew, and once more
    // they share one copy.
    EXPECT_EXIT(
        {
            const char* before = newstr("released text");
            strings_release();
            const char* after = newstr("released text");
            bool ok = std::string(after) == "released text" && newstr("released text") == after;
            (void)before;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
