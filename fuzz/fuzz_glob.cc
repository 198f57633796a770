// Fuzzes the wildcard matcher against a second, plainly correct matcher: the input up to its
// first NUL byte is the pattern, the rest the subject (the input itself when there is no NUL).
// The reference decides by dynamic programming over pattern element x subject position, so
// it is exact on every input and never slow; any disagreement in match or no match aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "language/wildcard.h"

namespace {

struct Element {
    bool star;
    unsigned char set[32];  // the characters one non-star element accepts
};

// Reads the pattern into elements; false when it holds a malformed element (an
// unterminated class, a final lone backslash), which no string can get past.
bool elements_of(const std::string& p, std::vector<Element>* out)
{
    for (size_t i = 0; i < p.size();) {
        Element e{};
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '*') {
            e.star = true;
            i++;
        } else if (c == '?') {
            std::memset(e.set, 0xff, sizeof e.set);
            e.set[0] &= 0xfe;
            i++;
        } else if (c == '[') {
            size_t close = p.find(']', i + 2);
            if (i + 1 >= p.size() || close == std::string::npos)
                return false;
            char_class(p.c_str() + i + 1, p.c_str() + close, e.set);
            i = close + 1;
        } else {
            if (c == '\\') {
                if (i + 1 >= p.size())
                    return false;
                c = static_cast<unsigned char>(p[++i]);
            }
            e.set[c / 8] |= static_cast<unsigned char>(1u << (c % 8));
            i++;
        }
        out->push_back(e);
    }
    return true;
}

bool reference_match(const std::string& pattern, const std::string& s)
{
    std::vector<Element> el;
    if (!elements_of(pattern, &el))
        return false;
    // done[j]: the elements read so far match the first j characters.
    std::vector<char> done(s.size() + 1, 0), next(s.size() + 1);
    done[0] = 1;
    for (const Element& e : el) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t j = 0; j <= s.size(); j++) {
            if (e.star)
                next[j] = done[j] || (j > 0 && next[j - 1]);
            else if (j > 0 && done[j - 1]) {
                unsigned char c = static_cast<unsigned char>(s[j - 1]);
                next[j] = (e.set[c / 8] >> (c % 8)) & 1;
            }
        }
        done.swap(next);
    }
    return done[s.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string pattern, subject;
    fuzz_split_at_nul(data, size, &pattern, &subject);
    // The matcher sees strings up to their NUL, so the reference does too.
    subject.resize(std::strlen(subject.c_str()));
    bool matched = glob_match(pattern.c_str(), subject.c_str()) == 0;
    if (matched != reference_match(pattern, subject))
        std::abort();
    return 0;
}
