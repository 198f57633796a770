// The lock of a tree on Windows: LockFileEx on a lock file. The system drops the lock when
// the handle closes, also when the process ends in any way. The locked byte lies far past
// the end of the file, because a Windows lock also bars reading its range and waiters read
// the holder's process id from the start of the file. The handle is not inheritable.
#include "platform/platform.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kLockOffsetHigh = 0x100;  // the byte at 2^40

// The code alone: the system's texts are translated and carry line ends, and this error is
// rare (a log in a directory that does not exist).
std::string last_error_text() { return "error " + std::to_string(GetLastError()); }

bool try_lock(HANDLE h)
{
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// A blocking LockFileEx cannot be cut short when a console event asks the run to end (the
// handler runs on a thread of its own and only counts it), so the wait tries again every
// tenth of a second and lets `poll` end the run in between.
bool wait_lock(HANDLE h, LockPollFn poll)
{
    for (;;) {
        if (try_lock(h))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            return false;
        poll();
        Sleep(100);
    }
}

// The file's text, "pid generation", as the last holder wrote it; "" when there is none.
std::string read_text(HANDLE h)
{
    char text[64];
    DWORD n = 0;
    OVERLAPPED at{};
    if (!ReadFile(h, text, sizeof text, &n, &at) || n == 0)
        return std::string();
    return std::string(text, n);
}

int read_holder(HANDLE h) { return std::atoi(read_text(h).c_str()); }

}  // namespace

bool platform_lock(const char* path, LockWaitFn waiting, LockPollFn poll, LockHandle* handle,
                   uint64_t* generation, std::string* error)
{
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = last_error_text();
        return false;
    }
    if (!try_lock(h)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION ||
            (waiting(read_holder(h)), !wait_lock(h, poll))) {
            *error = last_error_text();
            CloseHandle(h);
            return false;
        }
    }
    // Only the holder writes, so a waiter reads either nothing or a whole number.
    const std::string before = read_text(h);
    *generation = lock_generation(before.data(), before.size()) + 1;
    std::string pid =
        std::to_string(GetCurrentProcessId()) + " " + std::to_string(*generation) + "\r\n";
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    *handle = reinterpret_cast<LockHandle>(h);
    return true;
}

void platform_unlock(LockHandle handle)
{
    if (handle && reinterpret_cast<HANDLE>(handle) != INVALID_HANDLE_VALUE)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}
