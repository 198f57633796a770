// Wildcard matching. The matcher recurses only at '*', once per star of the pattern, and
// keeps a class's 256-bit set in its own frame.
#include "language/wildcard.h"

#include <cstring>

namespace {

bool in_set(const unsigned char set[32], unsigned char c) { return set[c / 8] & (1u << (c % 8)); }

void add_to_set(unsigned char set[32], unsigned c)
{
    set[c / 8] |= static_cast<unsigned char>(1u << (c % 8));
}

}  // namespace

void char_class(const char* text, const char* text_end, unsigned char set[32])
{
    std::memset(set, 0, 32);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(text_end);
    bool negated = s < e && *s == '^';
    if (negated)
        s++;
    while (s < e) {
        if (s + 2 < e && s[1] == '-') {
            for (unsigned c = s[0]; c <= s[2]; c++)
                add_to_set(set, c);
            s += 3;
        } else {
            add_to_set(set, *s++);
        }
    }
    if (negated) {
        for (int i = 0; i < 32; i++)
            set[i] = static_cast<unsigned char>(~set[i]);
    }
    // The string's terminating NUL is never a member, so a class never matches at its end.
    set[0] &= 0xfe;
}

int glob_match(const char* pattern, const char* string)
{
    const char* c = pattern;
    const char* s = string;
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
            // The first character always belongs to the class, even a ']'.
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
            char_class(text, c, set);
            c++;
            if (!in_set(set, static_cast<unsigned char>(*s)))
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
        case '*': {
            if (*s == '\0')
                break;
            // Try the rest against ever longer suffixes of the string. Once the rest runs
            // out while a suffix still has characters, every longer suffix fails too.
            const char* here = s;
            s += std::strlen(s);
            while (s != here) {
                int r = *c ? glob_match(c, s) : (*s ? -1 : 0);
                if (r == 0)
                    return 0;
                if (r < 0)
                    return 1;
                --s;
            }
            break;
        }
        default:
            if (*s != c[-1])
                return 1;
            s++;
            break;
        }
    }
}
