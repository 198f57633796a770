// The rule texts compiled into the program: the base text and the built-in modules, each
// an array of lines (every line ends in a newline) closed by nullptr.
#pragma once

/// The base text read for the name "+".
extern const char* const* const kivbase_lines;

struct BuiltinModule {
    const char* name;          // "autodetect", "beos", ... "yacc"
    const char* const* lines;  // the module's text
};

/// The twelve built-in modules, in table order, closed by an entry with a nullptr name
/// (generated with the texts by cmake/embed.cmake).
extern const BuiltinModule builtin_modules[];

/// The lines of the module `name` (exact, case-sensitive), or nullptr.
const char* const* find_builtin_module(const char* name);
