#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

const FileChooser Cancel = [] { return std::optional<std::string>(); };

// Expects a load or save to fail with the given message and to leave the
// table and both indices exactly as they were.
template <typename Operation>
void ExpectFailureChangesNothing(Window& w, Operation operation, const std::string& message)
{
    const TDatensaetze before = w.table;
    const int last = w.indices.LastIndex();
    const int current = w.indices.CurrentIndex();
    try {
        operation();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(std::memcmp(before.data(), w.table.data(), sizeof before), 0) << message;
    EXPECT_EQ(w.indices.LastIndex(), last);
    EXPECT_EQ(w.indices.CurrentIndex(), current);
    EXPECT_EQ(w.notified, 0);
}

TEST(RecordFile, SaveThenLoadIsByteIdenticalIncludingUnusedBytes)
{
    TempDir dir;
    Window w(2);
    // Meaningful text, then leftovers of a longer text behind it.
    std::memset(&w.table[1], 0xA5, sizeof(THaltestelle));
    w.table[1].Haltestelle.Length = 3;
    w.table[1].Werbung.Length = 0;
    w.table[1].Fahrzeugtyp = 9;
    SaveRecords(w.table, w.indices, Choose(dir / "halte.dat"));

    const std::string expected = Bytes(w.table[0]) + Bytes(w.table[1]) + Bytes(w.table[2]);
    EXPECT_EQ(ReadAll(dir / "halte.dat"), expected);

    Window fresh;
    EXPECT_EQ(LoadRecords(fresh.table, fresh.indices, Choose(dir / "halte.dat")), 3);
    EXPECT_EQ(fresh.indices.LastIndex(), 2);
    EXPECT_EQ(FileOf({fresh.table[0], fresh.table[1], fresh.table[2]}), expected);
}

TEST(RecordFile, SaveWritesExactlyTheRecordsInUse)
{
    TempDir dir;
    for (int last : {0, 299, 499}) {
        Window w(last);
        SaveRecords(w.table, w.indices, Choose(dir / "f"));
        EXPECT_EQ(ReadAll(dir / "f").size(), (last + 1) * RecordSize) << last;
    }
}

TEST(RecordFile, LoadReadsWholeRecordsAndIgnoresATrailingPart)
{
    struct Case {
        std::size_t bytes;
        int lastIndex;
    };
    // Loading starts from LastIndex 7; an empty file keeps it.
    const std::string full = FileOfCount(500) + std::string(RecordSize - 1, 'x');
    for (const Case c : {Case{0, 7}, Case{173, 7}, Case{174, 0}, Case{175, 0}, Case{1000, 4},
                         Case{full.size(), 499}}) {
        TempDir dir;
        const std::string content = full.substr(0, c.bytes);
        WriteAll(dir / "f", content);
        Window w(7, 3);
        const std::size_t n = c.bytes / RecordSize;
        EXPECT_EQ(LoadRecords(w.table, w.indices, Choose(dir / "f")), static_cast<int>(n)) << c.bytes;
        EXPECT_EQ(w.indices.LastIndex(), c.lastIndex) << c.bytes;
        EXPECT_EQ(FileOf(std::vector<THaltestelle>(w.table.begin(), w.table.begin() + static_cast<long>(n))),
                  content.substr(0, n * RecordSize));
        for (std::size_t i = n; i <= 7; ++i) {
            EXPECT_EQ(w.table[i].Haltestelle.Length, 0) << "slot " << i << " not blank";
            EXPECT_EQ(w.table[i].Fahrzeugtyp, 0);
        }
        if (n < 8) {
            EXPECT_EQ(TextOf(w.table[8].Haltestelle), "alt 8");  // above the old LastIndex
        }
    }
}

TEST(RecordFile, LoadMovesAndShowsCurrentIndexOnlyWhenItMustMove)
{
    TempDir dir;
    WriteAll(dir / "f", FileOfCount(3));
    Window moved(7, 6);
    LoadRecords(moved.table, moved.indices, Choose(dir / "f"));
    EXPECT_EQ(moved.indices.CurrentIndex(), 2);
    EXPECT_EQ(moved.notified, 1);

    Window stays(7, 0);
    LoadRecords(stays.table, stays.indices, Choose(dir / "f"));
    EXPECT_EQ(stays.indices.CurrentIndex(), 0);
    EXPECT_EQ(stays.notified, 0);
}

TEST(RecordFile, CancelChangesNothing)
{
    TempDir dir;
    Window w(4, 2);
    ExpectFailureChangesNothing(w, [&] {
        EXPECT_EQ(LoadRecords(w.table, w.indices, Cancel), std::nullopt);
        SaveRecords(w.table, w.indices, Cancel);
        throw std::runtime_error("cancelled");
    }, "cancelled");
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// A Unix socket that a process listens on, and a device node with no
// driver behind it: opening either fails with an error of its own.
void MakeSocketAndDevice(const TempDir& dir)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir / "socket";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
    ASSERT_EQ(::mknod((dir / "device").c_str(), S_IFCHR | 0666, ::makedev(240, 0)), 0);
}

TEST(RecordFile, LoadErrorsFromRealFiles)
{
    TempDir dir;
    WriteAll(dir / "plain", FileOfCount(1));
    WriteAll(dir / "501", FileOfCount(501));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    std::filesystem::create_directory(dir / "folder");
    MakeSocketAndDevice(dir);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {dir / "missing", "Datei nicht gefunden"},
        {dir / "no-folder/f", "Ungültiger Dateiname"},
        {dir / "plain/f", "Ungültiger Dateiname"},
        {dir / std::string(300, 'n'), "Ungültiger Dateiname"},
        {dir / "folder", "Dateizugriff verweigert"},
        {dir / "pipe", "Dateizugriff verweigert"},
        {dir / "socket", "Dateizugriff verweigert"},
        {dir / "device", "Dateizugriff verweigert"},
        {"/dev/zero", "Dateizugriff verweigert"},
        {dir / "501", "Die Datei enthält mehr als 500 Datensätze."},
    };
    for (const Case& c : cases) {
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] { LoadRecords(w.table, w.indices, Choose(c.path)); }, c.message);
    }
}

TEST(RecordFile, SaveErrorsFromRealFiles)
{
    TempDir dir;
    WriteAll(dir / "plain", "");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    std::filesystem::create_directory(dir / "folder");
    MakeSocketAndDevice(dir);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {dir / "no-folder/f", "Ungültiger Dateiname"},
        {dir / "plain/f", "Ungültiger Dateiname"},
        {dir / "folder", "Dateizugriff verweigert"},
        {dir / "pipe", "Dateizugriff verweigert"},
        {dir / "socket", "Dateizugriff verweigert"},
        {dir / "device", "Dateizugriff verweigert"},
        {"/dev/null", "Dateizugriff verweigert"},
    };
    for (const Case& c : cases) {
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] { SaveRecords(w.table, w.indices, Choose(c.path)); }, c.message);
    }
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::vector<std::string>{"device", "folder", "pipe", "plain", "socket"}));
}

TEST(RecordFile, ErrorsThatRealFilesCannotGiveOnDemand)
{
    struct Case {
        bool load;
        testfiles::Fault fault;
        std::string message;
        int code;
    };
    using testfiles::Step;
    const Case cases[] = {
        {true, {Step::Read, 1, EIO}, "E/A-Fehler 5", 5},
        {true, {Step::Open, 1, EMFILE}, "Zu viele geöffnete Dateien", 4},
        {true, {Step::Open, 1, EBUSY}, "E/A-Fehler 16", 16},
        {true, {Step::Close, 1, EIO}, "E/A-Fehler 5", 5},
        {false, {Step::Write, 1, EFBIG}, "Zu wenig Speicherplatz", 101},
        {false, {Step::Write, 1, ENOSPC}, "Zu wenig Speicherplatz", 101},
        {false, {Step::Write, 1, EDQUOT}, "Zu wenig Speicherplatz", 101},
        {false, {Step::Fsync, 1, EIO}, "E/A-Fehler 5", 5},
        {false, {Step::Rename, 1, EXDEV}, "E/A-Fehler 18", 18},
        {false, {Step::Open, 1, ENFILE}, "Zu viele geöffnete Dateien", 4},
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

TEST(RecordFile, PermissionsAsAnUnprivilegedUser)
{
    TempDir dir;
    const std::string records = FileOfCount(2);
    WriteAll(dir / "readonly", records);
    ::chmod((dir / "readonly").c_str(), 0444);
    WriteAll(dir / "secret", records);
    ::chmod((dir / "secret").c_str(), 0600);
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
    EXPECT_EQ(testfiles::RunAsNobody([&] {
        Window w;
        LoadRecords(w.table, w.indices, Choose(dir / "readonly"));
        return w.indices.LastIndex() == 1 ? 0 : 1;
    }), 0) << "a read-only file loads";
    EXPECT_EQ(testfiles::RunAsNobody([&] {
        Window w;
        return expectError([&] { LoadRecords(w.table, w.indices, Choose(dir / "secret")); },
                           "Dateizugriff verweigert");
    }), 0) << "an unreadable file";
    EXPECT_EQ(testfiles::RunAsNobody([&] {
        Window w;
        return expectError([&] { SaveRecords(w.table, w.indices, Choose(dir / "readonly")); },
                           "Dateizugriff verweigert");
    }), 0) << "a read-only target";
    EXPECT_EQ(testfiles::RunAsNobody([&] {
        Window w;
        return expectError([&] { SaveRecords(w.table, w.indices, Choose(dir / "locked/new")); },
                           "Dateizugriff verweigert");
    }), 0) << "a new file in a locked folder";
    EXPECT_EQ(testfiles::RunAsNobody([&] {
        Window w(2);
        SaveRecords(w.table, w.indices, Choose(dir / "locked/writable"));
        return 0;
    }), 0) << "a writable file in a locked folder is written in place";

    EXPECT_EQ(ReadAll(dir / "readonly"), records);
    EXPECT_EQ(ReadAll(dir / "locked/writable").size(), 3 * RecordSize);
    EXPECT_EQ(FolderContents(dir / "locked"), std::vector<std::string>{"writable"});
}

// Folders in which a user may save but not everything a save does: one
// that may be written but not read, so it cannot be opened to be synced,
// and a sticky one (as /tmp is), in which another's file that the user
// may write cannot be replaced by a new one, only written in place.
TEST(RecordFile, SavesAsAnUnprivilegedUserInFoldersThatRefuseAStep)
{
    struct Case {
        const char* what;
        mode_t folderMode;
    };
    for (const Case c : {Case{"a folder of mode 0333", 0333}, Case{"a sticky folder of mode 1777", 01777}}) {
        TempDir dir;
        std::filesystem::create_directory(dir / "folder");
        WriteAll(dir / "folder/f", FileOfCount(2));
        ::chmod((dir / "folder/f").c_str(), 0666);  // root's, and writable by all
        ::chmod((dir / "folder").c_str(), c.folderMode);

        EXPECT_EQ(testfiles::RunAsNobody([&] {
            Window w(2);
            try {
                SaveRecords(w.table, w.indices, Choose(dir / "folder/f"));
            } catch (const std::exception& e) {
                std::cerr << c.what << ": " << e.what() << "\n";
                return 1;
            }
            return 0;
        }), 0) << c.what;

        EXPECT_EQ(ReadAll(dir / "folder/f"), FileOf({Window(2).table[0], Window(2).table[1], Window(2).table[2]}))
            << c.what;
        EXPECT_EQ(FolderContents(dir / "folder"), std::vector<std::string>{"f"}) << c.what;
    }
}

}  // namespace
