// Termination requests. The handler may run on a signal handler or on a system thread, so
// it touches only a lock-free counter and writes its line past the C library's buffers.
#include "core/interrupt.h"

#include <atomic>

#include "core/options.h"
#include "platform/platform.h"

namespace {

std::atomic<int> requests{0};

void on_request()
{
    // One line however often the user presses Ctrl-C while the running commands end.
    if (requests.fetch_add(1) == 0)
        platform_interrupt_print("...interrupted\n");
}

}  // namespace

void interrupt_install() { platform_interrupt_install(on_request); }

int interrupt_count() { return requests.load(); }

void interrupt_poll()
{
    if (requests.load() != 0)
        exit_now(1);
}
