// Child processes on POSIX: /bin/sh in place of cmd.exe, posix_spawnp so a large parent is
// never copied to start a shell, and waitpid(-1), which blocks until any child ends.
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/jobserver.h"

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

// ---- Captured output -----------------------------------------------------------------
// A capturing wait sleeps in poll() on the children's pipes. A child's end is learnt from
// SIGCHLD through a pipe of our own, not from its output pipe's end: a command that leaves
// a process behind in the background passes that process its pipe too.

namespace {

int sigchld_pipe[2] = {-1, -1};

void on_sigchld(int)
{
    int saved_errno = errno;
    ssize_t n = write(sigchld_pipe[1], "", 1);
    (void)n;  // a full pipe already holds the wake-up
    errno = saved_errno;
}

void set_flags(int fd, int fd_flags, int status_flags)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags);
    if (status_flags)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags);
}

// Installed once, before the first captured child starts, and kept: SA_RESTART keeps the
// signal from cutting short anything but the wait's poll().
bool watch_children(std::string* error)
{
    if (sigchld_pipe[0] >= 0)
        return true;
    if (pipe(sigchld_pipe) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    for (int fd : sigchld_pipe)
        set_flags(fd, FD_CLOEXEC, O_NONBLOCK);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_sigchld;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    return true;
}

void drain_wakeups()
{
    char buffer[64];
    while (read(sigchld_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Reads what `c`'s pipe holds now; at its end the pipe is closed. Returns false once
// nothing more is to be had without waiting.
bool read_some(CapturedChild& c)
{
    char buffer[65536];
    ssize_t n = read(static_cast<int>(c.output), buffer, sizeof buffer);
    if (n > 0) {
        c.text->append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR))
        return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    close(static_cast<int>(c.output));
    c.output = kNoPipe;
    return false;
}

}  // namespace

bool platform_spawn_captured(const char* const* argv, int argc, ProcessHandle* child,
                             PipeHandle* output, std::string* error)
{
    if (!watch_children(error))
        return false;
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Our end never reaches a child, and waits only while poll() says it has something.
    set_flags(fds[0], FD_CLOEXEC, O_NONBLOCK);
    set_flags(fds[1], FD_CLOEXEC, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    pid_t pid;
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        *error = std::strerror(err);
        return false;
    }
    *child = static_cast<ProcessHandle>(pid);
    *output = fds[0];
    return true;
}

WaitOutcome platform_wait_captured(CapturedChild* children, int count, bool token,
                                   ProcessHandle* child, int* status, std::string* error)
{
    std::vector<pollfd> fds;
    std::vector<int> owner;  // the child of each pipe in fds, after the first one or two
    for (;;) {
        int st = 0;
        pid_t pid = waitpid(-1, &st, WNOHANG);
        if (pid < 0 && errno != EINTR) {
            *error = std::strerror(errno);
            return WaitOutcome::failed;
        }
        if (pid > 0) {
            // It has written all it will; what a process it left behind writes later is
            // not waited for.
            for (int i = 0; i < count; ++i)
                if (children[i].process == pid)
                    while (children[i].output != kNoPipe && read_some(children[i])) {
                    }
            for (int i = 0; i < count; ++i)
                if (children[i].process == pid && children[i].output != kNoPipe) {
                    close(static_cast<int>(children[i].output));
                    children[i].output = kNoPipe;
                }
            *child = static_cast<ProcessHandle>(pid);
            *status = st;
            return WaitOutcome::ended;
        }

        fds.assign(1, pollfd{sigchld_pipe[0], POLLIN, 0});
        const int jobserver = token ? posix_jobserver_fd() : -1;
        if (jobserver >= 0)
            fds.push_back(pollfd{jobserver, POLLIN, 0});
        const size_t first_pipe = fds.size();
        owner.clear();
        for (int i = 0; i < count; ++i) {
            if (children[i].output != kNoPipe) {
                fds.push_back(pollfd{static_cast<int>(children[i].output), POLLIN, 0});
                owner.push_back(i);
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                return WaitOutcome::interrupted;
            *error = std::strerror(errno);
            return WaitOutcome::failed;
        }
        if (fds[0].revents)
            drain_wakeups();
        for (size_t k = first_pipe; k < fds.size(); ++k)
            if (fds[k].revents)
                read_some(children[owner[k - first_pipe]]);
        if (jobserver >= 0 && fds[1].revents)
            return WaitOutcome::token;
    }
}

void platform_write_output(const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}
