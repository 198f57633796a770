// The module table. The texts themselves are generated at build time from rulebase/*.kiv
// by cmake/embed.cmake; a module whose file does not exist is an empty text.
#include "rulebase/rulebase.h"

#include <cstring>

extern const char* const rulebase_text_kivbase[];
extern const char* const rulebase_text_autodetect[];
extern const char* const rulebase_text_beos[];
extern const char* const rulebase_text_borland[];
extern const char* const rulebase_text_compile[];
extern const char* const rulebase_text_install[];
extern const char* const rulebase_text_mingw[];
extern const char* const rulebase_text_package[];
extern const char* const rulebase_text_unix[];
extern const char* const rulebase_text_visualc[];
extern const char* const rulebase_text_vms[];
extern const char* const rulebase_text_watcom[];
extern const char* const rulebase_text_yacc[];

const char* const* const kivbase_lines = rulebase_text_kivbase;

const BuiltinModule builtin_modules[] = {
    {"autodetect", rulebase_text_autodetect},
    {"beos", rulebase_text_beos},
    {"borland", rulebase_text_borland},
    {"compile", rulebase_text_compile},
    {"install", rulebase_text_install},
    {"mingw", rulebase_text_mingw},
    {"package", rulebase_text_package},
    {"unix", rulebase_text_unix},
    {"visualc", rulebase_text_visualc},
    {"vms", rulebase_text_vms},
    {"watcom", rulebase_text_watcom},
    {"yacc", rulebase_text_yacc},
    {nullptr, nullptr},
};

const char* const* find_builtin_module(const char* name)
{
    for (const BuiltinModule* m = builtin_modules; m->name; ++m)
        if (std::strcmp(m->name, name) == 0)
            return m->lines;
    return nullptr;
}
