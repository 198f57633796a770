// Wildcard matching: the exact results, classes, escapes and the star's search, and the
// walk against a plain recursive matcher on every short pattern.
#include "language/wildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
        {"*a", "ab", 1},  // a star that cannot place the rest fails with 1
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
        {"*a?", "aba", 1},
        {"[\x80-\xff]", "\xc3", 0},  // bytes compare unsigned
        {"[^a]", "\xc3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.string), c.result)
            << "'" << c.pattern << "' on '" << c.string << "'";
}

// The matcher as first written: at each star, the rest of the pattern is tried against every
// suffix. Exponential in the number of stars, but plainly right.
int reference_match(const char* c, const char* s)
{
    for (;;) {
        switch (*c++) {
        case '\0':
            return *s ? -1 : 0;
        case '?':
            if (*s == '\0')
                return 1;
            s++;
            break;
        case '[': {
            const char* text = c;
            if (*c == '\0')
                return 1;
            c++;
            while (*c != ']') {
                if (*c == '\0')
                    return 1;
                c++;
            }
            unsigned char set[32];
            char_class(text, c++, set);
            unsigned char ch = static_cast<unsigned char>(*s);
            if (!(set[ch / 8] & (1u << (ch % 8))))
                return 1;
            s++;
            break;
        }
        case '\\':
            if (*c == '\0' || *s != *c)
                return 1;
            s++;
            c++;
            break;
        case '*':
            for (const char* t = s + std::strlen(s); t >= s; --t) {
                if (reference_match(c, t) == 0)
                    return 0;
            }
            return 1;
        default:
            if (*s != c[-1])
                return 1;
            s++;
            break;
        }
    }
}

// Every pattern of up to four elements from a small alphabet against every short subject:
// placement after stars, classes that contain '*' or ']', escapes of specials and malformed
// endings all meet here.
TEST(Wildcard, AgreesWithRecursiveMatcher)
{
    const std::string pattern_alphabet = "ab*?[]-\\";
    const std::string subject_alphabet = "ab-";
    auto all_strings = [](const std::string& alphabet, size_t max_length) {
        std::vector<std::string> out{""};
        for (size_t begin = 0; out[begin].size() < max_length; ++begin) {
            for (char ch : alphabet)
                out.push_back(out[begin] + ch);
            if (begin + 1 == out.size())
                break;
        }
        return out;
    };
    const std::vector<std::string> subjects = all_strings(subject_alphabet, 4);
    for (const std::string& p : all_strings(pattern_alphabet, 4)) {
        bool has_star = p.find('*') != std::string::npos;
        for (const std::string& s : subjects) {
            int want = reference_match(p.c_str(), s.c_str());
            int got = glob_match(p.c_str(), s.c_str());
            // Without a star the walk is the same, down to the -1 of a pattern that ran out.
            if (has_star ? (got == 0) != (want == 0) : got != want) {
                ADD_FAILURE() << "'" << p << "' on '" << s << "': " << got << ", want " << want;
                return;
            }
        }
    }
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
