// The whole of a file's bytes, for a reader that parses them where they lie: mapped where
// the platform can map the file, so that nothing is copied and no fresh memory is touched,
// else read into one block. The holder owns them until it releases them.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/platform.h"

class FileBytes {
  public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { release(); }

    /// Takes every byte of `f`, just opened in binary mode, in place of any held before.
    /// False when reading failed partway; the bytes read until then are held.
    bool load(std::FILE* f);
    /// Gives the bytes back; nothing may point into them afterwards.
    void release();

    std::string_view view() const { return {data_, size_}; }
    /// Whether the bytes are the file's mapping rather than a copy.
    bool mapped() const { return mapping_.data != nullptr; }

  private:
    FileMapping mapping_;
    std::unique_ptr<char[]> copy_;  // when the file was read instead
    const char* data_ = nullptr;
    size_t size_ = 0;
};
