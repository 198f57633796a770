// Child processes on Windows: CreateProcessA through cmd.exe, .bat script files, and
// WaitForMultipleObjects over the handles still running, so waiting never polls.
#include "platform/platform.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The system's text for `code`, without the line end FormatMessage puts after it.
std::string error_text(DWORD code)
{
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, sizeof buffer, nullptr);
    if (n == 0)
        return "error " + std::to_string(code);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Only the low eight bits of an exit code count, so that 256 reads as success.
int status_word(DWORD code) { return static_cast<int>(code & 255) * 256; }

bool reap(HANDLE h, int* status, std::string* error)
{
    DWORD code;
    if (!GetExitCodeProcess(h, &code)) {
        *error = error_text(GetLastError());
        return false;
    }
    CloseHandle(h);
    *status = status_word(code);
    return true;
}

HANDLE create_exclusive(const char* path)
{
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// An empty value counts as unset: it would put the script files in the current drive's
// root, or beside the build.
std::string platform_temp_directory()
{
    for (const char* name : {"TEMP", "TMP"})
        if (const char* dir = std::getenv(name); dir && *dir)
            return dir;
    return "\\temp";
}

const char* platform_script_suffix() { return ".bat"; }

int platform_process_id() { return static_cast<int>(GetCurrentProcessId()); }

int platform_command_argv(const char* text, const char** argv)
{
    argv[0] = "cmd.exe";
    argv[1] = "/Q/C";
    argv[2] = text;
    return 3;
}

int platform_script_argv(const char* path, const char** argv)
{
    argv[0] = "cmd.exe";
    argv[1] = "/Q/C";
    argv[2] = path;
    return 3;
}

bool platform_write_script(const char* path, const char* text)
{
    // CREATE_NEW refuses a name that exists, so a file or link planted in the shared TEMP
    // directory is never written through; DeleteFileA on a link removes the link itself.
    HANDLE h = create_exclusive(path);
    if (h == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        DeleteFileA(path);
        h = create_exclusive(path);
    }
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Text mode, as cmd.exe expects a batch file: every line ends in CR LF.
    std::string body;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            body += '\r';
        body += *p;
    }
    bool ok = true;
    const char* data = body.data();
    DWORD left = static_cast<DWORD>(body.size());
    while (ok && left > 0) {
        DWORD written = 0;
        ok = WriteFile(h, data, left, &written, nullptr) && written > 0;
        data += written;
        left -= written;
    }
    if (!CloseHandle(h))
        ok = false;
    return ok;
}

bool platform_spawn(const char* const* argv, int argc, ProcessHandle* child, std::string* error)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        line += argv[i];
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // No application name: the system takes the first word of the line and searches for it
    // along PATH. Inheriting handles passes our standard streams to the child.
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        *error = error_text(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    *child = reinterpret_cast<ProcessHandle>(pi.hProcess);
    return true;
}

WaitOutcome platform_wait_any(const ProcessHandle* running, int count, ProcessHandle* child,
                              int* status, std::string* error)
{
    if (count < 1 || count > MAXIMUM_WAIT_OBJECTS) {
        *error = error_text(ERROR_WAIT_NO_CHILDREN);
        return WaitOutcome::failed;
    }
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    // A child that has already ended is taken first, in the caller's order.
    for (int i = 0; i < count; ++i) {
        HANDLE h = reinterpret_cast<HANDLE>(running[i]);
        DWORD code;
        if (!GetExitCodeProcess(h, &code)) {
            *error = error_text(GetLastError());
            return WaitOutcome::failed;
        }
        if (code != STILL_ACTIVE) {
            CloseHandle(h);
            *child = running[i];
            *status = status_word(code);
            return WaitOutcome::ended;
        }
        handles[i] = h;
    }
    DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, INFINITE);
    DWORD index;
    if (r < WAIT_OBJECT_0 + static_cast<DWORD>(count)) {
        index = r - WAIT_OBJECT_0;
    } else if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + static_cast<DWORD>(count)) {
        index = r - WAIT_ABANDONED_0;
    } else {
        *error = error_text(GetLastError());
        return WaitOutcome::failed;
    }
    if (!reap(handles[index], status, error))
        return WaitOutcome::failed;
    *child = running[index];
    return WaitOutcome::ended;
}
