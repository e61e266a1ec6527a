// Loading and saving on POSIX systems: file types, permissions, modes and
// links.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "expectfailure.h"
#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

// A Unix socket that a process listens on: opening it fails with an error
// of its own.
void MakeSocket(const TempDir& dir)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir / "socket";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

struct PathCase {
    std::string path, message;
};

void ExpectLoadsRefused(const std::vector<PathCase>& cases)
{
    for (const PathCase& c : cases) {
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] { LoadRecords(w.table, w.indices, Choose(c.path)); }, c.message);
    }
}

void ExpectSavesRefused(const std::vector<PathCase>& cases)
{
    for (const PathCase& c : cases) {
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] { SaveRecords(w.table, w.indices, Choose(c.path)); }, c.message);
    }
}

// Beside the files and folders of RecordFile.LoadAndSaveErrorsFromRealFiles; a
// name too long for the file system, which Wine reports as not found.
TEST(RecordFile, LoadErrorsFromRealFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    MakeSocket(dir);
    ExpectLoadsRefused({
        {dir / std::string(300, 'n'), "Ungültiger Dateiname"},
        {dir / "pipe", "Dateizugriff verweigert"},
        {dir / "socket", "Dateizugriff verweigert"},
        {"/dev/zero", "Dateizugriff verweigert"},
    });
}

TEST(RecordFile, SaveErrorsFromRealFiles)
{
    TempDir dir;
    WriteAll(dir / "plain", "");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    std::filesystem::create_directory(dir / "folder");
    MakeSocket(dir);
    ExpectSavesRefused({
        {dir / "pipe", "Dateizugriff verweigert"},
        {dir / "socket", "Dateizugriff verweigert"},
        {"/dev/null", "Dateizugriff verweigert"},
    });
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"folder", "pipe", "plain", "socket"}));
}

// Records reach no terminal, also not through a name of one of the
// program's own open files, which a save otherwise writes through.
TEST(RecordFile, SaveWritesNoRecordsToATerminal)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string name = ::ptsname(terminal);
    const int side = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    ExpectSavesRefused({
        {name, "Dateizugriff verweigert"},
        {"/dev/fd/" + std::to_string(side), "Dateizugriff verweigert"},
        {"/proc/self/fd/" + std::to_string(side), "Dateizugriff verweigert"},
    });
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_EQ(::read(terminal, &byte, 1), -1) << "the terminal got bytes";
    ::close(side);
    ::close(terminal);
}

// A device node with no driver behind it: opening it fails with an error of
// its own.  Only root may make one.
TEST(RecordFile, DeviceWithoutADriverIsRefused)
{
    if (!IsRoot())
        GTEST_SKIP() << "making a device node (mknod) needs root";
    TempDir dir;
    ASSERT_EQ(::mknod((dir / "device").c_str(), S_IFCHR | 0666, ::makedev(240, 0)), 0);
    ExpectLoadsRefused({{dir / "device", "Dateizugriff verweigert"}});
    ExpectSavesRefused({{dir / "device", "Dateizugriff verweigert"}});
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"device"});
}

TEST(RecordFile, ErrorsThatRealFilesCannotGiveOnDemand)
{
    struct Case {
        bool load;
        testfiles::Fault fault;
        std::string message;
        int code;
        const char* call;  // the failing call, kept with the system's error
    };
    using testfiles::Step;
    const Case cases[] = {
        {true, {Step::Read, 1, EIO}, "E/A-Fehler 5", 5, "read"},
        {true, {Step::Open, 1, EMFILE}, "Zu viele geöffnete Dateien", 4, "open"},
        {true, {Step::Open, 1, EBUSY}, "E/A-Fehler 16", 16, "open"},
        {true, {Step::Close, 1, EIO}, "E/A-Fehler 5", 5, "close"},
        {false, {Step::Write, 1, EFBIG}, "Zu wenig Speicherplatz", 101, "write"},
        {false, {Step::Write, 1, ENOSPC}, "Zu wenig Speicherplatz", 101, "write"},
        {false, {Step::Write, 1, EDQUOT}, "Zu wenig Speicherplatz", 101, "write"},
        {false, {Step::Fsync, 1, EIO}, "E/A-Fehler 5", 5, "fsync"},
        {false, {Step::RenameAt, 1, EROFS}, "Dateizugriff verweigert", 5, "renameat"},
        {false, {Step::OpenFolderAt, 1, ENFILE}, "Zu viele geöffnete Dateien", 4, "openat"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string old = FileOfCount(3);
        WriteAll(dir / "f", old);
        testfiles::FaultyFileSystem fs({c.fault});
        Window w(4, 2);
        try {
            if (c.load)
                LoadRecords(w.table, w.indices, Choose(dir / "f"), fs);
            else
                SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_STREQ(e.Call(), c.call);
            EXPECT_EQ(e.NativeCode(), c.fault.error);
        }
        EXPECT_TRUE(fs.Fired()) << c.message;
        EXPECT_EQ(w.indices.LastIndex(), 4);
        EXPECT_EQ(TextOf(w.table[0].Haltestelle), "alt 0");
        EXPECT_EQ(ReadAll(dir / "f"), old) << c.message;
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"}) << c.message;
    }
}

TEST(RecordFile, SaveKeepsTheModeOfAnExistingFileAndGivesANewOneTheUmaskDefault)
{
    TempDir dir;
    WriteAll(dir / "old", "");
    ::chmod((dir / "old").c_str(), 0640);
    const mode_t previous = ::umask(027);
    Window w;
    SaveRecords(w.table, w.indices, Choose(dir / "old"));
    SaveRecords(w.table, w.indices, Choose(dir / "new"));
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less 027
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"new", "old"}));
}

TEST(RecordFile, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    WriteAll(dir / "data/real", "old");
    std::filesystem::create_symlink("data/real", dir / "link");
    Window w;
    SaveRecords(w.table, w.indices, Choose(dir / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadAll(dir / "data/real"), Bytes(w.table[0]));
    EXPECT_EQ(FolderContents(dir / "data"), std::vector<std::string>{"real"});

    // A link to a file that does not exist yet creates that file.
    std::filesystem::create_symlink("data/later", dir / "dangling");
    SaveRecords(w.table, w.indices, Choose(dir / "dangling"));
    EXPECT_EQ(ReadAll(dir / "data/later"), Bytes(w.table[0]));
}

// The permission steps run as "nobody" when the tests run as root, else as
// the user who runs them, who owns the files: so no mode below lets its
// owner do what it refuses.
TEST(RecordFile, PermissionsAsAnUnprivilegedUser)
{
    TempDir dir;
    const std::string records = FileOfCount(2);
    WriteAll(dir / "readonly", records);
    ::chmod((dir / "readonly").c_str(), 0444);
    WriteAll(dir / "secret", records);
    ::chmod((dir / "secret").c_str(), 0);
    std::filesystem::create_directory(dir / "locked");
    WriteAll(dir / "locked/writable", records);
    ::chmod((dir / "locked/writable").c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);

    // Exit codes: 0 as expected, 1 wrong, 2 no error at all.
    auto expectError = [](auto operation, const std::string& message) {
        try {
            operation();
            return 2;
        } catch (const std::exception& e) {
            return e.what() == message ? 0 : 1;
        }
    };
    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w;
        LoadRecords(w.table, w.indices, Choose(dir / "readonly"));
        return w.indices.LastIndex() == 1 ? 0 : 1;
    }), 0) << "a read-only file loads";
    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w;
        return expectError([&] { LoadRecords(w.table, w.indices, Choose(dir / "secret")); },
                           "Dateizugriff verweigert");
    }), 0) << "an unreadable file";
    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w;
        return expectError([&] { SaveRecords(w.table, w.indices, Choose(dir / "readonly")); },
                           "Dateizugriff verweigert");
    }), 0) << "a read-only target";
    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w;
        return expectError([&] { SaveRecords(w.table, w.indices, Choose(dir / "locked/new")); },
                           "Dateizugriff verweigert");
    }), 0) << "a new file in a locked folder";
    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w(2);
        SaveRecords(w.table, w.indices, Choose(dir / "locked/writable"));
        return 0;
    }), 0) << "a writable file in a locked folder is written in place";

    EXPECT_EQ(ReadAll(dir / "readonly"), records);
    EXPECT_EQ(ReadAll(dir / "locked/writable").size(), 3 * RecordSize);
    EXPECT_EQ(FolderContents(dir / "locked"), std::vector<std::string>{"writable"});
}

// A folder in which an unprivileged user may save but not do everything a
// save does (mode given), holding a file f that the user may write: the
// save succeeds and leaves nothing beside f.
void ExpectUnprivilegedSaveInFolder(mode_t folderMode)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    WriteAll(dir / "folder/f", FileOfCount(2));
    ::chmod((dir / "folder/f").c_str(), 0666);
    ::chmod((dir / "folder").c_str(), folderMode);

    EXPECT_EQ(testfiles::RunUnprivileged([&] {
        Window w(2);
        try {
            SaveRecords(w.table, w.indices, Choose(dir / "folder/f"));
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        return 0;
    }), 0);

    // Its owner may not read a folder of mode 0333 either.
    ::chmod((dir / "folder").c_str(), 0755);
    EXPECT_EQ(ReadAll(dir / "folder/f"), FileOf({Window(2).table[0], Window(2).table[1], Window(2).table[2]}));
    EXPECT_EQ(FolderContents(dir / "folder"), std::vector<std::string>{"f"});
}

// A folder that may be written but not read cannot be opened to be synced;
// the save goes on without that sync.
TEST(RecordFile, SavesAsAnUnprivilegedUserInAFolderThatCannotBeRead)
{
    ExpectUnprivilegedSaveInFolder(0333);
}

// In a sticky folder (as /tmp is), another's file that the user may write
// cannot be replaced by a new one, only written in place.
TEST(RecordFile, SavesAsAnUnprivilegedUserOverAnothersFileInAStickyFolder)
{
    if (!IsRoot())
        GTEST_SKIP() << "a file of another user needs root to set up";
    ExpectUnprivilegedSaveInFolder(01777);
}

}  // namespace
