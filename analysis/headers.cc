// Header scanning: the lines of a bound source file are matched against the HDRSCAN
// patterns, and the names captured by group 1 are handed to the rule named by HDRRULE,
// which turns them into dependencies. Results go through the header cache.
#include "analysis/headers.h"

#include <cstdio>

#include "analysis/hcache.h"
#include "core/list.h"
#include "core/options.h"
#include "core/regexp.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "language/eval.h"

namespace {

// Patterns beyond the tenth are ignored.
constexpr int kMaxPatterns = 10;
// Lines are matched in pieces of at most this many characters, newline included.
constexpr int kLineBuffer = 1024;

}  // namespace

void scan_headers(Target* t)
{
    List* hdrscan = variable_get("HDRSCAN");
    if (!hdrscan)
        return;
    List* hdrrule = variable_get("HDRRULE");
    if (!hdrrule)
        return;
    if (!run_options.header_scanning)
        return;

    if (debug_on(6))
        std::printf("header scan %s\n", t->name);

    ListOfLists lol;
    lists_clear(&lol);
    lists_add(&lol, list_add(nullptr, t->name, 1));
    // The rule may reassign HDRRULE; its name is taken before the call.
    const char* rule = hdrrule->string;
    List* found = cached_header_scan(t, hdrscan);
    lists_add(&lol, found);
    if (found) {
        lists_add(&lol, list_add(nullptr, t->bound_name, 1));
        list_release(invoke_rule(rule, &lol, nullptr));
    }
    lists_release(&lol);
}

List* scan_file_for_headers(const char* file, List* patterns)
{
    std::FILE* f = std::fopen(file, "r");
    if (!f)
        return nullptr;

    Regexp* re[kMaxPatterns];
    int count = 0;
    for (; patterns && count < kMaxPatterns; patterns = patterns->next)
        re[count++] = regexp_compile(patterns->string);

    // One budget for the whole file: a pattern that backtracks without end on one line
    // would on the next as well, so the file's scan ends with one "match too complex".
    RegexpBudget budget = regexp_budget();
    List* result = nullptr;
    char buf[kLineBuffer];
    while (!budget.spent && std::fgets(buf, sizeof buf, f)) {
        for (int i = 0; i < count; ++i) {
            // A pattern that failed to compile is still tried, so that its error is
            // reported on every line rather than once.
            if (!regexp_search_within(re[i], buf, &budget))
                continue;
            const char* start = re[i]->startp[1];
            const char* end = re[i]->endp[1];
            if (!start || !end || end < start)
                continue;
            const char* name = newstr(start, static_cast<size_t>(end - start));
            result = list_add(result, name, 1);
            if (debug_on(6))
                std::printf("header found: %s\n", name);
        }
    }

    for (int i = 0; i < count; ++i)
        regexp_free(re[i]);
    std::fclose(f);
    return result;
}
