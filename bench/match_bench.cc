// Timings of the two pattern matchers on inputs that used to take exponential time: wildcards
// with many stars against a subject they just fail to match, and regular expressions whose
// repeated groups run over long subjects.
#include <benchmark/benchmark.h>

#include <string>

#include "core/regexp.h"
#include "language/wildcard.h"

namespace {

// `case` patterns from a switch over a 40-character value that ends just short of a match.
void BM_GlobManyStars(benchmark::State& state)
{
    const std::string subject(40, 'a');
    const char* pattern = state.range(0) == 0 ? "************b" : "*a*a*a*a*a*a*a*a*a*a*a*a*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(glob_match(pattern, subject.c_str()));
    state.SetLabel(pattern);
}
BENCHMARK(BM_GlobManyStars)->Arg(0)->Arg(1);

// The same walk over a long subject: the cost grows with pattern x subject, no faster.
void BM_GlobLongSubject(benchmark::State& state)
{
    const std::string subject(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*b", subject.c_str()));
}
BENCHMARK(BM_GlobLongSubject)->Arg(1000)->Arg(10000);

// Searches one pattern in one subject, with the "re error" line, if any, printed once.
void search(benchmark::State& state, const char* pattern, const std::string& subject)
{
    Regexp* re = regexp_compile(pattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(regexp_search(re, subject.c_str()));
    regexp_free(re);
    state.SetLabel(pattern);
}

// A repeated group over a long word: one choice per character, all on the heap stack.
void BM_RegexpRepeatedGroup(benchmark::State& state)
{
    std::string subject;
    for (int i = 0; i < state.range(0) / 2; i++)
        subject += "ab";
    search(state, "(a|b)*(c)", subject + "c");
}
BENCHMARK(BM_RegexpRepeatedGroup)->Arg(1000)->Arg(10238);

// A star retried at every start position of a word that never matches: square work.
void BM_RegexpSquare(benchmark::State& state)
{
    search(state, "[a-z]*[0-9]", std::string(static_cast<size_t>(state.range(0)), 'a'));
}
BENCHMARK(BM_RegexpSquare)->Arg(1000)->Arg(10239);

// Exponential backtracking, cut off by the step budget: the cost of giving up.
void BM_RegexpExponential(benchmark::State& state)
{
    search(state, "(a+)+b", std::string(static_cast<size_t>(state.range(0)), 'a'));
}
BENCHMARK(BM_RegexpExponential)->Arg(30)->Arg(1023)->Arg(10239)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
