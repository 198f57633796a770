// Directory enumeration and file status through the Win32 API. FindFirstFileA hands
// over each entry's last-write time with its name, so one pass lists a directory.
#include "platform/platform.h"

#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// FILETIME counts 100-nanosecond steps from 1601-01-01; the program counts nanoseconds
// from 1970-01-01. Steps beyond what a TimeStamp holds (before 1677, after 2262) clamp to
// its ends.
TimeStamp filetime_nanoseconds(const FILETIME& ft)
{
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const int64_t epoch_offset = 116444736000000000LL;
    if (ticks > static_cast<uint64_t>(INT64_MAX))
        return INT64_MAX;
    const int64_t steps = static_cast<int64_t>(ticks) - epoch_offset;
    if (steps > INT64_MAX / 100)
        return INT64_MAX;
    if (steps < -(INT64_MAX / 100))
        return -INT64_MAX;
    return steps * 100;
}

}  // namespace

bool platform_scan_directory(const char* directory, DirEntryFn entry, void* closure)
{
    // A root such as "\" or "c:\" already ends in a separator; adding another would make
    // "\/*", which Windows reads as the start of a network path and which finds nothing.
    std::string pattern = directory;
    char last = pattern.empty() ? '\0' : pattern.back();
    pattern += (last == '\\' || last == '/') ? "*" : "/*";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        entry(closure, data.cFileName, filetime_nanoseconds(data.ftLastWriteTime));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

std::string platform_current_directory()
{
    // The size asked for includes the terminating NUL; the length returned does not.
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0)
        return "";
    std::string path(size, '\0');
    DWORD length = GetCurrentDirectoryA(size, path.data());
    if (length == 0 || length >= size)
        return "";
    path.resize(length);
    return path;
}

std::string platform_executable_path()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return "";
        // A name that did not fit comes back cut to the buffer's size.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool platform_file_is_private(std::FILE* f)
{
    // Other users may create files in some shared directories (the root of a drive among
    // them), so the file must be owned by this user; an elevated administrator's files are
    // owned by the Administrators group, which such a user is a member of.
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (file == INVALID_HANDLE_VALUE ||
        GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(TOKEN_USER) char buffer[256];
        DWORD size;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
            ours = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        CloseHandle(token);
    }
    if (!ours && IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        BOOL member = FALSE;
        ours = CheckTokenMembership(nullptr, owner, &member) && member;
    }
    LocalFree(descriptor);
    return ours;
}

bool platform_map_file(std::FILE* f, FileMapping* mapping)
{
    *mapping = FileMapping{};
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    LARGE_INTEGER size;
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileSizeEx(file, &size) || size.QuadPart <= 0 ||
        static_cast<uint64_t>(size.QuadPart) > SIZE_MAX)
        return false;
    // An empty file has no section to map; that case never gets here.
    HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!section)
        return false;
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the section alive; neither its handle nor the file's is needed again.
    CloseHandle(section);
    if (!view)
        return false;
    mapping->data = static_cast<const char*>(view);
    mapping->size = static_cast<size_t>(size.QuadPart);
    return true;
}

void platform_unmap_file(FileMapping* mapping)
{
    if (mapping->data)
        UnmapViewOfFile(mapping->data);
    *mapping = FileMapping{};
}

int platform_stat_time(const char* path, TimeStamp* time)
{
    // GetFileAttributesExA, unlike the C runtime's stat, accepts roots such as "c:\" and
    // names with a trailing separator.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return -1;
    *time = filetime_nanoseconds(data.ftLastWriteTime);
    return 0;
}

std::FILE* platform_divert_stdout()
{
    std::fflush(stdout);
    int data = _dup(1);
    if (data < 0)
        return nullptr;
    std::FILE* out = _fdopen(data, "w");
    if (!out) {
        _close(data);
        return nullptr;
    }
    if (_dup2(2, 1) < 0) {
        std::fclose(out);
        return nullptr;
    }
    return out;
}
