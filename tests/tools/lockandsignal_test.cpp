// haltestellen-datei, the real binary, while another program saves the
// same file, and when a signal comes in the middle of its save.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolrunner.h"

using namespace testfiles;

namespace {

// Another program of ours saves the file (it holds the file's lock) while
// import and export would write it, and a load of it: each waits, then is
// refused with the file as it was and nothing beside it.
TEST(ToolWhileAnotherSaves, WaitsThenRefusesAndWritesNothing)
{
    TempDir dir;
    const std::string records = dir / "h.dat", csv = dir / "h.csv", table = dir / "neu.csv";
    WriteAll(records, FileOfCount(3));
    ASSERT_EQ(RunTool({"export", records, table}).status, 0);
    WriteAll(csv, "alt\n");
    struct Case {
        std::vector<std::string> args;
        std::string locked;
    };
    const Case cases[] = {
        {{"import", table, records}, records},
        {{"export", records, csv}, csv},
        {{"export", records, dir / "anders.csv"}, records},
        {{"pruefen", records}, records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const std::string before = ReadAll(c.locked);
        const std::vector<std::string> names = FolderContents(dir.Path());
        const int other = ::open(c.locked.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        const Result r = RunTool(c.args);
        ::close(other);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "haltestellen-datei: " + c.locked +
                             ": Datei wird von einem anderen Programm gespeichert: zwei Sekunden lang auf das Ende "
                             "gewartet; bitte später noch einmal versuchen\n");
        EXPECT_EQ(ReadAll(c.locked), before);
        EXPECT_EQ(FolderContents(dir.Path()), names);
    }
}

// As seen: a signal while the save syncs its new file (a slow disk) left
// the hidden .NAME.XXXXXX beside the target.  Here the signal is sent the
// moment the new file appears in the folder: the export then ends its save
// and dies of the signal, as a shell sees it (not an exit), and the target
// is the old or the new table, with nothing beside it.
TEST(ToolSignalled, ASignalDuringTheSaveEndsTheToolOnlyOnceTheSaveHasEnded)
{
    TempDir dir;
    const std::string source = dir / "h.dat", target = dir / "ziel.csv";
    WriteAll(source, FileOfCount(500));
    const std::string old = "alt\n";
    ASSERT_EQ(RunTool({"export", source, dir / "neu.csv"}).status, 0);
    const std::string fresh = ReadAll(dir / "neu.csv");
    std::filesystem::remove(dir / "neu.csv");
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int died = 0;
    for (int round = 0; round < 12; ++round) {
        const int signal = signals[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
        WriteAll(target, old);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
        const pid_t pid = StartTool({"export", source, target}, devNull, dir.Path() + "-fehler", {});
        pollfd created{watch, POLLIN, 0};
        ASSERT_EQ(::poll(&created, 1, 10000), 1) << "no new file";
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(watch);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
            ++died;
        } else {
            EXPECT_EQ(ExitStatus(status), 0) << "ended before the signal came";
        }
        const std::string content = ReadAll(target);
        EXPECT_TRUE(content == old || content == fresh) << content.size() << " bytes of neither";
        EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"h.dat", "ziel.csv"}));
    }
    ::close(devNull);
    std::filesystem::remove(dir.Path() + "-fehler");
    std::cout << died << " of 12 rounds died of the signal\n";
    EXPECT_GT(died, 0) << "no signal came during a save";
}

}  // namespace
