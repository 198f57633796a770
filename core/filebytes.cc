// FileBytes; see filebytes.h.
#include "core/filebytes.h"

#include <cstring>

bool FileBytes::load(std::FILE* f)
{
    release();
    if (platform_map_file(f, &mapping_)) {
        data_ = mapping_.data;
        size_ = mapping_.size;
        return true;
    }
    // An empty file, a pipe or a file the system would not map: read until its end, in one
    // read when its size can be told, in blocks that double otherwise.
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (std::fseek(f, 0, SEEK_SET) != 0)
        std::clearerr(f);
    // One byte past the size: the read that finds the end then needs no larger block. What
    // some streams tell as their size (a directory's, say) is no size at all.
    constexpr size_t kBlock = 65536;
    constexpr long kLargest = 1L << 30;
    size_t room = size > 0 && size < kLargest ? static_cast<size_t>(size) + 1 : kBlock;
    copy_.reset(new char[room]);
    for (;;) {
        size_t got = std::fread(copy_.get() + size_, 1, room - size_, f);
        size_ += got;
        if (size_ < room)
            break;
        std::unique_ptr<char[]> larger(new char[2 * room]);
        std::memcpy(larger.get(), copy_.get(), size_);
        copy_ = std::move(larger);
        room *= 2;
    }
    data_ = copy_.get();
    return !std::ferror(f);
}

void FileBytes::release()
{
    platform_unmap_file(&mapping_);
    copy_.reset();
    data_ = nullptr;
    size_ = 0;
}
