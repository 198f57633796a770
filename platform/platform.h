// Every service the program needs from the operating system, and the platform's
// personality (own variables, path rules, binding-key folding). CMake compiles exactly one
// of platform/posix/ and platform/win32/; nothing outside platform/ tests for the OS.
#pragma once

#include <cstdint>
#include <string>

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

// ---- Environment ----------------------------------------------------------------------

/// The process environment as "name=value" strings, nullptr-terminated.
const char* const* platform_environment();

// ---- Files ----------------------------------------------------------------------------

/// Called for every entry of an enumerated directory: closure, entry name, last-write time.
using DirEntryFn = void (*)(void* closure, const char* name, int64_t time);

/// Enumerates `directory` (never empty; "." for the current one), every entry including
/// "." and "..", in the order the file system gives. Returns false when it cannot be read.
bool platform_scan_directory(const char* directory, DirEntryFn entry, void* closure);
/// 0 and the last-write time in seconds since 1970, or -1 when the path is unknown.
int platform_stat_time(const char* path, int64_t* time);

// ---- Registry -------------------------------------------------------------------------

enum RegistryRoot { REGISTRY_LOCAL_MACHINE, REGISTRY_CURRENT_USER, REGISTRY_CLASSES_ROOT };

/// Reads the string value `value_name` of the key made of `subkeys` (in order) below
/// `root`. False when a key or the value is missing, not a string type, or empty; the
/// POSIX build has no registry and always answers false.
bool platform_registry_read(RegistryRoot root, const char* const* subkeys, int subkey_count,
                            const char* value_name, std::string* value);
