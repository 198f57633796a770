// The dependency graph dump of debug level 10.
#pragma once

struct Target;

/// Prints the block of `t` and, below it, of everything it depends on not printed before.
void dump_target_graph(Target* t, int depth);
