// SIGINT, SIGTERM, SIGHUP and SIGPIPE as requests to end the run. SIGPIPE comes when our
// output is closed under us (orvy | head, a pager quit early): by default it would kill the
// program at its next line and leave the running targets half-written. The handler stays
// installed, so a second signal cannot kill the program half-way through removing what it
// was building (every later line to the closed output raises SIGPIPE again, and the write
// fails instead); SIGQUIT and SIGKILL still end it at once. A handled signal is reset to its
// default in a child at exec, so commands still die of a closed pipe as they expect. No
// SA_RESTART, so a blocked waitpid (or read) returns EINTR and the caller notices.
#include "platform/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

volatile InterruptFn installed = nullptr;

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
    // A signal ignored from the start stays ignored, as in a shell: nohup (SIGHUP) and a
    // background job of a script (SIGINT) mean the run is not to be stopped by it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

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

// A signal goes to any thread that does not block it; the main thread must get it, since
// it is the one whose waits it has to cut short.
void platform_helper_thread_start()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}
