// How long the stop-data operations take on a full table of 500 records,
// worst cases included, and loading and saving beside the plain system
// calls that move the same 87,000 bytes.
//
//     build/benchmarks/stopdata_bench
//
// Files go to a new folder under $TMPDIR (or /tmp), on whatever file system
// that is; the saves named "NoFsync" run through a file system that passes
// every call to the real one except fsync, which it skips.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchfolder.h"
#include "filesystem.h"
#include "rearrange.h"
#include "recordfile.h"
#include "search.h"

using namespace stopdata;

namespace {

constexpr std::size_t FileBytes = MaxDatensaetze * RecordSize;  // 87,000

// 500 records in use: names "Halt 500" down to "Halt 1" (so the sort has
// work to do), every advertising text 100 x "a".
struct FullTable {
    FullTable()
    {
        for (int i = 0; i < MaxDatensaetze; ++i)
            StoreFields(table, i, "Halt " + std::to_string(MaxDatensaetze - i), "Bezirk " + std::to_string(i % 7),
                        std::string(100, 'a'), {i % 50}, i % 5);
        indices.SetLastIndex(MaxDatensaetze - 1);
    }
    TDatensaetze table{};
    RecordIndices indices;
};

// The real file system without its fsyncs: what a save costs apart from
// waiting for the disk.
class NoFsyncFileSystem final : public FileSystem {
public:
    int Open(const std::string& path, int flags, mode_t mode) override { return real_.Open(path, flags, mode); }
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override
    {
        return real_.OpenAt(dir, name, flags, mode);
    }
    int Stat(const std::string& path, struct stat& st) override { return real_.Stat(path, st); }
    int Access(const std::string& path, int mode) override { return real_.Access(path, mode); }
    int Fstat(int fd, struct stat& st) override { return real_.Fstat(fd, st); }
    ssize_t Read(int fd, void* buffer, std::size_t size) override { return real_.Read(fd, buffer, size); }
    ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        return real_.Pread(fd, buffer, size, offset);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override { return real_.Write(fd, buffer, size); }
    int Fsync(int) override { return 0; }
    int Fallocate(int fd, int mode, off_t offset, off_t length) override
    {
        return real_.Fallocate(fd, mode, offset, length);
    }
    int Ftruncate(int fd, off_t length) override { return real_.Ftruncate(fd, length); }
    int Isatty(int fd) override { return real_.Isatty(fd); }
    int Getrlimit(int resource, struct rlimit& limit) override { return real_.Getrlimit(resource, limit); }
    int Fchown(int fd, uid_t owner, gid_t group) override { return real_.Fchown(fd, owner, group); }
    int Fchmod(int fd, mode_t mode) override { return real_.Fchmod(fd, mode); }
    int Close(int fd) override { return real_.Close(fd); }
    int RenameAt(int dir, const std::string& from, const std::string& to) override
    {
        return real_.RenameAt(dir, from, to);
    }
    int UnlinkAt(int dir, const std::string& name) override { return real_.UnlinkAt(dir, name); }
    ssize_t ListXattr(const std::string& path, std::string& names) override { return real_.ListXattr(path, names); }
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override
    {
        return real_.GetXattr(path, name, value);
    }
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override
    {
        return real_.Fsetxattr(fd, name, value);
    }
    int Fremovexattr(int fd, const std::string& name) override { return real_.Fremovexattr(fd, name); }
    int OpenFolderAt(int dir, const std::string& name, int flags) override
    {
        return real_.OpenFolderAt(dir, name, flags);
    }
    int FstatAt(int dir, const std::string& name, struct stat& st) override { return real_.FstatAt(dir, name, st); }
    ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) override
    {
        return real_.ReadLinkAt(dir, name, target);
    }
    int Flock(int fd, int operation) override { return real_.Flock(fd, operation); }
    off_t Lseek(int fd, off_t offset, int whence) override { return real_.Lseek(fd, offset, whence); }

private:
    FileSystem& real_ = SystemFileSystem();
};

void BM_Search(benchmark::State& state, const SearchCriteria& criteria)
{
    const FullTable t;
    TTreffer treffer;
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchRecords(t.table, t.indices.LastIndex(), criteria, treffer));
}
BENCHMARK_CAPTURE(BM_Search, SomeHits, SearchCriteria{"Halt 250", "Bezirk 3", "zzz", {7}});
// Every advertising text is 100 x "a": the hit list is full after the first
// five records.
BENCHMARK_CAPTURE(BM_Search, HitListFillsAtOnce, SearchCriteria{"", "", "a", {255}});
// Every record is looked at in full, and nothing is found.
BENCHMARK_CAPTURE(BM_Search, NothingMatches,
                  SearchCriteria{"Nirgendwo", "Nirgends", "ab", {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}});

// The table is set back before every sort, outside the timing.
void Sort(benchmark::State& state, const FullTable& unsorted)
{
    FullTable t = unsorted;
    for (auto _ : state) {
        state.PauseTiming();
        t.table = unsorted.table;
        state.ResumeTiming();
        SortRecords(t.table, t.indices);
        benchmark::ClobberMemory();
    }
}

void BM_Sort_500NamesInReverseOrder(benchmark::State& state)
{
    Sort(state, FullTable());
}
BENCHMARK(BM_Sort_500NamesInReverseOrder);

void BM_Sort_500EqualNames(benchmark::State& state)
{
    FullTable t;
    for (THaltestelle& r : t.table)
        r.Haltestelle = t.table[0].Haltestelle;
    Sort(state, t);
}
BENCHMARK(BM_Sort_500EqualNames);

// "Halt 002" .. "Halt 500", then "Halt 001": every pass of the selection
// sort finds the least name in the last slot.
void BM_Sort_500NamesRotatedByOne(benchmark::State& state)
{
    FullTable t;
    for (int i = 0; i < MaxDatensaetze; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Halt %03d", (i + 1) % MaxDatensaetze + 1);
        StoreFields(t.table, i, name, "", "", {}, 0);
    }
    Sort(state, t);
}
BENCHMARK(BM_Sort_500NamesRotatedByOne);

void BM_Delete_Record0OfAFullTable(benchmark::State& state)
{
    FullTable t;
    for (auto _ : state) {
        t.indices.SetLastIndex(MaxDatensaetze - 1);
        DeleteRecord(t.table, t.indices, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Delete_Record0OfAFullTable);

void BM_Load_500Records(benchmark::State& state)
{
    FullTable t;
    const BenchFolder folder;
    const std::string path = folder.File();
    const FileChooser choose = [&] { return std::optional(path); };
    SaveRecords(t.table, t.indices, choose);
    for (auto _ : state)
        LoadRecords(t.table, t.indices, choose);
}
BENCHMARK(BM_Load_500Records);

void Save(benchmark::State& state, FileSystem& fs)
{
    const FullTable t;
    const BenchFolder folder;
    const std::string path = folder.File();
    const FileChooser choose = [&] { return std::optional(path); };
    for (auto _ : state)
        SaveRecords(t.table, t.indices, choose, fs);
}

void BM_Save_500Records_WithFsync(benchmark::State& state)
{
    Save(state, SystemFileSystem());
}
BENCHMARK(BM_Save_500Records_WithFsync)->Unit(benchmark::kMicrosecond);

void BM_Save_500Records_NoFsync(benchmark::State& state)
{
    NoFsyncFileSystem fs;
    Save(state, fs);
}
BENCHMARK(BM_Save_500Records_NoFsync);

void BM_SaveAndLoadFullTable(benchmark::State& state)
{
    FullTable t;
    const BenchFolder folder;
    const std::string path = folder.File();
    const FileChooser choose = [&] { return std::optional(path); };
    for (auto _ : state) {
        SaveRecords(t.table, t.indices, choose);
        LoadRecords(t.table, t.indices, choose);
    }
}
BENCHMARK(BM_SaveAndLoadFullTable)->Unit(benchmark::kMicrosecond);

// One read call of the whole file from an open descriptor.
void BM_PlainRead_87000Bytes(benchmark::State& state)
{
    const BenchFolder folder;
    std::vector<char> buffer(FileBytes, 'a');
    const int fd = ::open(folder.File().c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::write(fd, buffer.data(), FileBytes) != static_cast<ssize_t>(FileBytes))
        state.SkipWithError("cannot write the file");
    for (auto _ : state)
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), FileBytes, 0));
    ::close(fd);
}
BENCHMARK(BM_PlainRead_87000Bytes);

// One write call of the whole file to an open descriptor, over the same
// bytes each time.
void BM_PlainWrite_87000Bytes(benchmark::State& state)
{
    const BenchFolder folder;
    const std::vector<char> buffer(FileBytes, 'a');
    const int fd = ::open(folder.File().c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        state.SkipWithError("cannot create the file");
    for (auto _ : state)
        benchmark::DoNotOptimize(::pwrite(fd, buffer.data(), FileBytes, 0));
    ::close(fd);
}
BENCHMARK(BM_PlainWrite_87000Bytes);

// What replacing a file costs at the least: one write of the whole file
// into a new file, which a rename then puts in place of the old one.  A
// save does this, and more, to keep the old file whole until the new one
// is complete.
void BM_PlainWriteNewFileAndRename_87000Bytes(benchmark::State& state)
{
    const BenchFolder folder;
    const std::vector<char> buffer(FileBytes, 'a');
    const std::string path = folder.File();
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, buffer.data(), FileBytes) != static_cast<ssize_t>(FileBytes) || ::close(fd) != 0 ||
            ::rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("cannot replace the file");
            break;
        }
    }
}
BENCHMARK(BM_PlainWriteNewFileAndRename_87000Bytes);

}  // namespace

BENCHMARK_MAIN();
