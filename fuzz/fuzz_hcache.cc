// Fuzzes the header cache reader with arbitrary cache files. Each input is written to a
// file that HCACHEFILE names, loaded, and saved; whatever was accepted must then survive a
// second load and save unchanged and without a warning, so the reader and the writer agree
// on every text the reader lets through. A save leaves a file alone when it holds the text
// the save would write, which it may know from the load alone: the file it leaves must be
// the one a save writes when the file has gone in the meantime. HCACHEMAXAGE is 0 so that
// ages do not differ between the saves. Run with -close_fd_mask=1 to silence the warnings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/hcache.h"
#include "core/list.h"
#include "core/variable.h"
#include "fuzz/harness.h"

namespace {

std::string cache_path;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads and saves as one run does, the file removed in between when `removed`; returns
// the file written.
std::string run_once(bool removed = false)
{
    header_cache_done();
    header_cache_load();
    if (removed)
        std::remove(cache_path.c_str());
    header_cache_save();
    return slurp(cache_path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cache_path = fuzz_scratch_file("hcache", "cache");
    variable_set("HCACHEFILE", list_add(nullptr, cache_path.c_str(), 0), ASSIGN_REPLACE);
    variable_set("HCACHEMAXAGE", list_add(nullptr, "0", 0), ASSIGN_REPLACE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_file(cache_path, data, size);
    std::string first = run_once();
    if (first.rfind("@version 2@\n", 0) != 0)
        std::abort();
    std::string second = run_once();
    if (first != second)
        std::abort();
    fuzz_write_file(cache_path, data, size);
    if (run_once(true) != first)
        std::abort();
    return 0;
}
