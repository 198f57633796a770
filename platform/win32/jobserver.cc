// make's jobserver on Windows would be a named semaphore; orvy does not take it there, and
// runs under make with its own job limit.
#include "platform/platform.h"

bool platform_jobserver_connect(const char*, std::string* error)
{
    error->clear();
    return false;
}

bool platform_jobserver_take(char*) { return false; }

void platform_jobserver_give(char) {}
