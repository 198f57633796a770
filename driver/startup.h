// The start-up sequence: options, variables, built-in rules, rule files, the build, the
// teardown, the timing line and the exit status.
#pragma once

/// Runs the whole program; returns the exit status.
int orvy_main(int argc, char** argv);
