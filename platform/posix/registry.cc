// POSIX has no registry: every read answers "not there".
#include "platform/platform.h"

bool platform_registry_read(RegistryRoot, const char* const*, int, const char*, std::string*)
{
    return false;
}
