// The process environment, straight from the C library's environ array.
#include "platform/platform.h"

extern char** environ;

const char* const* platform_environment()
{
    static const char* const empty[] = {nullptr};
    return environ ? environ : empty;
}
