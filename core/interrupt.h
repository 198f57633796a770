// Termination requests: Ctrl-C, and every other signal or console event that asks the
// program to end, counted by a handler installed once at start-up and kept to the exit.
// The count is module-wide in interrupt.cc; the handler only counts and prints.
#pragma once

/// Installs the handler for the whole run; the first request prints "...interrupted".
void interrupt_install();
/// The number of requests so far; never reset.
int interrupt_count();
/// Ends the run with status 1 once a request came: for the phases before anything is
/// built (reading rules, the analysis), where stopping leaves nothing half-made.
void interrupt_poll();
