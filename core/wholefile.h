// Files written whole, for the caches that live beside the build log.
#pragma once

#include <string>

/// Writes `data` to `path` through a temporary file of this process, so that a reader sees
/// the old file or the new one, never a part. False when the file is as it was.
bool write_whole_file(const std::string& path, const std::string& data);
