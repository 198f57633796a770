// Wildcard matching: the exact results, classes, escapes and the star's search.
#include "language/wildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Wildcard, Results)
{
    struct Case {
        const char* pattern;
        const char* string;
        int result;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"*", "", 0},
        {"*", "anything", 0},
        {"?", "", 1},
        {"?", "a", 0},
        {"?", "ab", -1},
        {"a*", "", 1},
        {"a*", "abc", 0},
        {"*a", "ba", 0},
        {"*a", "ab", -1},
        {"*a*", "xxaxx", 0},
        {"*.c", "dir/x.c", 0},  // '/' and '.' are ordinary
        {"*.c", "x.h", 1},
        {"a*b*c", "aXbYbZc", 0},
        {"a*b*c", "aXbYbZ", 1},
        {"**", "ab", 0},
        {"*?", "", 1},
        {"*?", "a", 0},
        {"a*", "b", 1},
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        {"ABC", "abc", 1},
        {"[a-c]x", "bx", 0},
        {"[a-c]x", "dx", 1},
        {"[^a-c]x", "dx", 0},
        {"[^a-c]x", "bx", 1},
        {"[a-]", "a", 0},
        {"[a-]", "-", 0},
        {"[a-]", "b", 1},
        {"[-a]", "-", 0},
        {"[abc]", "]", 1},
        {"[]a]", "]", 0},
        {"[]a]", "a", 0},
        {"[]a]", "b", 1},
        {"[^]a]", "ba]", 0},  // the ']' after '^' closes the class [^]
        {"[^]", "]", 0},
        {"[c-a]", "b", 1},  // a reversed range adds nothing
        {"[c-a]", "c", 1},
        {"[ac-]", "-", 0},
        {"[a-cx-z]", "y", 0},
        {"[!a]", "!", 0},  // no ! negation
        {"[abc", "a", 1},
        {"[", "a", 1},
        {"[]", "]", 1},
        {"a[b]", "a", 1},
        {"a[^b]", "a", 1},
        {"\\*", "*", 0},
        {"\\*", "a", 1},
        {"\\\\", "\\", 0},
        {"\\[a]", "[a]", 0},
        {"a\\", "a", 1},
        {"\\a", "", 1},
        {"*\\*", "ab*", 0},
        {"*b", "abab", 0},
        {"*ab", "xabab", 0},
        {"*a?", "aab", 0},
        {"*a?", "aba", -1},          // the star gives up; the walk then runs out
        {"[\x80-\xff]", "\xc3", 0},  // bytes compare unsigned
        {"[^a]", "\xc3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.string), c.result)
            << "'" << c.pattern << "' on '" << c.string << "'";
}

TEST(Wildcard, CharClassSets)
{
    auto members = [](const char* text) {
        unsigned char set[32];
        std::memset(set, 0xAA, sizeof set);  // filled, so that clearing is checked
        char_class(text, text + std::strlen(text), set);
        std::string out;
        for (int c = 0; c < 256; c++) {
            if (set[c / 8] & (1 << (c % 8)))
                out += static_cast<char>(c);
        }
        return out;
    };
    EXPECT_EQ(members("a-d"), "abcd");
    EXPECT_EQ(members("da-"), "-ad");
    EXPECT_EQ(members("-a"), "-a");
    EXPECT_EQ(members("^").size(), 255u);  // everything but NUL
    EXPECT_EQ(members("^a-y").size(), 230u);
    EXPECT_EQ(members("z-a"), "");
    EXPECT_EQ(members(""), "");
    EXPECT_EQ(members("a-a"), "a");
}

}  // namespace
