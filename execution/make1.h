// The update scheduler: brings the judged targets up to date in dependency order, running
// their commands through process execution with bounded parallelism. Its counters are
// module-wide in make1.cc.
#pragma once

struct Target;

/// The number of targets the analysis found to update: the total of the progress percentage.
void make1_set_update_count(int count);
/// The number of targets, internal ones too, whose fate has them built or failed; with none
/// the walk below the requested targets is left out where no trace would show it.
void make1_set_acted_on(int count);
/// Updates `t` and everything below it; 0 when every target built here succeeded.
int make1(Target* t);
