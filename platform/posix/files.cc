// Directory enumeration and file status on POSIX: readdir for the names, stat for the
// times, since readdir alone carries no last-write time.
#include "platform/platform.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// st_mtim carries the nanoseconds that file systems such as ext4, xfs and btrfs record;
// st_mtime alone would make two writes within one second look the same.
TimeStamp modification_time(const struct stat& st)
{
    return timestamp_from_seconds(static_cast<int64_t>(st.st_mtim.tv_sec),
                                  static_cast<int64_t>(st.st_mtim.tv_nsec));
}

}  // namespace

bool platform_scan_directory(const char* directory, DirEntryFn entry, void* closure)
{
    DIR* d = opendir(directory);
    if (!d)
        return false;
    // Entries are looked up relative to the open directory, which spares the kernel walking
    // the directory's own path again for each of them.
    const int fd = dirfd(d);
    while (struct dirent* e = readdir(d)) {
        // A dangling symbolic link is listed but has no time of its own: report it as 0,
        // "no file", as binding would find it.
        TimeStamp time = 0;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) == 0)
            time = modification_time(st);
        entry(closure, e->d_name, time);
    }
    closedir(d);
    return true;
}

std::string platform_current_directory()
{
    std::string path(256, '\0');
    while (!getcwd(path.data(), path.size())) {
        if (errno != ERANGE)
            return "";
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

std::string platform_executable_path()
{
#if defined(__linux__)
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return "";
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
#else
    // Without a reliable way to name the program's file, nothing that depends on knowing
    // which program wrote it is kept.
    return "";
#endif
}

bool platform_file_is_private(std::FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return false;
    return st.st_uid == geteuid() && !(st.st_mode & S_IWOTH) && S_ISREG(st.st_mode);
}

bool platform_map_file(std::FILE* f, FileMapping* mapping)
{
    *mapping = FileMapping{};
    const int fd = fileno(f);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uintmax_t>(st.st_size) > SIZE_MAX)
        return false;
    const size_t size = static_cast<size_t>(st.st_size);
    // Private and read-only: the pages are the system's cache of the file, shared with
    // every other reader, and nothing is copied or cleared to hold them.
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED)
        return false;
    mapping->data = static_cast<const char*>(p);
    mapping->size = size;
    return true;
}

void platform_unmap_file(FileMapping* mapping)
{
    if (mapping->data)
        munmap(const_cast<char*>(mapping->data), mapping->size);
    *mapping = FileMapping{};
}

int platform_stat_time(const char* path, TimeStamp* time)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    *time = modification_time(st);
    return 0;
}

std::FILE* platform_divert_stdout()
{
    std::fflush(stdout);
    int data = dup(1);
    if (data < 0)
        return nullptr;
    std::FILE* out = fdopen(data, "w");
    if (!out) {
        close(data);
        return nullptr;
    }
    if (dup2(2, 1) < 0) {
        std::fclose(out);
        return nullptr;
    }
    return out;
}
