// Fuzz target: the scanner and the parser on arbitrary bytes. The trees are released without
// being evaluated, since evaluating arbitrary text could run Exit or loop for ever.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "language/parse.h"
#include "language/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Messages go to stdout; keep the fuzzer's own output readable.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    push_source_text("fuzz.kiv", reinterpret_cast<const char*>(data), size);
    parse_runs(nullptr, nullptr);
    // A syntax error leaves the rest of the source on the stack; drop it so that each input
    // is parsed on its own.
    scanner_reset();
    return 0;
}
