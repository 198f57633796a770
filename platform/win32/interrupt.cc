// Console control events as requests to end the run, through a console control handler
// that the system calls on a thread of its own. Ctrl-C and Ctrl-Break are answered and the
// program goes on to clean up. After the closing of the console, log-off or shut-down the
// system ends the program as soon as the handler returns (or after a few seconds): the
// handler therefore never returns from those, so that the main thread has that time to
// reap the commands (which get the event too) and remove their targets; its exit ends
// the handler's thread with the process.
#include "platform/platform.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<InterruptFn> installed{nullptr};

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (InterruptFn fn = installed.load())
            fn();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (InterruptFn fn = installed.load())
            fn();
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void platform_interrupt_install(InterruptFn handler)
{
    installed = handler;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void platform_interrupt_print(const char* message)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD size = static_cast<DWORD>(std::strlen(message));
    DWORD written = 0;
    WriteFile(out, message, size, &written, nullptr);
}

// Console events come on a thread of the system's own, whatever threads the program has.
void platform_helper_thread_start() {}
