// The build entry: outdatedness analysis of the requested targets, then their update.
#pragma once

#include <cstdint>

#include "core/target.h"

/// Tallies of one analysis; all zero when analyse_targets starts.
struct AnalysisCounts {
    int32_t temps;      // fate temp
    int32_t updating;   // targets with actions that will be rebuilt
    int32_t cant_find;  // fate nofind
    int32_t cant_make;  // targets with actions whose fate is nomake
    int32_t found;      // every target analysed, internal includes targets included
    int32_t acted_on;   // fate touched or worse, internal targets too: make1 builds or fails
};

/// Analyses the `count` targets named in `names` and updates them; `anyhow` (-a) makes every
/// target that is not NOUPDATE count as touched. Returns 0 when everything was found and
/// built, 1 otherwise.
int analyse_targets(int count, const char* const* names, int anyhow);
/// Judges the `count` targets named in `names` as a build would, for the exports that read
/// the graph: the header cache is read but not written, no summary is printed and nothing is
/// updated.
void analyse_graph(int count, const char* const* names);
/// Judges `t` and everything below it not judged yet; `parent` is the target on whose behalf
/// it is analysed (nullptr for a requested one). Walks with its own stack, not the native one.
void analyse_target(Target* t, Target* parent, int depth, AnalysisCounts* counts, int anyhow);
/// The same nodes, newest target first; equal times end up in reverse order.
TargetList* sort_newest_first(TargetList* list);
/// The printed name of a fate ("init" ... "nomake").
const char* fate_name(Fate fate);
