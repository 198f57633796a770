// The module table. The base text and the module texts are filled in with the rule base;
// until then each is an empty text.
#include "rulebase/rulebase.h"

#include <cstring>

namespace {
const char* const empty_text[] = {nullptr};
}  // namespace

const char* const* const kivbase_lines = empty_text;

const BuiltinModule builtin_modules[] = {
    {"autodetect", empty_text}, {"beos", empty_text},    {"borland", empty_text},
    {"compile", empty_text},    {"install", empty_text}, {"mingw", empty_text},
    {"package", empty_text},    {"unix", empty_text},    {"visualc", empty_text},
    {"vms", empty_text},        {"watcom", empty_text},  {"yacc", empty_text},
    {nullptr, nullptr},
};

const char* const* find_builtin_module(const char* name)
{
    for (const BuiltinModule* m = builtin_modules; m->name; ++m)
        if (std::strcmp(m->name, name) == 0)
            return m->lines;
    return nullptr;
}
