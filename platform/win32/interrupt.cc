// Ctrl-C as the console interrupt, through a console control handler. The system calls it
// on a thread of its own; it answers the first Ctrl-C and leaves any later one to the
// default handler, which ends the program.
#include "platform/platform.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<InterruptFn> installed{nullptr};
std::atomic<bool> fired{false};

BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT || fired.exchange(true))
        return FALSE;
    if (InterruptFn fn = installed.load())
        fn();
    return TRUE;
}

}  // namespace

void platform_interrupt_install(InterruptFn handler)
{
    installed = handler;
    fired = false;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The handlers registered before ours stay in the system's list; taking ours off puts
// them back in charge.
void platform_interrupt_restore() { SetConsoleCtrlHandler(on_console_event, FALSE); }

void platform_interrupt_print(const char* message)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD size = static_cast<DWORD>(std::strlen(message));
    DWORD written = 0;
    WriteFile(out, message, size, &written, nullptr);
}
