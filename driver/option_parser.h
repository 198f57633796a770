// Single-letter command-line options in the classic style: an option string names the
// accepted letters, a letter followed by ':' takes a value, switches combine in one argument.
// Every occurrence is kept, in command-line order, so repeatable options read back one by one.
#pragma once

#include <vector>

/// The table holds this many occurrences; one more is an error, never an overflow.
constexpr int OPTION_MAX = 256;

struct Option {
    char flag;          // the option letter; 0 in an empty entry
    const char* value;  // points into the argument vector; "true" for a switch
};

/// Fills `table` (OPTION_MAX entries) from `argv` (without the program path) as described by
/// `letters`. Returns the index of the first operand, or -1 after printing why it failed.
int parse_options(int argc, const char* const* argv, const char* letters, Option* table);

/// Takes the words that are exactly one of the long options `names` ("--name", a nullptr
/// ends the array) out of `argv`, setting `seen[i]` for `names[i]`. Long options may stand
/// anywhere before a "--" word, also after the targets; a word that a value-taking letter of
/// `letters` takes as its value stays a value. The other words keep their order in `rest`.
void take_long_options(int argc, const char* const* argv, const char* letters,
                       const char* const* names, bool* seen, std::vector<const char*>* rest);

/// The value of the `n`-th occurrence (from 0) of `flag`, or nullptr when there are fewer.
const char* option_value(const Option* table, char flag, int n);

/// An option's number the way atoi reads it (leading blanks, an optional sign, the leading
/// digits; none gives 0), except that values beyond int saturate instead of overflowing.
int option_number(const char* text);
