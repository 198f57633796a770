// Fuzzes the regular-expression engine with arbitrary patterns and subjects: the input up
// to its first NUL byte is the pattern, the rest the subject (the input itself when there is
// no NUL). Compilation and search must stay in bounds, end within their budgets, and report
// positions inside the subject. Run with -close_fd_mask=1 to silence the "re error" lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/regexp.h"
#include "fuzz/harness.h"

namespace {

bool inside(const char* p, const std::string& subject)
{
    return p >= subject.c_str() && p <= subject.c_str() + subject.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A search's budget grows with the square of the subject; longer inputs only make the
    // searches that run out of it slower, without new paths.
    if (size > 128)
        return 0;
    std::string pattern, subject;
    fuzz_split_at_nul(data, size, &pattern, &subject);

    Regexp* re = regexp_compile(pattern.c_str());
    if (re == nullptr)
        return 0;
    // A small budget of the harness's own keeps the patterns that backtrack without end
    // cheap, so that the campaign spends its time on new inputs.
    RegexpBudget budget{20000, false};
    if (regexp_search_within(re, subject.c_str(), &budget)) {
        // The subject's embedded NULs end it, as for every caller.
        std::string seen(subject.c_str());
        for (int i = 0; i < 10; i++) {
            if (re->startp[i] == nullptr)
                continue;
            if (re->endp[i] == nullptr && i == 0)
                std::abort();
            if (!inside(re->startp[i], subject) ||
                (re->endp[i] != nullptr && !inside(re->endp[i], subject)))
                std::abort();
        }
        if (re->endp[0] < re->startp[0] || re->endp[0] > subject.c_str() + seen.size())
            std::abort();
    }
    regexp_free(re);
    return 0;
}
