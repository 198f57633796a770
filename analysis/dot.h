// The dependency graph as a Graphviz DOT picture: every target reached from the requested
// ones is a node, every dependency an edge from it to the target that needs it, labelled
// with the rule whose actions build the target from it, and every header a source includes
// a dashed edge.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct Target;

/// The targets of the picture: every target reached from the `count` targets named in
/// `names` through dependencies and the headers drawn, each once, depth first in the order
/// of the dependencies.
std::vector<Target*> graph_targets(int count, const char* const* names);
/// Writes the graph of the `count` targets named in `names`, which the analysis has judged,
/// to `out`.
void dot_print(std::FILE* out, int count, const char* const* names);

/// `text` as a DOT string: quoted, with quotes and backslashes escaped.
std::string dot_quote(const char* text);
