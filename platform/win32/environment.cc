// The process environment from the C runtime's _environ (the narrow, ANSI form).
#include "platform/platform.h"

#include <stdlib.h>

const char* const* platform_environment()
{
    static const char* const empty[] = {nullptr};
    return _environ ? _environ : empty;
}
