// Timings of the core containers that every other module leans on: pooling strings, List
// churn through the free list, table lookups as a table grows, and variable reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/hash.h"
#include "core/list.h"
#include "core/strpool.h"
#include "core/variable.h"

namespace {

std::vector<std::string> make_names(int n, const char* prefix)
{
    std::vector<std::string> names;
    names.reserve(n);
    for (int i = 0; i < n; i++)
        names.push_back(prefix + std::to_string(i) + ".o");
    return names;
}

// The common case: the text is already pooled (tokens, variable names, target names).
void BM_NewstrHit(benchmark::State& state)
{
    std::vector<std::string> names = make_names(static_cast<int>(state.range(0)), "hit/");
    for (const std::string& n : names)
        newstr(n.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(newstr(names[i].c_str()));
        if (++i == names.size())
            i = 0;
    }
}
BENCHMARK(BM_NewstrHit)->Arg(100)->Arg(10000);

// Every call pools a new text: allocation plus, now and then, a table growth.
void BM_NewstrMiss(benchmark::State& state)
{
    static long counter;
    std::string text;
    for (auto _ : state) {
        text = "miss/" + std::to_string(counter++);
        benchmark::DoNotOptimize(newstr(text.c_str()));
    }
}
BENCHMARK(BM_NewstrMiss);

// Short Lists made and dropped, as expansion does: after warm-up no heap traffic.
void BM_ListChurn(benchmark::State& state)
{
    const char* a = newstr("alpha");
    const char* b = newstr("beta");
    const int length = static_cast<int>(state.range(0));
    for (auto _ : state) {
        List* l = nullptr;
        for (int i = 0; i < length; i++)
            l = list_add(l, (i & 1) ? a : b, 1);
        benchmark::DoNotOptimize(l);
        list_release(l);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_ListChurn)->Arg(1)->Arg(8)->Arg(64);

struct Record {
    const char* key;
    long value;
};

// Entering n keys into a fresh table, growth included, then finding each once.
void BM_TableFindGrowing(benchmark::State& state)
{
    std::vector<std::string> names = make_names(static_cast<int>(state.range(0)), "tbl/");
    for (auto _ : state) {
        HashTable* t = table_new(sizeof(Record), "bench");
        for (const std::string& n : names) {
            Record r{n.c_str(), 0};
            Record* p = &r;
            table_find(t, &p, 1);
        }
        for (const std::string& n : names) {
            Record r{n.c_str(), 0};
            Record* p = &r;
            benchmark::DoNotOptimize(table_find(t, &p, 0));
        }
        table_free(t);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableFindGrowing)->Arg(11)->Arg(1000)->Arg(100000);

void BM_VariableGet(benchmark::State& state)
{
    std::vector<std::string> names = make_names(static_cast<int>(state.range(0)), "VAR_");
    for (const std::string& n : names)
        variable_set(n.c_str(), list_add(nullptr, "value", 0), ASSIGN_REPLACE);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(variable_get(names[i].c_str()));
        if (++i == names.size())
            i = 0;
    }
}
BENCHMARK(BM_VariableGet)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
