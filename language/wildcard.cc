// Wildcard matching. The matcher never recurses and allocates nothing: a class's 256-bit set
// lives in its frame.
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
    // The classic greedy walk: each star first matches nothing, and when the pattern after
    // it fails, the most recent star takes one more character and the walk resumes behind
    // it. Every other element matches exactly one character, so the segment between two
    // stars is best placed at its leftmost fit, and earlier stars never need to be revisited:
    // the walk costs at most pattern length x string length. An element that is malformed
    // (an unterminated class, a lone final backslash) can never be passed, so it ends the
    // match at once.
    const char* c = pattern;
    const char* s = string;
    const char* star_c = nullptr;  // the pattern just after the most recent star
    const char* star_s = nullptr;  // where the string stood when that star was last resumed
    for (;;) {
        if (*c == '*') {
            while (*c == '*')
                c++;
            star_c = c;
            star_s = s;
            continue;
        }
        bool ok;
        const char* after;  // the pattern after this element
        switch (*c) {
        case '\0':
            if (*s == '\0')
                return 0;
            if (!star_c)
                return -1;
            ok = false;
            after = c;
            break;
        case '?':
            ok = *s != '\0';
            after = c + 1;
            break;
        case '[': {
            // The first character always belongs to the class, even a ']'.
            const char* text = c + 1;
            if (*text == '\0')
                return 1;
            const char* close = text + 1;
            while (*close != ']') {
                if (*close == '\0')
                    return 1;
                close++;
            }
            unsigned char set[32];
            char_class(text, close, set);
            ok = in_set(set, static_cast<unsigned char>(*s));
            after = close + 1;
            break;
        }
        case '\\':
            if (c[1] == '\0')
                return 1;
            ok = *s == c[1];
            after = c + 2;
            break;
        default:
            ok = *s != '\0' && *s == *c;
            after = c + 1;
            break;
        }
        if (ok) {
            c = after;
            s++;
            continue;
        }
        // Give the most recent star one more character, unless it already holds the rest.
        if (!star_c || *star_s == '\0')
            return 1;
        star_s++;
        c = star_c;
        s = star_s;
    }
}
