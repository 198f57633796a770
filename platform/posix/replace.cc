// Exclusive creation and atomic replacement of files on POSIX: open with O_EXCL, and
// rename, which swaps the directory entry in one step so readers see the old file or the
// new one, never a partly written one.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

std::FILE* platform_create_new_file(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(path);
    }
    return f;
}

bool platform_replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }
