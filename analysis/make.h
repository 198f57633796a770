// The build entry: outdatedness analysis of the requested targets, then their update.
#pragma once

/// Analyses the `count` targets named in `names` and updates them; `anyhow` (-a) makes every
/// target that is not NOUPDATE count as touched. Returns 0 when everything was found and
/// built, 1 otherwise.
int analyse_targets(int count, const char* const* names, int anyhow);
