// Fuzzes the "ar" archive reader with arbitrary files: each input is written to a file and
// scanned. Every member reported must be named "archive(member)" with the member name inside
// the file's size, however the headers, sizes and the long-name table are damaged. Run with
// -close_fd_mask=1 to silence the "error reading string table" lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/binding.h"
#include "fuzz/harness.h"

namespace {

std::string path;

struct Seen {
    size_t size;  // the archive's size
    int members;
};

void member(void* closure, const char* name, int found, int64_t)
{
    Seen* seen = static_cast<Seen*>(closure);
    size_t length = std::strlen(name);
    if (found != 1 || length < path.size() + 2 || name[length - 1] != ')' ||
        std::strncmp(name, path.c_str(), path.size()) != 0 || name[path.size()] != '(')
        std::abort();
    // A member's name comes from the file: it cannot be longer than the file.
    if (length - path.size() - 2 > seen->size)
        std::abort();
    // Every member takes a 60-byte header of its own.
    if (++seen->members > static_cast<int>(seen->size / 60))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = fuzz_scratch_file("archive", "lib.a");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_file(path, data, size);
    Seen seen{size, 0};
    scan_archive(path.c_str(), member, &seen);
    return 0;
}
