// The explanation of --explain: one line per rebuilt target, saying in plain words the
// first reason the analysis found (Target::reason), such as
// "lapi.o: lobject.h is newer (via lapi.c)".
#pragma once

#include "core/target.h"

/// Prints why `t` is rebuilt, once its fate and those of its dependencies are decided;
/// `parent` is the target it was analysed for (named by a rebuilt temporary's reason).
void explain_target(const Target* t, const Target* parent);
