/*
 * Data goes to a temporary beside the target, which takes the target's place only after a complete
 * write and close.
 */
#include "core/wholefile.h"

#include <cstdio>

#include "platform/platform.h"

bool write_whole_file(const std::string& path, const std::string& data)
{
    std::string temporary = path + ".tmp" + std::to_string(platform_process_id());
    std::FILE* f = platform_create_new_file(temporary.c_str());
    if (!f) {
        std::remove(temporary.c_str());  // left by a process of the same number
        f = platform_create_new_file(temporary.c_str());
    }
    if (!f)
        return false;
    bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // covers buffered bytes that fail to reach the disk.
    written = std::fclose(f) == 0 && written;
    if (!written || !platform_replace_file(temporary.c_str(), path.c_str())) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
