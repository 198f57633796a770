// GNU make's jobserver on POSIX: a pipe whose bytes are job tokens, reached through two
// inherited descriptors ("R,W") or a named fifo ("fifo:PATH"). Tokens are read without
// blocking, so a token another job took first never stalls the program; the connection
// is module-wide and lives until the process ends.
#include "platform/posix/jobserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

int read_fd = -1;
int write_fd = -1;

bool same_pipe(int r, int w)
{
    struct stat rs, ws;
    if (fstat(r, &rs) != 0 || fstat(w, &ws) != 0)
        return false;
    return S_ISFIFO(rs.st_mode) && S_ISFIFO(ws.st_mode) && rs.st_dev == ws.st_dev &&
           rs.st_ino == ws.st_ino;
}

// make shares the pipe's open file with every job, so its flags are not ours to change: a
// file of our own for the same pipe takes O_NONBLOCK. Where the system cannot reopen a
// descriptor by name, the shared one is made non-blocking, as make itself does.
int open_reader(int fd)
{
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    int own = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0)
        return own;
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

bool connect_pipe(const char* auth, std::string* error)
{
    char* end;
    long r = std::strtol(auth, &end, 10);
    long w = -1;
    if (end != auth && *end == ',') {
        const char* second = end + 1;
        w = std::strtol(second, &end, 10);
        if (end == second || *end != '\0')
            w = -1;
    }
    if (r < 0 || w < 0 || r > 65535 || w > 65535) {
        *error = std::string(auth) + ": not two descriptors";
        return false;
    }
    // A make rule not marked as recursive closes the descriptors before its command
    // starts, and their numbers may since have been given to other files.
    if (!same_pipe(static_cast<int>(r), static_cast<int>(w))) {
        *error = std::string(auth) + ": not the descriptors of one pipe";
        return false;
    }
    read_fd = open_reader(static_cast<int>(r));
    write_fd = static_cast<int>(w);
    return true;
}

bool connect_fifo(const char* path, std::string* error)
{
    // Opened for writing too, so the fifo never reads as ended while we hold it.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        *error = std::string(path) + ": not a fifo";
        return false;
    }
    read_fd = write_fd = fd;
    return true;
}

}  // namespace

int posix_jobserver_fd() { return read_fd; }

bool platform_jobserver_connect(const char* auth, std::string* error)
{
    if (std::strncmp(auth, "fifo:", 5) == 0)
        return connect_fifo(auth + 5, error);
    return connect_pipe(auth, error);
}

bool platform_jobserver_take(char* token)
{
    if (read_fd < 0)
        return false;
    for (;;) {
        ssize_t n = read(read_fd, token, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the pipe: make has gone, and no token will come again. Watching it
        // further would wake every wait at once.
        if (n == 0)
            read_fd = -1;
        return false;
    }
}

void platform_jobserver_give(char token)
{
    if (write_fd < 0)
        return;
    ssize_t n;
    do {
        n = write(write_fd, &token, 1);
    } while (n < 0 && errno == EINTR);
}
