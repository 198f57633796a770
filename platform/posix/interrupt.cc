// SIGINT as the console interrupt. SA_RESETHAND gives the handler one shot, as the
// interrupt is meant: a second Ctrl-C ends the program the default way. No SA_RESTART, so
// a blocked waitpid returns EINTR and the caller simply waits again.
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

volatile InterruptFn installed = nullptr;
struct sigaction saved;

void on_signal(int)
{
    int saved_errno = errno;
    if (InterruptFn fn = installed)
        fn();
    errno = saved_errno;
}

}  // namespace

void platform_interrupt_install(InterruptFn handler)
{
    installed = handler;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, &saved);
}

void platform_interrupt_restore() { sigaction(SIGINT, &saved, nullptr); }

void platform_interrupt_print(const char* message)
{
    size_t size = std::strlen(message);
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, message, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        message += n;
        size -= static_cast<size_t>(n);
    }
}
