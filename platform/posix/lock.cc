// The lock of a tree on POSIX: flock on a lock file. The system drops the lock with the last
// descriptor of the file, so a run that dies for any reason, kill -9 included, releases it;
// the descriptor is close-on-exec so that no command (or daemon a command leaves running)
// inherits it and keeps the tree locked after orvy has gone.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The file's text, "pid generation", as the last holder wrote it; "" when there is none.
std::string read_text(int fd)
{
    char text[64];
    ssize_t n = pread(fd, text, sizeof text, 0);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// The process id the holder wrote into the file; 0 when there is none yet.
int read_holder(int fd) { return std::atoi(read_text(fd).c_str()); }

// Waits for the lock by trying again every tenth of a second, calling `poll` in between. A
// blocking flock would miss a request to end the run that comes just before it starts to
// block (the handler only counts it), and the wait would then outlast the request.
bool wait_lock(int fd, LockPollFn poll)
{
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        poll();
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);  // a signal ends it early, and poll sees it next
    }
}

}  // namespace

bool platform_lock(const char* path, LockWaitFn waiting, LockPollFn poll, LockHandle* handle,
                   uint64_t* generation, std::string* error)
{
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || (waiting(read_holder(fd)), !wait_lock(fd, poll))) {
            *error = std::strerror(errno);
            close(fd);
            return false;
        }
    }
    // Only the holder writes, so a waiter reads either nothing or a whole number.
    const std::string before = read_text(fd);
    *generation = lock_generation(before.data(), before.size()) + 1;
    std::string pid = std::to_string(getpid()) + " " + std::to_string(*generation) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the id; a waiter just cannot name the holder.
    }
    *handle = fd;
    return true;
}

void platform_unlock(LockHandle handle)
{
    if (handle >= 0)
        close(static_cast<int>(handle));
}
