// How long the stop-data operations take on a full table of 500 records.
//
//     build/benchmarks/stopdata_bench
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "rearrange.h"
#include "recordfile.h"
#include "search.h"

using namespace stopdata;

namespace {

// 500 records with names in reverse order, so the sort has work to do.
struct FullTable {
    FullTable()
    {
        for (int i = 0; i < MaxDatensaetze; ++i) {
            const std::string n = std::to_string(MaxDatensaetze - i);
            StoreFields(table, i, "Halt " + n, "Bezirk " + std::to_string(i % 7),
                        std::string(100, static_cast<char>('a' + i % 3)), {i % 50}, i % 5);
        }
        indices.SetLastIndex(MaxDatensaetze - 1);
    }
    TDatensaetze table{};
    RecordIndices indices;
};

void BM_SearchFullTable(benchmark::State& state)
{
    const FullTable t;
    TTreffer treffer;
    const SearchCriteria criteria{"Halt 250", "Bezirk 3", "zzz", {7}};
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchRecords(t.table, t.indices.LastIndex(), criteria, treffer));
}
BENCHMARK(BM_SearchFullTable);

void BM_SortFullTable(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FullTable t;
        state.ResumeTiming();
        SortRecords(t.table, t.indices);
    }
}
BENCHMARK(BM_SortFullTable);

void BM_SaveAndLoadFullTable(benchmark::State& state)
{
    FullTable t;
    char folder[] = "/tmp/stopdata_bench.XXXXXX";
    if (!::mkdtemp(folder))
        state.SkipWithError("no temporary folder");
    const std::string path = std::string(folder) + "/halte.dat";
    const FileChooser choose = [&] { return std::optional(path); };
    for (auto _ : state) {
        SaveRecords(t.table, t.indices, choose);
        LoadRecords(t.table, t.indices, choose);
    }
    ::unlink(path.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_SaveAndLoadFullTable);

}  // namespace

BENCHMARK_MAIN();
