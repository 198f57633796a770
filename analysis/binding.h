// Binding of target names to files and their times, served from the process-wide
// "bindings" table (owned by binding.cc), which is filled by enumerating each directory
// and reading each archive library once.
#pragma once

#include <cstdint>
#include <string>

#include "core/timestamp.h"

struct Settings;
struct Target;

/// Called for every directory entry or archive member found: closure, path, found (1 for a
/// real entry with a time, 0 for a root listed without one), time.
using ScanCallback = void (*)(void* closure, const char* path, int found, TimeStamp time);

/// The bound name (pooled) of the target `name` under LOCATE or SEARCH, with its file time.
const char* search_file(const char* name, TimeStamp* time);
/// search_file as it would be with `settings` pushed, without pushing them (so without the
/// traces of the variables swapped).
const char* search_file_under(const char* name, const Settings* settings, TimeStamp* time);
/// Binds `t` under its own settings (LOCATE and SEARCH "on" it), filling its bound_name
/// and time. Its binding state is left alone: that state is the analysis's verdict, and the
/// analysis sets it when it reaches the target.
void bind_target(Target* t);
/// The key a file name is known by: the name itself, case-folded where the file system
/// folds case.
std::string binding_key(const char* path);
/// The cached time of one path; 0 when the file does not exist.
TimeStamp cached_file_time(const char* path);
/// Calls `callback` for every entry of `directory` ("" is the current directory).
void scan_directory(const char* directory, ScanCallback callback, void* closure);
/// Calls `callback` for every member of the "ar" archive at `archive`.
void scan_archive(const char* archive, ScanCallback callback, void* closure);
/// The run removed the file at `path` (bound before): it is missing from now on, and an
/// archive there has no members, whatever was read of it before or ahead.
void binding_forget(const char* path);
/// 0 and the file's time, or -1 when the file system does not know the path.
int stat_time(const char* path, TimeStamp* time);
/// Releases the table at the end of the run, or forgets what it holds (and what was read
/// ahead) when the tree may have changed since.
void bindings_done();
/// Starts reading ahead (analysis/readahead.h) the directories and archives that the file
/// `list` names; false when it names none for `cwd`.
bool binding_read_ahead(const std::string& list, const std::string& cwd);
