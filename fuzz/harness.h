// What the harnesses share: splitting an input in two, and writing one to a file of a
// scratch directory that is removed when the fuzzer exits. The directory lies in memory
// (/dev/shm) where there is one: on a busy machine a write to disk can stall for more than a
// second, which the campaign would count as a slow input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

/// A new directory named after `harness`, removed by the caller.
inline std::string fuzz_scratch_dir(const char* harness)
{
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/orvy-fuzz-" + harness + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

/// The path of a file named `name` in a new scratch directory named after `harness`; the
/// file and the directory are removed when the process exits. A harness calls it once, from
/// LLVMFuzzerInitialize.
inline std::string fuzz_scratch_file(const char* harness, const char* name)
{
    // Static, so that the exit handler, which can take no arguments, finds them.
    static std::string dir;
    static std::string file;
    dir = fuzz_scratch_dir(harness);
    file = dir + "/" + name;
    std::atexit([] {
        std::remove(file.c_str());
        rmdir(dir.c_str());
    });
    return file;
}

/// Writes the input to `path`, replacing the file.
inline void fuzz_write_file(const std::string& path, const void* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size))
        std::abort();
    std::fclose(f);
}

/// The input up to its first NUL byte as `*first` and the rest as `*second`; without a NUL,
/// the whole input is both.
inline void fuzz_split_at_nul(const uint8_t* data, size_t size, std::string* first,
                              std::string* second)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    if (nul == nullptr) {
        first->assign(text, size);
        *second = *first;
        return;
    }
    size_t cut = static_cast<size_t>(static_cast<const char*>(nul) - text);
    first->assign(text, cut);
    second->assign(text + cut + 1, size - cut - 1);
}
