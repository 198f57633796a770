// Exclusive creation and replacement of files on Windows. The C runtime's rename refuses
// to overwrite and the msvcrt fopen ignores the "x" mode, so both go through the
// lower-level calls: _open with _O_EXCL, and MoveFileExA with MOVEFILE_REPLACE_EXISTING.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>

std::FILE* platform_create_new_file(const char* path)
{
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) {
        _close(fd);
        _unlink(path);
    }
    return f;
}

bool platform_replace_file(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
