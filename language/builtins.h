// The built-in rules: dependencies, target flags, Echo, Exit, Glob, Match and W32_GETREG,
// entered into the rule table once at start-up.
#pragma once

#include "core/list.h"

/// Enters every built-in rule under each of its names.
void define_builtin_rules();

/// The registry value named by a key path (optional root name, subkeys, value name), as a
/// pooled string, or nullptr.
const char* registry_value(List* names);
