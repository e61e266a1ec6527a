// A signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// and arrives during a save takes effect only once the save has ended,
// written or undone: the target is old or new, no hidden file is left,
// and then the program dies of the signal, as a shell sees it.  Each save
// runs in a child process, the signal raised inside one of its calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

const std::string OldBytes = FileOfCount(20), NewBytes = FileOfCount(2);

// How a child process that runs body ended: the signal it died of, or 0
// when it exited (with 0 after body).
int SignalOfChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const rlimit noCore{0, 0};  // SIGQUIT would write a core file
        ::setrlimit(RLIMIT_CORE, &noCore);
        try {
            body();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The save of NewBytes, which reports nothing: only the files tell.
void SaveQuietly(const std::string& path, FileSystem& fs)
{
    try {
        SaveFile(path, NewBytes, fs);
    } catch (const EInOutError&) {
    }
}

// As seen: a signal while the new file is synced (a slow USB stick) left
// the hidden .NAME.XXXXXX beside the target, and one between the write in
// place and the cut to the new length (a target with two names) left the
// new records followed by old ones.  Also when the save then fails, it is
// undone first.
TEST(SaveSignal, ASignalDuringASaveTakesEffectOnceTheSaveHasEnded)
{
    struct Case {
        const char* what;
        bool twoNames;
        Step during;  // the first call of it
        std::vector<Fault> faults;
        bool saved;
    };
    const Case cases[] = {
        {"held in the new file's fsync", false, Step::Fsync, {}, true},
        {"in place, between the write and the cut", true, Step::Ftruncate, {}, true},
        {"in the new file's fsync, which then fails", false, Step::Fsync, {{Step::Fsync, 1, EIO}}, false},
        {"in place, in the cut, which then fails", true, Step::Ftruncate, {{Step::Ftruncate, 1, EIO}}, false},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
            TempDir dir;
            const std::string path = dir / "h.dat";
            WriteAll(path, OldBytes);
            if (c.twoNames) {
                ASSERT_EQ(::link(path.c_str(), (dir / "zweiter.dat").c_str()), 0);
            }
            const int died = SignalOfChild([&] {
                FaultyFileSystem fs(c.faults);
                fs.During(c.during, 1, [signal] { ::raise(signal); });
                SaveQuietly(path, fs);
            });
            EXPECT_EQ(died, signal) << "died of the signal, after the save";
            EXPECT_EQ(Describe(ReadAll(path), OldBytes, NewBytes), Describe(c.saved ? NewBytes : OldBytes, OldBytes, NewBytes));
            EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
            if (c.twoNames) {
                EXPECT_TRUE(std::filesystem::equivalent(path, dir / "zweiter.dat"));
            }
        }
    }
}

// The window has threads besides the one that saves (Qt's), and a signal
// sent to the process may be taken by any of them: there too it waits for
// the save's end.  Here the saving thread holds the signal blocked, so that
// the other thread takes it.
TEST(SaveSignal, ASignalTakenByAnotherThreadWaitsForTheSaveToo)
{
    TempDir dir;
    const std::string path = dir / "h.dat";
    WriteAll(path, OldBytes);
    const int died = SignalOfChild([&] {
        std::thread other([] {
            for (;;)
                ::pause();
        });
        other.detach();
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
        FaultyFileSystem fs;
        fs.During(Step::Fsync, 1, [] { ::kill(::getpid(), SIGTERM); });
        SaveQuietly(path, fs);
        ::sleep(10);  // for a death that never comes
    });
    EXPECT_EQ(died, SIGTERM);
    EXPECT_EQ(Describe(ReadAll(path), OldBytes, NewBytes), "the new records");
    EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
}

// Nothing has changed on disk while the save waits for another's lock:
// Ctrl-C then ends the program at once, and the file stays as it was.
TEST(SaveSignal, WhileWaitingForTheLockASignalActsAtOnce)
{
    TempDir dir;
    const std::string path = dir / "h.dat";
    WriteAll(path, OldBytes);
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    int tried[2];
    ASSERT_EQ(::pipe(tried), 0);
    const int died = SignalOfChild([&] {
        ::close(tried[0]);
        FaultyFileSystem fs;
        fs.During(Step::Flock, 2, [] { ::raise(SIGINT); });
        fs.During(Step::Flock, 3, [&] { (void)!::write(tried[1], "3", 1); });
        SaveQuietly(path, fs);
    });
    ::close(tried[1]);
    char c = 0;
    EXPECT_EQ(::read(tried[0], &c, 1), 0) << "the save went on waiting";
    ::close(tried[0]);
    ::close(other);
    EXPECT_EQ(died, SIGINT);
    EXPECT_EQ(ReadAll(path), OldBytes);
    EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
}

// A save within a save (here: made inside one of the outer save's calls)
// ends without acting on the signal; the outer one, once it has ended too,
// lets it take effect.
TEST(SaveSignal, ASaveWithinASaveLeavesTheSignalToTheOuterOne)
{
    TempDir dir;
    const std::string outer = dir / "aussen.dat", inner = dir / "innen.dat";
    WriteAll(outer, OldBytes);
    WriteAll(inner, OldBytes);
    int returned[2];
    ASSERT_EQ(::pipe(returned), 0);
    const int died = SignalOfChild([&] {
        ::close(returned[0]);
        FaultyFileSystem fs;
        fs.During(Step::Fsync, 1, [&] {
            ::raise(SIGTERM);
            SaveQuietly(inner, SystemFileSystem());
            (void)!::write(returned[1], "i", 1);
        });
        SaveQuietly(outer, fs);
    });
    ::close(returned[1]);
    char c = 0;
    EXPECT_EQ(::read(returned[0], &c, 1), 1) << "the inner save returned";
    ::close(returned[0]);
    EXPECT_EQ(died, SIGTERM);
    EXPECT_EQ(ReadAll(outer), NewBytes);
    EXPECT_EQ(ReadAll(inner), NewBytes);
    EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
}

}  // namespace
