// Looking up the built-in modules. The texts and the module table are generated at build
// time from rulebase/*.kiv by cmake/embed.cmake, which holds the list of modules; a module
// whose file does not exist is an empty text.
#include "rulebase/rulebase.h"

#include <cstring>

const char* const* find_builtin_module(const char* name)
{
    for (const BuiltinModule* m = builtin_modules; m->name; ++m)
        if (std::strcmp(m->name, name) == 0)
            return m->lines;
    return nullptr;
}
