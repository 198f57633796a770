// The option parser. Values are not copied: they point into the argument vector, which
// lives as long as the process.
#include "driver/option_parser.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where `c` stands in `letters`, or nullptr. ':' marks value-taking letters and is never an
// option itself, so "-a:" is refused rather than read as an option named ':'.
const char* find_letter(const char* letters, char c)
{
    if (c == ':')
        return nullptr;
    return std::strchr(letters, c);
}

}  // namespace

int parse_options(int argc, const char* const* argv, const char* letters, Option* table)
{
    for (int i = 0; i < OPTION_MAX; i++)
        table[i] = Option{0, nullptr};
    int used = 0;

    int i = 0;
    for (; i < argc; i++) {
        const char* arg = argv[i];
        // A lone dash, "--", "-5" or any word ends the options: the rest are operands.
        if (arg[0] != '-' || !is_letter(arg[1]))
            return i;
        for (const char* p = arg + 1; *p; p++) {
            const char* letter_at = find_letter(letters, *p);
            if (!letter_at) {
                std::printf("Invalid option: -%c\n", *p);
                return -1;
            }
            if (used == OPTION_MAX) {
                std::printf("too many options (%d max)\n", OPTION_MAX);
                return -1;
            }
            Option& entry = table[used++];
            entry.flag = *p;
            if (letter_at[1] != ':') {
                entry.value = "true";
                continue;
            }
            // A value-taking letter ends its argument: the rest of it, or the next argument,
            // is the value.
            if (p[1]) {
                entry.value = p + 1;
            } else if (i + 1 < argc) {
                entry.value = argv[++i];
            } else {
                std::printf("option: -%c needs argument\n", *p);
                return -1;
            }
            break;
        }
    }
    return i;
}

void take_long_options(int argc, const char* const* argv, const char* letters,
                       const char* const* names, bool* seen, std::vector<const char*>* rest)
{
    rest->clear();
    int i = 0;
    for (; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        bool taken = false;
        for (int n = 0; names[n] && !taken; n++) {
            if (std::strcmp(arg, names[n]) == 0)
                taken = seen[n] = true;
        }
        if (taken)
            continue;
        rest->push_back(arg);
        // A value-taking letter at the end of its word takes the next word, whatever it is.
        if (arg[0] == '-' && is_letter(arg[1])) {
            for (const char* p = arg + 1; *p; p++) {
                const char* letter_at = find_letter(letters, *p);
                if (!letter_at || letter_at[1] != ':')
                    continue;
                if (!p[1] && i + 1 < argc)
                    rest->push_back(argv[++i]);
                break;
            }
        }
    }
    for (; i < argc; i++)
        rest->push_back(argv[i]);
}

const char* option_value(const Option* table, char flag, int n)
{
    for (int i = 0; i < OPTION_MAX && table[i].flag; i++) {
        if (table[i].flag != flag)
            continue;
        if (n-- == 0)
            return table[i].value;
    }
    return nullptr;
}

int option_number(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;  // saturate; stays far from overflow
    }
    if (negative)
        return static_cast<int>(-n < INT_MIN ? INT_MIN : -n);
    return static_cast<int>(n > INT_MAX ? INT_MAX : n);
}
