// A save killed at any moment leaves the complete old file or the complete
// new one.  A child saves two tables over one file in turn, again and again,
// and is killed with SIGKILL after a random delay, round after round.  The
// seed is printed; HALTESTELLEN_CRASH_SEED=<seed> replays a run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

constexpr int Rounds = 200;

// A table of count records named after prefix, so that no table's file is
// the beginning of another's.
void Fill(Window& w, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i)
        w.table[static_cast<std::size_t>(i)] = MakeRecord(prefix + std::to_string(i), i % 5);
    w.indices.SetLastIndex(count - 1);
}

std::string FileOfTable(const Window& w)
{
    return FileOf(std::vector<THaltestelle>(w.table.begin(), w.table.begin() + w.indices.LastIndex() + 1));
}

unsigned Seed()
{
    const char* given = std::getenv("HALTESTELLEN_CRASH_SEED");
    return given ? static_cast<unsigned>(std::stoul(given)) : std::random_device()();
}

TEST(RecordFile, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    TempDir dir;
    const std::string path = dir / "f";
    const std::string initial = FileOfCount(2);
    WriteAll(path, initial);
    Window a, b;
    Fill(a, "A ", 3);
    Fill(b, "B ", 7);
    const std::string contentA = FileOfTable(a);
    const std::string contentB = FileOfTable(b);

    const unsigned seed = Seed();
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    // Long enough to reach any step of the next saves, short enough to
    // keep the test to a few seconds.
    std::uniform_int_distribution<int> delayMicroseconds(0, 5000);

    int kills = 0, leftovers = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        // The child reports its first save done, so that every kill lands
        // while it is saving, not while it is still starting.
        int saving[2];
        ASSERT_EQ(::pipe(saving), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Bounded, in case the kill never comes.
            for (int i = 0; i < 100000; ++i) {
                SaveRecords(i % 2 ? b.table : a.table, i % 2 ? b.indices : a.indices, Choose(path));
                if (i == 0 && ::write(saving[1], "s", 1) != 1)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(saving[1]);
        char report = 0;
        ASSERT_EQ(::read(saving[0], &report, 1), 1) << "the child did not save";
        ::close(saving[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own";
        ++kills;

        const std::string content = ReadAll(path);
        ASSERT_TRUE(content == initial || content == contentA || content == contentB)
            << "the file holds " << content.size() << " bytes of neither table";
        Window loaded;
        LoadRecords(loaded.table, loaded.indices, Choose(path));
        EXPECT_EQ(FileOfTable(loaded), content) << "the file loads";

        // A killed save can leave its temporary file, hidden under a name
        // of its own; it is removed here so that the next round starts clean.
        for (const std::string& name : FolderContents(dir.Path())) {
            if (name == "f")
                continue;
            EXPECT_TRUE(IsTemporaryOf(name, "f")) << name;
            std::filesystem::remove(dir / name);
            ++leftovers;
        }
    }
    // The figures for docs/reliability.md.
    std::cout << kills << " kills, " << leftovers << " left a temporary file\n";
}

}  // namespace
