// Directory enumeration and file status on POSIX: readdir for the names, stat for the
// times, since readdir alone carries no last-write time.
#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

bool platform_scan_directory(const char* directory, DirEntryFn entry, void* closure)
{
    DIR* d = opendir(directory);
    if (!d)
        return false;
    std::string path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    const size_t prefix = path.size();
    while (struct dirent* e = readdir(d)) {
        path.resize(prefix);
        path += e->d_name;
        // A dangling symbolic link is listed but has no time of its own: report it as 0,
        // "no file", as binding would find it.
        int64_t time = 0;
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            time = static_cast<int64_t>(st.st_mtime);
        entry(closure, e->d_name, time);
    }
    closedir(d);
    return true;
}

int platform_stat_time(const char* path, int64_t* time)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    *time = static_cast<int64_t>(st.st_mtime);
    return 0;
}
