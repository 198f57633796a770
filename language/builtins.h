// The built-in rules: dependencies, target flags, Echo, Exit, Glob, Match and W32_GETREG,
// entered into the rule table once at start-up.
#pragma once

#include "core/list.h"

struct Rule;

/// Enters every built-in rule under each of its names.
void define_builtin_rules();

/// Whether `rule` is a built-in that still does only what it did at start-up: its body is
/// the built-in's own and no actions were given to it.
bool builtin_intact(Rule* rule);
/// Whether the body of `rule` is the built-in's of that name (actions or not).
bool builtin_body(const Rule* rule);

/// The paths of the entries of each directory whose own names match one of the patterns,
/// as Glob gives them.
List* glob_directories(List* directories, List* patterns);
/// The registry value named by a key path (optional root name, subkeys, value name), as a
/// pooled string, or nullptr.
const char* registry_value(List* names);
