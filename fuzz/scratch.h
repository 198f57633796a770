// The directory where a harness writes each input as a file. It lies in memory (/dev/shm)
// where there is one: on a busy machine a write to disk can stall for more than a second,
// which the campaign would count as a slow input.
#pragma once

#include <cstdlib>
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
