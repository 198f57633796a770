// The heap's set-up on Windows: the system's heap is taken as it is.
#include "platform/platform.h"

void platform_prepare_heap() {}
