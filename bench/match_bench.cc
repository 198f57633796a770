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

}  // namespace

BENCHMARK_MAIN();
