// File names split into six parts (grist, root, dir, base, suffix, member) and joined
// again, with the platform's separators and drive rules. A PathName only points into other
// strings; it copies nothing.
#pragma once

#include <string>
#include <string_view>

struct PathPart {
    const char* ptr;  // may be anything when len is 0
    int len;
};

enum PathPartIndex { PATH_GRIST, PATH_ROOT, PATH_DIR, PATH_BASE, PATH_SUFFIX, PATH_MEMBER };

struct PathName {
    PathPart part[6];  // indexed by PathPartIndex
};

/// The rules of one platform's names. The plain functions use the running platform's;
/// tests pass either set explicitly.
struct PathStyle {
    char separator;  // written by joins; always read as a separator
    bool backslash;  // '\' separates on input as well ('/' always does)
    bool drives;     // D: prefixes: D:\ is a root and D:x is rooted
};

inline constexpr PathStyle PATH_STYLE_WINDOWS = {'\\', true, true};
inline constexpr PathStyle PATH_STYLE_POSIX = {'/', false, false};

/// The running platform's rules.
PathStyle path_style();

/// Fills all six parts from `name` (root stays empty).
void split_path(const char* name, PathName* f);
void split_path(const char* name, PathName* f, const PathStyle& style);
/// Writes the joined name to `out` (replacing its contents).
void join_path(const PathName* f, std::string* out);
void join_path(const PathName* f, std::string* out, const PathStyle& style);
/// Clears base, suffix and member, so that joining yields the directory part.
void parent_path(PathName* f);

/// `name` made absolute against the directory `cwd` (itself absolute), its "." and ".."
/// components and repeated separators folded lexically, every separator written as the
/// style's own. ".." at a root stays there. An empty `cwd` leaves a relative name relative
/// (it is only folded). With drives, "\x" is rooted on the drive of `cwd` and "D:x" is
/// taken below the current directory when D is its drive, else below "D:\".
std::string absolute_path(std::string_view name, std::string_view cwd, const PathStyle& style);
