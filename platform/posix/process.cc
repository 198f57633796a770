// Child processes on POSIX: /bin/sh in place of cmd.exe, posix_spawnp so a large parent is
// never copied to start a shell, and waitpid(-1), which blocks until any child ends.
#include "platform/platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

std::string platform_temp_directory()
{
    // An empty TMPDIR counts as unset: it would put the script files in the root.
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

const char* platform_script_suffix() { return ".sh"; }

int platform_process_id() { return static_cast<int>(getpid()); }

int platform_command_argv(const char* text, const char** argv)
{
    argv[0] = "/bin/sh";
    argv[1] = "-ec";
    argv[2] = text;
    return 3;
}

int platform_script_argv(const char* path, const char** argv)
{
    argv[0] = "/bin/sh";
    argv[1] = "-e";
    argv[2] = path;
    return 3;
}

namespace {

// O_NOFOLLOW and O_EXCL together: in a directory anyone may write to, a name planted in
// advance (a file, or a link to one of ours) is refused rather than written through.
int create_exclusive(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool write_all(int fd, const char* text, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, text, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool platform_write_script(const char* path, const char* text)
{
    int fd = create_exclusive(path);
    if (fd < 0 && errno == EEXIST) {
        // Our own file from an earlier command of this slot, or someone else's: unlink takes
        // away the name only, never the target of a link.
        unlink(path);
        fd = create_exclusive(path);
    }
    if (fd < 0)
        return false;
    bool ok = write_all(fd, text, std::strlen(text));
    if (close(fd) != 0)
        ok = false;
    return ok;
}

bool platform_spawn(const char* const* argv, int argc, ProcessHandle* child, std::string* error)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    pid_t pid;
    int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        *error = std::strerror(err);
        return false;
    }
    *child = static_cast<ProcessHandle>(pid);
    return true;
}

WaitOutcome platform_wait_any(const ProcessHandle*, int, ProcessHandle* child, int* status,
                              std::string* error)
{
    int st = 0;
    pid_t pid = waitpid(-1, &st, 0);
    if (pid < 0) {
        if (errno == EINTR)
            return WaitOutcome::interrupted;
        *error = std::strerror(errno);
        return WaitOutcome::failed;
    }
    *child = static_cast<ProcessHandle>(pid);
    // The raw wait status is 0 exactly for an exit code whose low byte is 0; a child killed
    // by a signal has a non-zero one.
    *status = st;
    return WaitOutcome::ended;
}
