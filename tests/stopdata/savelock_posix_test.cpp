// Two saves of one file at once, and a load during a save: a save holds
// the target's lock from when it looks at it until it is replaced or
// written in place, a second one waits for it (up to about two seconds)
// or is refused with nothing written, and a load never reads a file half
// written in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

constexpr char BusyMessage[] = "Datei wird von einem anderen Programm gespeichert";

// Another program's save of bytes to path, in a child process, held still
// just before the nth call of step until told to go on.
class HeldSave {
public:
    HeldSave(const std::string& path, const std::string& bytes, Step step, int nth)
    {
        if (::pipe(held_) != 0 || ::pipe(go_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            FaultyFileSystem fs;
            fs.During(step, nth, [this] {
                char c = 0;
                if (::write(held_[1], "h", 1) != 1 || ::read(go_[0], &c, 1) != 1)
                    ::_exit(3);
            });
            try {
                SaveFile(path, bytes, fs);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(held_[1]);
        ::close(go_[0]);
    }
    ~HeldSave()
    {
        if (pid_ > 0)
            Finish();
    }
    HeldSave(const HeldSave&) = delete;
    HeldSave& operator=(const HeldSave&) = delete;

    // Whether the save came to the call and holds still there.
    bool Held()
    {
        char c = 0;
        return ::read(held_[0], &c, 1) == 1;
    }
    void GoOn()
    {
        if (go_[1] >= 0 && ::write(go_[1], "g", 1) == 1) {
            ::close(go_[1]);
            go_[1] = -1;
        }
    }
    // The child's exit code: 0 when it saved.
    int Finish()
    {
        GoOn();
        const int code = WaitForChild(pid_);
        pid_ = -1;
        ::close(held_[0]);
        return code;
    }

private:
    int held_[2]{-1, -1};
    int go_[2]{-1, -1};
    pid_t pid_ = -1;
};

// The message of a failed save, empty on success.
std::string Save(const std::string& path, const std::string& bytes, FileSystem& fs)
{
    try {
        SaveFile(path, bytes, fs);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// As seen: the file has two names and so is written in place; save A (500
// records) is held before it cuts the file, save B (one record) comes
// meanwhile.  B waits for A's end and then saves, or, while A holds on,
// is refused after its wait with nothing written; either way the file ends
// whole, under both names.  Before, both saves reported success and the
// file held B's record and 499 records of zero bytes.  A save that replaces
// the file (one name) is held before its rename; B, whose own rename the
// folder refuses so that it writes in place, must write the file A put in
// place, not the old one A's rename took away.
TEST(SaveLock, TwoSavesOfOneFileAtOnceLeaveItWhole)
{
    const std::string a = FileOfCount(500), b = FileOfCount(1), old = FileOfCount(20);
    struct Case {
        const char* what;
        bool twoNames;
        Step hold;         // where A holds still
        bool aGoesOnSoon;  // A goes on once B is waiting; else only after B's end
        std::vector<Fault> bFaults;
    };
    const Case cases[] = {
        {"in place, B waits for A", true, Step::Ftruncate, true, {}},
        {"in place, B refused while A holds on", true, Step::Ftruncate, false, {}},
        {"replaced, B waits and writes in place what A put there", false, Step::RenameAt, true,
         {{Step::RenameAt, 1, EACCES}}},
        {"replaced, B refused while A holds on", false, Step::RenameAt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "h.dat";
        WriteAll(path, old);
        if (c.twoNames) {
            ASSERT_EQ(::link(path.c_str(), (dir / "zweiter.dat").c_str()), 0);
        }

        HeldSave saveA(path, a, c.hold, 1);
        ASSERT_TRUE(saveA.Held());
        FaultyFileSystem fs(c.bFaults);
        // B has found the file locked and opened it again: A ends before B
        // tries once more, so that B then locks the file it opened.
        std::optional<int> aEnded;
        if (c.aGoesOnSoon)
            fs.During(Step::Flock, 2, [&] { aEnded = saveA.Finish(); });
        const std::string message = Save(path, b, fs);
        if (!aEnded)
            aEnded = saveA.Finish();
        EXPECT_EQ(*aEnded, 0) << "A saved";

        EXPECT_EQ(message, c.aGoesOnSoon ? "" : BusyMessage);
        EXPECT_EQ(Describe(ReadAll(path), a, b), Describe(c.aGoesOnSoon ? b : a, a, b));
        if (c.twoNames) {
            EXPECT_TRUE(std::filesystem::equivalent(path, dir / "zweiter.dat"));
        }
        EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
        EXPECT_EQ(fs.OpenDescriptors(), 0);
    }
}

// A load while a save writes the file in place (20 old records, 3 new ones
// written, not yet cut) waits for the save's end and loads the new
// records, or is refused while the save holds on; the table then stays as
// it was.  Before, it loaded the 3 new records and 17 old ones.
TEST(SaveLock, ALoadNeverReadsAFileHalfWrittenInPlace)
{
    const std::string old = FileOfCount(20);
    for (const bool saveGoesOnSoon : {true, false}) {
        SCOPED_TRACE(saveGoesOnSoon ? "the save goes on" : "the save holds on");
        TempDir dir;
        const std::string path = dir / "h.dat";
        WriteAll(path, old);
        ASSERT_EQ(::link(path.c_str(), (dir / "zweiter.dat").c_str()), 0);
        Window w(3);
        const std::string fresh = FileOf({w.table[0], w.table[1], w.table[2]});

        HeldSave save(path, fresh, Step::Ftruncate, 1);
        ASSERT_TRUE(save.Held());
        FaultyFileSystem fs;
        std::optional<int> saveEnded;
        if (saveGoesOnSoon)
            fs.During(Step::Flock, 2, [&] { saveEnded = save.Finish(); });
        Window loaded(7, 5);
        const WindowState before = StateOf(loaded);
        std::string message;
        try {
            LoadRecords(loaded.table, loaded.indices, Choose(path), fs);
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (!saveEnded)
            saveEnded = save.Finish();
        EXPECT_EQ(*saveEnded, 0);
        if (saveGoesOnSoon) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(loaded.indices.LastIndex(), 2);
            EXPECT_EQ(FileOf({loaded.table[0], loaded.table[1], loaded.table[2]}), fresh);
        } else {
            EXPECT_EQ(message, BusyMessage);
            EXPECT_TRUE(StateOf(loaded).table == before.table);
            EXPECT_EQ(loaded.indices.LastIndex(), 7);
        }
        EXPECT_EQ(fs.OpenDescriptors(), 0);
    }
}

// Loads share their lock: a load while another program holds a shared lock
// (another load) goes on at once, and a save waits for the loads.
TEST(SaveLock, LoadsShareTheLockThatASaveHoldsAlone)
{
    TempDir dir;
    const std::string path = dir / "h.dat";
    WriteAll(path, FileOfCount(2));
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);

    FaultyFileSystem loading;
    Window w;
    EXPECT_EQ(LoadRecords(w.table, w.indices, Choose(path), loading), 2);
    EXPECT_FALSE(std::any_of(loading.Calls().begin(), loading.Calls().end(),
                             [](const Call& c) { return c.step == Step::Flock && c.nth > 1; }))
        << "the load did not wait";

    FaultyFileSystem saving;
    saving.During(Step::Flock, 2, [&] { ::close(reader); });  // the other load ends
    EXPECT_EQ(Save(path, FileOfCount(1), saving), "");
    EXPECT_EQ(ReadAll(path), FileOfCount(1));
}

// A file system that cannot lock (ENOLCK: NFS mounted with nolock, some
// FUSE file systems) is loaded and saved unlocked.
TEST(SaveLock, WithoutLocksTheFileIsLoadedAndSavedAllTheSame)
{
    TempDir dir;
    const std::string path = dir / "h.dat";
    WriteAll(path, FileOfCount(2));
    ASSERT_EQ(::link(path.c_str(), (dir / "zweiter.dat").c_str()), 0);
    FaultyFileSystem saving({{Step::Flock, 1, ENOLCK}});
    EXPECT_EQ(Save(path, FileOfCount(3), saving), "");
    EXPECT_TRUE(saving.Fired());
    EXPECT_EQ(ReadAll(dir / "zweiter.dat"), FileOfCount(3));
    FaultyFileSystem loading({{Step::Flock, 1, ENOLCK}});
    Window w;
    EXPECT_EQ(LoadRecords(w.table, w.indices, Choose(path), loading), 3);
    EXPECT_TRUE(loading.Fired());
}

}  // namespace
