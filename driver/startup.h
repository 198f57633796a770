// The start-up sequence: options, variables, built-in rules, rule files, the build, the
// teardown, the timing line and the exit status.
#pragma once

#include <string>

/// The letters of the single-letter options, as parse_options reads them; a letter followed
/// by ':' takes a value.
inline constexpr char kOptionLetters[] = "d:j:f:gs:t:acno:qvp";

/// The long options. A new one gets a value here and a row, with its line of the usage, in
/// the table of startup.cc.
enum LongOption {
    LONG_COMPDB,
    LONG_EXPLAIN,
    LONG_GRAPH,
    LONG_HELP,
    LONG_VERSION,
    LONG_OPTION_COUNT
};

/// The long options' words ("--name") in LongOption order, closed by nullptr, as
/// take_long_options reads them.
const char* const* long_option_names();

/// Runs the whole program; returns the exit status.
int orvy_main(int argc, char** argv);

/// Applies the `count` -d values in order to the debug levels, printing a message for each
/// bad level or letter.
void set_debug_levels(const char* const* values, int count);

/// The job count a -j value asks for, clamped to 99; 0 for anything but a positive decimal
/// number ("abc", "0", "-3", "4x").
int job_count(const char* text);

/// The "...finished in" line for a run of `seconds`; empty for runs of 10 seconds or less.
std::string elapsed_text(long long seconds);
