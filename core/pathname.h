// File names split into six parts (grist, root, dir, base, suffix, member) and joined
// again, with the platform's separators and drive rules. A PathName only points into other
// strings; it copies nothing.
#pragma once

#include <string>

struct PathPart {
    const char* ptr;  // may be anything when len is 0
    int len;
};

enum PathPartIndex { PATH_GRIST, PATH_ROOT, PATH_DIR, PATH_BASE, PATH_SUFFIX, PATH_MEMBER };

struct PathName {
    PathPart part[6];  // indexed by PathPartIndex
};

/// Fills all six parts from `name` (root stays empty).
void split_path(const char* name, PathName* f);
/// Writes the joined name to `out` (replacing its contents).
void join_path(const PathName* f, std::string* out);
/// Clears base, suffix and member, so that joining yields the directory part.
void parent_path(PathName* f);
