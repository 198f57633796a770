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
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    std::string pattern, subject;
    if (nul != nullptr) {
        size_t cut = static_cast<size_t>(static_cast<const char*>(nul) - text);
        pattern.assign(text, cut);
        subject.assign(text + cut + 1, size - cut - 1);
    } else {
        pattern.assign(text, size);
        subject = pattern;
    }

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
