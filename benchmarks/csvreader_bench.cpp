// How fast CsvReader splits the largest file of a timetable feed: 50 MB
// of stop times as a large city's buses have them, every cell kept, read
// from memory in the reader's own 1 MiB pieces as the feed reader reads
// them (blanks after closing quotes passed over), once unquoted and once
// with every id quoted.  MB_per_s is the figure to look at.
//
//     build/benchmarks/csvreader_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "csvreader.h"

using namespace stopdata;

namespace {

constexpr std::size_t TextBytes = 50u << 20;

// Rows like "EN_O6-Weekday-028500_SBS82_901,12:00:00,12:00:00,401234,17,,0,0,1.234",
// 40 stop times per trip; with quoted, the two ids stand in quotes.
std::string StopTimes(bool quoted)
{
    const char* q = quoted ? "\"" : "";
    std::string text = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign,pickup_type,"
                       "drop_off_type,shape_dist_traveled\n";
    char row[160];
    for (int trip = 0; text.size() < TextBytes; ++trip) {
        for (int stop = 0; stop < 40; ++stop) {
            const int minutes = 300 + trip % 1000 + stop * 2;
            std::snprintf(row, sizeof row, "%sEN_O6-Weekday-%06d_SBS%02d_%03d%s,%02d:%02d:00,%02d:%02d:00,%s%06d%s,%d,,0,0,%d.%03d\n",
                          q, trip * 100 % 1000000, trip % 100, trip % 1000, q, minutes / 60, minutes % 60,
                          minutes / 60, minutes % 60, q, 400000 + (trip * 37 + stop * 101) % 13000, q, stop + 1,
                          stop / 2, stop * 137 % 1000);
            text += row;
        }
    }
    return text;
}

void BM_StopTimes(benchmark::State& state, bool quoted)
{
    const std::string text = StopTimes(quoted);
    std::size_t rows = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        CsvReader reader(CsvTextSource(text), ',', 9, 1024, CsvBufferBytes, CsvAfterQuote::Blanks);
        reader.Next();
        reader.SetLineEnd(CsvLineEnd::LfOrCrlf);
        rows = 0;
        bytes = 0;
        while (reader.Next()) {
            ++rows;
            bytes += reader.Cells()[0].size() + reader.Cells()[3].size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK_CAPTURE(BM_StopTimes, unquoted, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StopTimes, quoted_ids, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
