// Child processes on Windows: CreateProcessA through cmd.exe, .bat script files, and
// WaitForMultipleObjects over the handles still running, so waiting never polls.
#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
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

// Waits without a time limit until one of `handles` is signalled and gives its index; an
// index in the abandoned range counts as the plain one.
bool wait_for_any(const HANDLE* handles, int count, DWORD* index, std::string* error)
{
    DWORD n = static_cast<DWORD>(count);
    DWORD r = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
    if (r < WAIT_OBJECT_0 + n) {
        *index = r - WAIT_OBJECT_0;
    } else if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + n) {
        *index = r - WAIT_ABANDONED_0;
    } else {
        *error = error_text(GetLastError());
        return false;
    }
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

namespace {

// The command line is the arguments joined by single blanks, as they are. No application
// name: the system takes the first word of the line and searches for it along PATH.
bool create_process(const char* const* argv, int argc, STARTUPINFOA* si, ProcessHandle* child,
                    std::string* error)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        line += argv[i];
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, si,
                        &pi)) {
        *error = error_text(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    *child = reinterpret_cast<ProcessHandle>(pi.hProcess);
    return true;
}

}  // namespace

bool platform_spawn(const char* const* argv, int argc, ProcessHandle* child, std::string* error)
{
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    // Inheriting handles passes our standard streams to the child.
    return create_process(argv, argc, &si, child, error);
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
    DWORD index;
    if (!wait_for_any(handles, count, &index, error))
        return WaitOutcome::failed;
    if (!reap(handles[index], status, error))
        return WaitOutcome::failed;
    *child = running[index];
    return WaitOutcome::ended;
}

// ---- Captured output -----------------------------------------------------------------
// Anonymous pipes cannot be read overlapped, so each child writes into a named pipe of its
// own whose reading end is read overlapped. A wait then covers, per child, the event of its
// pending read while the pipe is open and its process handle after that: never more
// handles than children, within what WaitForMultipleObjects takes.

namespace {

struct Reader {
    HANDLE pipe;
    HANDLE event;
    OVERLAPPED overlapped;
    bool pending;  // a read is under way into buffer
    char buffer[65536];
};

Reader* reader_of(PipeHandle h) { return reinterpret_cast<Reader*>(h); }

void close_reader(CapturedChild& c)
{
    Reader* r = reader_of(c.output);
    // A read still pending must end before its buffer goes.
    if (r->pending && CancelIo(r->pipe)) {
        DWORD n;
        GetOverlappedResult(r->pipe, &r->overlapped, &n, TRUE);
    }
    CloseHandle(r->pipe);
    CloseHandle(r->event);
    delete r;
    c.output = kNoPipe;
}

// Takes what a finished read brought; false at the pipe's end (or any failure of it).
bool finish_read(CapturedChild& c)
{
    Reader* r = reader_of(c.output);
    DWORD n = 0;
    bool ok = GetOverlappedResult(r->pipe, &r->overlapped, &n, FALSE);
    r->pending = false;
    if (ok)
        c.text->append(r->buffer, n);
    return ok;
}

// Starts reads until one is left pending; a read that completes at once is taken and the
// next one started. False at the pipe's end.
bool start_read(CapturedChild& c)
{
    Reader* r = reader_of(c.output);
    while (!r->pending) {
        std::memset(&r->overlapped, 0, sizeof r->overlapped);
        r->overlapped.hEvent = r->event;
        if (ReadFile(r->pipe, r->buffer, sizeof r->buffer, nullptr, &r->overlapped)) {
            r->pending = true;
            if (!finish_read(c))
                return false;
            continue;
        }
        if (GetLastError() != ERROR_IO_PENDING)
            return false;
        r->pending = true;
    }
    return true;
}

}  // namespace

bool platform_spawn_captured(const char* const* argv, int argc, ProcessHandle* child,
                             PipeHandle* output, std::string* error)
{
    static unsigned serial = 0;
    char name[96];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\orvy-%lu-%u",
                  static_cast<unsigned long>(GetCurrentProcessId()), serial++);
    HANDLE server = CreateNamedPipeA(
        name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        *error = error_text(GetLastError());
        return false;
    }
    // Only this child's end is inheritable, and only until the child has it: another
    // child holding it would keep the pipe from ending with this one.
    SECURITY_ATTRIBUTES sa;
    std::memset(&sa, 0, sizeof sa);
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE client =
        CreateFileA(name, GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        *error = error_text(GetLastError());
        CloseHandle(server);
        return false;
    }
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        *error = error_text(GetLastError());
        CloseHandle(client);
        CloseHandle(server);
        return false;
    }

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = client;
    si.hStdError = client;
    bool started = create_process(argv, argc, &si, child, error);
    CloseHandle(client);
    if (!started) {
        CloseHandle(event);
        CloseHandle(server);
        return false;
    }
    Reader* r = new Reader;
    r->pipe = server;
    r->event = event;
    r->pending = false;
    *output = reinterpret_cast<PipeHandle>(r);
    return true;
}

WaitOutcome platform_wait_captured(CapturedChild* children, int count, bool, ProcessHandle* child,
                                   int* status, std::string* error)
{
    if (count < 1 || count > MAXIMUM_WAIT_OBJECTS) {
        *error = error_text(ERROR_WAIT_NO_CHILDREN);
        return WaitOutcome::failed;
    }
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (;;) {
        for (int i = 0; i < count; ++i) {
            CapturedChild& c = children[i];
            if (c.output != kNoPipe && !start_read(c))
                close_reader(c);
            handles[i] = c.output != kNoPipe ? reader_of(c.output)->event
                                             : reinterpret_cast<HANDLE>(c.process);
        }
        DWORD index;
        if (!wait_for_any(handles, count, &index, error))
            return WaitOutcome::failed;
        CapturedChild& c = children[index];
        if (c.output != kNoPipe) {
            if (!finish_read(c))
                close_reader(c);
            continue;
        }
        if (!reap(reinterpret_cast<HANDLE>(c.process), status, error))
            return WaitOutcome::failed;
        *child = c.process;
        return WaitOutcome::ended;
    }
}

void platform_write_output(const char* data, size_t size)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    while (size > 0) {
        DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0)
            return;
        data += written;
        size -= written;
    }
}
