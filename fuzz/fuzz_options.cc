// Fuzzes the command line as start-up reads it: the input, split at NUL bytes, is the
// argument vector. The long options are taken out, the letters parsed, the -d values applied
// to the debug levels, the -j value read as a number and every -s value imported as the
// environment is. Each input starts from the default settings, and every variable it made is
// released again with the string pool. Run with -close_fd_mask=1 to silence the messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "driver/option_parser.h"
#include "driver/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    for (size_t start = 0;;) {
        size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    bool given[LONG_OPTION_COUNT] = {};
    std::vector<const char*> rest;
    take_long_options(static_cast<int>(argv.size()), argv.data(), kOptionLetters,
                      long_option_names(), given, &rest);
    int count = static_cast<int>(rest.size());
    if (count > static_cast<int>(argv.size()))
        std::abort();

    static Option options[OPTION_MAX];
    int consumed = parse_options(count, rest.data(), kOptionLetters, options);
    if (consumed > count)
        std::abort();
    if (consumed >= 0) {
        const char* levels[OPTION_MAX];
        int level_count = 0;
        while (const char* value = option_value(options, 'd', level_count))
            levels[level_count++] = value;
        set_debug_levels(levels, level_count);
        if (const char* jobs = option_value(options, 'j', 0))
            run_options.max_jobs = job_count(jobs);

        std::vector<std::string> names;
        for (int n = 0; const char* value = option_value(options, 's', n); n++) {
            const char* entry[] = {value, nullptr};
            import_environment(entry);
            if (const char* eq = std::strchr(value, '='))
                names.emplace_back(value, static_cast<size_t>(eq - value));
        }
        for (const std::string& name : names)
            list_release(variable_swap(name.c_str(), nullptr));
    }

    run_options = RunOptions{};
    variables_done();
    strings_release();
    return 0;
}
