// Fuzzes header scanning: the input's first line is the HDRSCAN pattern, the rest the source
// file that is scanned with it (written to a file, as the scanner reads files). Each name
// found must be text of the file; a pattern that backtracks without end spends one budget
// for the whole file. The names are pooled, so the pool is emptied after each input. Run
// with -close_fd_mask=1 to silence the "re error" lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/headers.h"
#include "core/list.h"
#include "core/strpool.h"
#include "fuzz/harness.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = fuzz_scratch_file("hdrscan", "source.c");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file's search budget grows with the square of its lines; longer inputs only make
    // the scans that run out of it slower, without new paths.
    if (size > 400)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    std::string pattern = input.substr(0, cut);
    std::string source = cut == std::string::npos ? "" : input.substr(cut + 1);

    fuzz_write_file(path, source.data(), source.size());

    // Two patterns, the fuzzed one and a fixed ordinary one, so that a failing or
    // exhausted pattern is seen next to one that works.
    List* patterns = list_add(nullptr, pattern.c_str(), 0);
    patterns = list_add(patterns, "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*)[\">]", 0);
    // A small budget of the harness's own keeps the patterns that backtrack without end
    // cheap, so that the campaign spends its time on new inputs.
    RegexpBudget budget{20000, false};
    List* found = scan_file_for_headers(path.c_str(), patterns, &budget);
    for (List* l = found; l; l = l->next) {
        if (source.find(l->string) == std::string::npos)
            std::abort();
    }
    list_release(found);
    list_release(patterns);
    strings_release();
    return 0;
}
