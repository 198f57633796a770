// The language's one global namespace of variables, each holding a List. The table
// ("variables") is owned by variable.cc; a variable exists once it has been assigned.
#pragma once

#include "core/list.h"

/// Assignment modes, shared by variables, target settings and the language.
enum AssignMode { ASSIGN_REPLACE = 0, ASSIGN_APPEND = 1, ASSIGN_DEFAULT = 2 };

/// The variable's value itself (not a copy), or the empty List when it was never assigned.
List* variable_get(const char* name);
/// Assigns `value` (ownership passes to the variable) in `mode`.
void variable_set(const char* name, List* value, int mode);
/// Stores `value` and hands the previous value back to the caller.
List* variable_swap(const char* name, List* value);
/// A variable's record. Records never move, so one looked up once can have its value
/// swapped again and again without another lookup.
struct Variable;
/// The record of `name`, created empty when absent, as variable_swap creates it.
Variable* variable_record(const char* name);
/// variable_swap on a record from variable_record.
List* variable_record_swap(Variable* v, List* value);
/// Imports a nullptr-terminated array of "name=value" strings, splitting each value.
void import_environment(const char* const* array);
/// Calls `visit` with every variable's name and value, in the order they were created, and
/// whether the rules used it while a record of the reading was made (core/recording.h).
void variables_walk(void (*visit)(const char* name, List* value, bool used, void* closure),
                    void* closure);
/// Releases the table at the end of the run.
void variables_done();
