// Every service the program needs from the operating system, and the platform's
// personality (own variables, path rules, binding-key folding). CMake compiles exactly one
// of platform/posix/ and platform/win32/; nothing outside platform/ tests for the OS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/timestamp.h"

// ---- Personality ----------------------------------------------------------------------

/// The program's own variables, "name=value", nullptr-terminated: NT, OS, OSPLAT and
/// KIVVERSION on Windows; UNIX, OS, OSPLAT and KIVVERSION elsewhere.
const char* const* platform_variables();
/// The value of the OS variable ("NT", "LINUX", "MACOSX", ...), shown in the version banner.
const char* platform_os();

/// Whether `c` separates directories in names read by the program.
bool platform_is_dir_separator(char c);
/// The separator that path joins write.
char platform_dir_separator();
/// Whether names may begin with a drive prefix such as D: (and D:\ is a root).
bool platform_has_drives();
/// The separator of list-valued environment variables whose names end in PATH, Path, path.
char platform_path_list_separator();
/// Whether file names differ only in letter case name the same file (binding keys fold).
bool platform_folds_case();

// ---- Memory ---------------------------------------------------------------------------

/// Readies the heap for a run, once, before anything else (on POSIX, where the C library
/// allows: one heap for every thread, since the helper threads allocate little).
void platform_prepare_heap();

// ---- Environment ----------------------------------------------------------------------

/// The process environment as "name=value" strings, nullptr-terminated.
const char* const* platform_environment();

// ---- Files ----------------------------------------------------------------------------

/// Called for every entry of an enumerated directory: closure, entry name, last-write time
/// at the precision the file system keeps.
using DirEntryFn = void (*)(void* closure, const char* name, TimeStamp time);

/// Enumerates `directory` (never empty; "." for the current one), every entry including
/// "." and "..", in the order the file system gives. Returns false when it cannot be read.
bool platform_scan_directory(const char* directory, DirEntryFn entry, void* closure);
/// 0 and the last-write time at the precision the file system keeps, or -1 when the path
/// is unknown.
int platform_stat_time(const char* path, TimeStamp* time);

/// The current directory as an absolute path, or "" when the system cannot tell it (it was
/// removed, or a parent is unreadable).
std::string platform_current_directory();
/// The absolute path of the running program's own file, or "" when the system cannot tell.
std::string platform_executable_path();
/// Whether the open file `f` can only have been written by this user (POSIX: owned by the
/// effective user and not writable by others; Windows: owned by the user, or by the
/// Administrators group the user is a member of), so that what it says may decide commands.
bool platform_file_is_private(std::FILE* f);
/// A whole file mapped read-only by platform_map_file.
struct FileMapping {
    const char* data = nullptr;  // the file's first byte; nullptr when nothing is mapped
    size_t size = 0;
};
/// Maps all of the open file `f` read-only, from its first byte whatever the stream has
/// read, so that a reader parses the bytes where they lie instead of copying them into
/// fresh memory. The mapping outlives `f` and stays until platform_unmap_file; the file
/// must meanwhile be left as it is or only appended to (what is appended is not seen).
/// On Windows a mapped file cannot be replaced or removed: unmap it first. False, and
/// nothing mapped, for an empty file, one that is not a regular file, or when the system
/// refuses; the file is then read instead.
bool platform_map_file(std::FILE* f, FileMapping* mapping);
/// Releases a mapping made by platform_map_file (none: nothing happens) and empties it.
void platform_unmap_file(FileMapping* mapping);
/// Creates `path` for binary writing, failing (nullptr) when it already exists, so that
/// two writers never share one temporary file.
std::FILE* platform_create_new_file(const char* path);
/// Renames `from` to `to`, replacing an existing `to` in one step where the system allows.
/// False when the rename failed; both files are then as they were.
bool platform_replace_file(const char* from, const char* to);
/// Points standard output at standard error and returns a stream on the standard output the
/// program was given, for a run whose standard output carries data (an export another
/// program reads) while everything the run prints goes to standard error. Null when the
/// streams cannot be rearranged; standard output is then as it was.
std::FILE* platform_divert_stdout();

// ---- Registry -------------------------------------------------------------------------

enum RegistryRoot { REGISTRY_LOCAL_MACHINE, REGISTRY_CURRENT_USER, REGISTRY_CLASSES_ROOT };

/// Reads the string value `value_name` of the key made of `subkeys` (in order) below
/// `root`. False when a key or the value is missing, not a string type, or empty; the
/// POSIX build has no registry and always answers false.
bool platform_registry_read(RegistryRoot root, const char* const* subkeys, int subkey_count,
                            const char* value_name, std::string* value);

// ---- Processes, script files and the console interrupt --------------------------------

/// A running child: the process handle on Windows, the process id on POSIX; 0 is none.
using ProcessHandle = intptr_t;

/// The directory for script files: TEMP, else TMP, else "\temp" on Windows; TMPDIR, else
/// /tmp on POSIX. Read from the environment at each call.
std::string platform_temp_directory();
/// The suffix of script files: ".bat" for cmd.exe, ".sh" for /bin/sh.
const char* platform_script_suffix();
/// This program's process id.
int platform_process_id();

/// Fills `argv` (room for 3) with the interpreter's arguments that run the one-line
/// command `text` ("cmd.exe" "/Q/C" text, or "/bin/sh" "-ec" text); returns their number.
/// The POSIX shell stops at the first failing line, so that a failure anywhere in an action
/// fails it; cmd.exe keeps batch behaviour, where the last command's status counts.
int platform_command_argv(const char* text, const char** argv);
/// The same for a script file (room for 3): "cmd.exe" "/Q/C" path, or "/bin/sh" "-e" path.
int platform_script_argv(const char* path, const char** argv);
/// Writes `text` as the new script file `path`, never through a file or link planted
/// there: an existing name is removed (a link, not its target) and created exclusively
/// again, owner-only on POSIX. False when the file could not be made or written.
bool platform_write_script(const char* path, const char* text);

/// Starts argv[0] (searched for along PATH) without waiting; the child inherits the
/// environment and the console. Windows joins the arguments with single blanks, adding no
/// quotes; POSIX passes them as they are. False and the system's text for the error when
/// it cannot be started.
bool platform_spawn(const char* const* argv, int argc, ProcessHandle* child, std::string* error);

enum class WaitOutcome {
    ended,        // a child ended: *child and *status are set, its handle released
    interrupted,  // the wait was cut short by a signal; wait again
    failed,       // *error holds the system's text
    token,        // make's jobserver may have a token free (platform_wait_captured only)
};
/// Blocks until one child ends. `running` lists the handles of the children started and
/// not yet reaped, `count` of them (Windows waits on exactly these; POSIX waits for any
/// child of the process). The status word is 0 when the child exited with a code whose low
/// eight bits are 0, non-zero otherwise (also for a child killed by a signal).
WaitOutcome platform_wait_any(const ProcessHandle* running, int count, ProcessHandle* child,
                              int* status, std::string* error);

/// Called on every request to end the program (Ctrl-C, and the other signals or console
/// events below), on a signal handler or a system thread: it may only touch lock-free
/// atomics and call platform_interrupt_print.
using InterruptFn = void (*)();
/// Installs `handler` for every request to end the program that the system lets a
/// program handle: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break, the closing of
/// the console, log-off and shut-down on Windows. It stays in place for every later request,
/// so that the run can always finish cleaning up.
void platform_interrupt_install(InterruptFn handler);
/// Writes `message` to standard output without the C library's buffers, as an interrupt
/// handler may.
void platform_interrupt_print(const char* message);

// ---- Locks ----------------------------------------------------------------------------

/// An open, locked lock file: the descriptor on POSIX, the handle on Windows.
using LockHandle = intptr_t;
/// Called once, before waiting, when another process holds the lock: that process's id,
/// or 0 when it has not written it yet.
using LockWaitFn = void (*)(int holder);
/// Called every tenth of a second while the lock is waited for, so that a request to end
/// the run (which the signal handler only counts) can end it.
using LockPollFn = void (*)();
/// Opens or creates `path` and takes its exclusive lock, waiting while another process
/// holds it (`waiting` is told first), then writes this process's id into the file and
/// after it the number of times the lock has been taken, this time included: one more than
/// the number the file held (lock_generation), in `generation`. The lock lasts until
/// platform_unlock or the end of the process, however it ends; children do not inherit it.
/// False and the system's text when the file cannot be opened or locked.
bool platform_lock(const char* path, LockWaitFn waiting, LockPollFn poll, LockHandle* handle,
                   uint64_t* generation, std::string* error);
/// The number of times the lock file's text says its lock was taken: the second number of
/// "pid generation", 0 for a text without one (an older program's, or one being written).
inline uint64_t lock_generation(const char* text, size_t size)
{
    size_t i = 0;
    while (i < size && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == 0 || i == size || text[i] != ' ')
        return 0;
    uint64_t n = 0;
    for (++i; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    return i < size && (text[i] == '\n' || text[i] == '\r') ? n : 0;
}

/// Releases a lock taken by platform_lock.
void platform_unlock(LockHandle handle);

// ---- Threads --------------------------------------------------------------------------

/// Called first on every thread the program starts besides the main one: requests to end
/// the program are then always handled by the main thread, which waits for them.
void platform_helper_thread_start();

// ---- Captured output and make's jobserver ---------------------------------------------

/// The end of a pipe that the program reads a child's output from; kNoPipe is none.
using PipeHandle = intptr_t;
constexpr PipeHandle kNoPipe = -1;

/// Starts argv[0] like platform_spawn, but the child's standard output and standard error
/// both go into one new pipe, whose reading end is returned in `output`.
bool platform_spawn_captured(const char* const* argv, int argc, ProcessHandle* child,
                             PipeHandle* output, std::string* error);

/// A running child as the capturing wait sees it.
struct CapturedChild {
    ProcessHandle process;
    PipeHandle output;  // kNoPipe when it has none, or once the pipe is read to its end
    std::string* text;  // what was read from the pipe so far
};

/// Blocks until one of `children` ends, reading every open pipe meanwhile, so that a child
/// writing more than a pipe holds never waits on us. On `ended`, *child and *status are set
/// as by platform_wait_any and everything the child wrote is in its text, its pipe closed.
/// With `token` true the wait also ends, as `token`, when make's jobserver has a token to
/// take. A pipe read to its end is closed at once and its `output` set to kNoPipe, whatever
/// the outcome.
WaitOutcome platform_wait_captured(CapturedChild* children, int count, bool token,
                                   ProcessHandle* child, int* status, std::string* error);

/// Writes `size` bytes to standard output as they are, past the C library's buffer (flush
/// stdout first): a child's output comes out exactly as it would have written it itself.
void platform_write_output(const char* data, size_t size);

/// Connects to make's jobserver, given the text after "--jobserver-auth=" ("R,W" or
/// "fifo:PATH" on POSIX). False when it cannot be used, with the reason in *error, or with
/// an empty reason when this platform takes no jobserver of that form.
bool platform_jobserver_connect(const char* auth, std::string* error);
/// Takes one token without blocking; false when none is free now.
bool platform_jobserver_take(char* token);
/// Gives back a token taken by platform_jobserver_take.
void platform_jobserver_give(char token);
