// The run's global settings, filled once at start-up and only read afterwards, and the
// debug levels every module consults. Owned by options.cc; these are the only extern globals.
#pragma once

#include <cstdio>

struct RunOptions {
    int dry_run = 0;                   // non-zero: commands are announced, not run
    int max_jobs = 1;                  // commands run at the same time, 1 to 99
    int quit_on_failure = 0;           // stop taking up targets after the first failure
    int newest_first = 0;              // visit dependencies newest first
    unsigned char debug[16] = {0, 1};  // debug[n] is debug level n; level 1 is on by default
    FILE* command_file = nullptr;      // every command text is also written here (-o)
    int header_scanning = 1;           // 0: no source file is scanned for headers (-p)
    int explain = 0;                   // --explain, -de: say why each target is rebuilt
};

extern RunOptions run_options;

/// Whether debug level `n` (1 to 15) is on.
inline bool debug_on(int n) { return run_options.debug[n] != 0; }

/// Flushes the output streams and ends the process at once with `status`.
[[noreturn]] void exit_now(int status);
