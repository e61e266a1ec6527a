// haltestellen-datei import of the largest CSV tables it reads (64 MB, its
// cap), each the worst of its kind for time or memory (see WorstCsvTables):
// the tool's wall time from start to exit, and as counters its CPU time and
// the most resident memory it took (ru_maxrss), which is to stay within
// twice the table's size and 50 MB.
//
//     build/benchmarks/csvimport_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "benchfolder.h"
#include "testfiles.h"

namespace {

void BM_Import(benchmark::State& state, const testfiles::WorstCsvTable& table)
{
    BenchFolder folder;
    const std::string target = folder.File();
    const std::string source = target + ".csv";
    const std::string csv = table.make();
    testfiles::WriteAll(source, csv);
    const long limitKiB = static_cast<long>((2 * csv.size() + (50 << 20)) / 1024);
    rusage usage{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(HALTESTELLEN_DATEI, HALTESTELLEN_DATEI, "import", source.c_str(), target.c_str(), nullptr);
            ::_exit(98);
        }
        int status = 0;
        ::wait4(pid, &status, 0, &usage);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            state.SkipWithError("haltestellen-datei failed");
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.counters["tool_CPU_s"] = cpu;
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["bound_MiB"] = static_cast<double>(limitKiB) / 1024;
    if (usage.ru_maxrss > limitKiB)
        state.SkipWithError("peak memory beyond twice the table and 50 MB");
}

}  // namespace

int main(int argc, char** argv)
{
    for (const testfiles::WorstCsvTable& table : testfiles::WorstCsvTables())
        benchmark::RegisterBenchmark(("BM_Import/" + table.name).c_str(), BM_Import, table)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
