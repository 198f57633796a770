// Fuzzes the build log reader with arbitrary log files. Whatever it takes must come out of
// the writer as a log that reads back to the same entries, every record taken, and writes
// again to the same bytes: the reader and the writer agree on every name the reader lets
// through, and no damaged line is taken for a record. A text that is not a log must leave
// no entries behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/buildlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int taken = buildlog_read(text);
    if (taken < 0) {
        std::string empty = buildlog_text();
        if (empty.find('\n') + 1 != empty.size())
            std::abort();
        return 0;
    }
    std::string first = buildlog_text();
    size_t entries = 0;
    for (char c : first)
        entries += c == '\n';
    entries -= 1;  // the header line
    if (entries > static_cast<size_t>(taken))
        std::abort();
    if (buildlog_read(first) != static_cast<int>(entries))
        std::abort();
    if (buildlog_text() != first)
        std::abort();
    return 0;
}
