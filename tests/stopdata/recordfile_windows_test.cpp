// Loading and saving on Windows: devices, files that other programs hold
// open, files with two names, who may open a new file, and names beyond
// ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <aclapi.h>
#include <sddl.h>

#include "checkedfile.h"
#include "expectfailure.h"
#include "faultyfilesystem_windows.h"
#include "recordfile.h"
#include "systemfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

// A handle of another program on path, with the given access and sharing.
class OtherProgram {
public:
    OtherProgram(const std::string& path, DWORD access, DWORD share)
        : handle_(::CreateFileW(FilePath(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr))
    {
    }
    ~OtherProgram() { ::CloseHandle(handle_); }
    bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// A file's DACL as SDDL ("D:P(A;;FA;;;S-1-5-21-…)"); empty if it cannot be
// read.
std::string DaclOf(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(FilePath(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "";
    LPWSTR text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        for (const wchar_t* c = text; *c; ++c)
            sddl += static_cast<char>(*c);  // SDDL is ASCII
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

// The SID of the user who runs the tests, as SDDL ("S-1-5-21-…").
std::string UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return "";
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    std::string sid;
    LPWSTR text = nullptr;
    if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
        for (const wchar_t* c = text; *c; ++c)
            sid += static_cast<char>(*c);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

// A device is refused by its name, before anything is opened: opening a
// serial port or a printer may act on it.  Only an export takes NUL, which
// keeps nothing.
TEST(RecordFileWindows, DevicesAreRefusedByName)
{
    TempDir dir;
    for (const std::string& path : {std::string("NUL"), std::string("CON"), std::string("COM1"),
                                    std::string("nul.txt"), std::string("Lpt1.dat"), std::string("aux .dat"), std::string("COM1:"),
                                    dir / "NUL", dir / "con.csv", std::string("\\\\.\\PhysicalDrive0"),
                                    std::string("\\\\.\\pipe\\haltestellen"), std::string("//./COM1"),
                                    std::string("\\\\?\\GLOBALROOT\\Device\\Null"), std::string("\\\\.\\NUL")}) {
        SCOPED_TRACE(path);
        for (const bool load : {true, false}) {
            Window w(4, 2);
            FaultyFileSystem fs;
            ExpectFailureChangesNothing(w, [&] {
                if (load)
                    LoadRecords(w.table, w.indices, Choose(path), fs);
                else
                    SaveRecords(w.table, w.indices, Choose(path), fs);
            }, "Dateizugriff verweigert");
            EXPECT_TRUE(fs.Calls().empty()) << "the device's name was looked up or opened";
        }
        if (path == "NUL" || path == dir / "NUL" || path == "\\\\.\\NUL")
            EXPECT_NO_THROW(WriteToPath(SystemFileSystem(), path, "x"));
        else
            EXPECT_THROW(WriteToPath(SystemFileSystem(), path, "x"), EInOutError);
    }
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{});
}

// Names that only look like a device's are files.
TEST(RecordFileWindows, NamesThatOnlyLookLikeADeviceAreFiles)
{
    TempDir dir;
    for (const char* name : {"NULL", "COM", "COM10.dat", "xcon", "nul-liste.dat", "con_1"}) {
        SCOPED_TRACE(name);
        Window w(1);
        SaveRecords(w.table, w.indices, Choose(dir / name));
        Window loaded;
        EXPECT_EQ(LoadRecords(loaded.table, loaded.indices, Choose(dir / name)), 2);
    }
}

// Another program writes to the file and lets others only read it: the
// file is locked, loading and saving are refused and it stays as it was.
TEST(RecordFileWindows, AFileThatAnotherProgramWritesIsRefused)
{
    TempDir dir;
    const std::string old = FileOfCount(3);
    WriteAll(dir / "f", old);
    OtherProgram other(dir / "f", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(other.Holds());
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "save");
        Window w(4, 2);
        // It cannot be opened to be locked meanwhile: it is waited for, then
        // refused as another program's save.
        ExpectFailureChangesNothing(w, [&] {
            if (load)
                LoadRecords(w.table, w.indices, Choose(dir / "f"));
            else
                SaveRecords(w.table, w.indices, Choose(dir / "f"));
        }, "Datei wird von einem anderen Programm gespeichert");
    }
    EXPECT_EQ(ReadAll(dir / "f"), old);
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

// Another program reads the file and lets others write it, but not remove
// it: the target cannot be replaced (ReplaceFileW fails with
// ERROR_SHARING_VIOLATION), and the save writes it in place.
TEST(RecordFileWindows, AFileThatMayNotBeRemovedIsSavedInPlace)
{
    TempDir dir;
    WriteAll(dir / "f", FileOfCount(1));
    Window w(4);
    {
        OtherProgram other(dir / "f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(other.Holds());
        Window loaded;
        EXPECT_EQ(LoadRecords(loaded.table, loaded.indices, Choose(dir / "f")), 1);
        FaultyFileSystem fs;
        SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
        const auto& calls = fs.Calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Call& c) { return c.step == Step::SetEndOfFile; }))
            << "not written in place";
    }
    EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1], w.table[2], w.table[3], w.table[4]}));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

// Paths are UTF-8 inside the program and UTF-16 for the system.
TEST(RecordFileWindows, AFileNamedBeyondAsciiRoundTrips)
{
    TempDir dir;
    const std::string name = "\xC3\x9C" "bersicht \xC3\xA4.dat";  // "Übersicht ä.dat"
    std::filesystem::create_directory(FilePath(dir / "Ordner \xE2\x82\xAC"));  // "Ordner €"
    for (const std::string& path : {dir / name, dir / ("Ordner \xE2\x82\xAC/" + name)}) {
        SCOPED_TRACE(path);
        Window w(2);
        SaveRecords(w.table, w.indices, Choose(path));
        SaveRecords(w.table, w.indices, Choose(path));  // over the file, too
        EXPECT_EQ(ReadAll(path), FileOf({w.table[0], w.table[1], w.table[2]}));
        Window loaded;
        EXPECT_EQ(LoadRecords(loaded.table, loaded.indices, Choose(path)), 3);
        EXPECT_EQ(FileOf({loaded.table[0], loaded.table[1], loaded.table[2]}), ReadAll(path));
    }
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"Ordner \xE2\x82\xAC", name}));
}

TEST(RecordFileWindows, APathThatIsNotUtf8IsAnInvalidName)
{
    TempDir dir;
    WriteAll(dir / "f", FileOfCount(1));
    for (const std::string& path : {dir / "\xFC" "bersicht.dat", dir / "f\xC3", dir / "\xED\xA0\x80.dat"}) {
        for (const bool load : {true, false}) {
            Window w(4, 2);
            ExpectFailureChangesNothing(w, [&] {
                if (load)
                    LoadRecords(w.table, w.indices, Choose(path));
                else
                    SaveRecords(w.table, w.indices, Choose(path));
            }, "Ungültiger Dateiname");
        }
    }
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

// Standard output takes the bytes when it is a file, a pipe or NUL, which
// keeps them as /dev/null does, known by its type of device, not its name.
TEST(RecordFileWindows, WriteToOpenTakesFilesPipesAndNul)
{
    TempDir dir;
    const HANDLE file = ::CreateFileW(FilePath(dir / "out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteToOpen(SystemFileSystem(), file, "out", "a;b\r\n");
    ::CloseHandle(file);
    EXPECT_EQ(ReadAll(dir / "out"), "a;b\r\n");

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    WriteToOpen(SystemFileSystem(), writeEnd, "pipe", "c;d\r\n");
    ::CloseHandle(writeEnd);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr));
    ::CloseHandle(readEnd);
    EXPECT_EQ(std::string(buffer, read), "c;d\r\n");

    for (const wchar_t* name : {L"NUL", L"\\\\.\\NUL"}) {
        const HANDLE nul = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(nul, INVALID_HANDLE_VALUE);
        EXPECT_NO_THROW(WriteToOpen(SystemFileSystem(), nul, "NUL", "x"));
        ::CloseHandle(nul);
    }
}

// A table is read from a file or a pipe, as bytes, up to a cap; NUL gives
// none, as it has none.
TEST(RecordFileWindows, ReadAtMostReadsFilesAndPipesAsBytes)
{
    TempDir dir;
    const std::string bytes = "a;b\r\n\x1A\r\n\xFF";
    WriteAll(dir / "in", bytes);
    {
        Descriptor file = OpenStreamToRead(SystemFileSystem(), dir / "in");
        EXPECT_EQ(ReadAtMost(SystemFileSystem(), file.Get(), "in", bytes.size()), bytes);
    }
    {
        Descriptor file = OpenStreamToRead(SystemFileSystem(), dir / "in");
        EXPECT_EQ(ReadAtMost(SystemFileSystem(), file.Get(), "in", bytes.size() - 1), std::nullopt);
    }
    for (const std::size_t max : {bytes.size(), bytes.size() - 1}) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ::CloseHandle(writeEnd);
        const std::optional<std::string> read = ReadAtMost(SystemFileSystem(), readEnd, "pipe", max);
        ::CloseHandle(readEnd);
        EXPECT_EQ(read, max == bytes.size() ? std::optional<std::string>(bytes) : std::nullopt);
    }
    const HANDLE nul =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(IsTerminal(SystemFileSystem(), nul));
    EXPECT_EQ(ReadAtMost(SystemFileSystem(), nul, "NUL", 10), std::string());
    ::CloseHandle(nul);
}

// Windows error codes, as the user reads them.
TEST(RecordFileWindows, ErrorCodesGiveTheMessagesOfTheirLinuxCounterparts)
{
    TempDir dir;
    struct Case {
        int code;
        std::string message;
    };
    const Case cases[] = {
        {ERROR_PATH_NOT_FOUND, "Ungültiger Dateiname"},
        {ERROR_INVALID_NAME, "Ungültiger Dateiname"},
        {ERROR_BAD_PATHNAME, "Ungültiger Dateiname"},
        {ERROR_FILENAME_EXCED_RANGE, "Ungültiger Dateiname"},
        {ERROR_DIRECTORY, "Ungültiger Dateiname"},
        {ERROR_INVALID_DRIVE, "Ungültiger Dateiname"},
        {ERROR_TOO_MANY_OPEN_FILES, "Zu viele geöffnete Dateien"},
        {ERROR_ACCESS_DENIED, "Dateizugriff verweigert"},
        {ERROR_WRITE_PROTECT, "Dateizugriff verweigert"},
        {ERROR_SHARING_VIOLATION, "Dateizugriff verweigert"},
        {ERROR_LOCK_VIOLATION, "Dateizugriff verweigert"},
        {ERROR_HANDLE_DISK_FULL, "Zu wenig Speicherplatz"},
        {ERROR_DISK_FULL, "Zu wenig Speicherplatz"},
        {1295, "Zu wenig Speicherplatz"},
        {ERROR_FILE_TOO_LARGE, "Zu wenig Speicherplatz"},
        {ERROR_HANDLE_EOF, "Versuch hinter dem Dateiende zu lesen"},
        {ERROR_IO_DEVICE, "E/A-Fehler 1117"},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, "E/A-Fehler 1176"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemError(SystemFileSystem(), c.code, dir / "f", "").what(), c.message) << c.code;
    // A missing file is "not found" only in a folder that exists.
    EXPECT_STREQ(SystemError(SystemFileSystem(), ERROR_FILE_NOT_FOUND, dir / "f", "").what(), "Datei nicht gefunden");
    EXPECT_STREQ(SystemError(SystemFileSystem(), ERROR_FILE_NOT_FOUND, dir / "none/f", "").what(), "Ungültiger Dateiname");
}

// A read-only file is loaded but not saved over.
TEST(RecordFileWindows, AReadOnlyFileLoadsButIsNotSavedOver)
{
    TempDir dir;
    const std::string old = FileOfCount(2);
    WriteAll(dir / "f", old);
    ASSERT_TRUE(::SetFileAttributesW(FilePath(dir / "f").c_str(), FILE_ATTRIBUTE_READONLY));
    Window loaded;
    EXPECT_EQ(LoadRecords(loaded.table, loaded.indices, Choose(dir / "f")), 2);
    Window w(4, 2);
    ExpectFailureChangesNothing(w, [&] { SaveRecords(w.table, w.indices, Choose(dir / "f")); },
                                "Dateizugriff verweigert");
    EXPECT_EQ(ReadAll(dir / "f"), old);
    ::SetFileAttributesW(FilePath(dir / "f").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

// A file with two names is written in place, so that both keep it: a new
// file would take the place of one name only.
TEST(RecordFileWindows, AFileWithTwoNamesIsWrittenInPlaceUnderBoth)
{
    TempDir dir;
    WriteAll(dir / "a.dat", FileOfCount(3));
    ASSERT_TRUE(::CreateHardLinkW(FilePath(dir / "b.dat").c_str(), FilePath(dir / "a.dat").c_str(), nullptr));
    Window w(1);
    FaultyFileSystem fs;
    SaveRecords(w.table, w.indices, Choose(dir / "a.dat"), fs);
    const auto& calls = fs.Calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const Call& c) { return c.step == Step::ReplaceFileW; }))
        << "replaced";
    for (const char* name : {"a.dat", "b.dat"})
        EXPECT_EQ(ReadAll(dir / name), FileOf({w.table[0], w.table[1]})) << name;
    EXPECT_TRUE(SameFile(SystemFileSystem(), dir / "a.dat", dir / "b.dat"));
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"a.dat", "b.dat"}));
}

// The real system, but the target (path) reported as the Administrators
// group's, whose owner a new file of the user's does not get.
class AdministratorsFile final : public FileSystem {
public:
    explicit AdministratorsFile(std::string path) : path_(std::move(path)) {}
    bool Replaced() const { return replaced_; }

    HANDLE CreateFileW(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       SECURITY_ATTRIBUTES* security) override
    {
        return real_.CreateFileW(path, access, share, disposition, security);
    }
    BOOL GetFileAttributesExW(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) override
    {
        return real_.GetFileAttributesExW(path, data);
    }
    BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) override
    {
        return real_.GetFileInformationByHandle(file, info);
    }
    BOOL GetFileSecurityW(const std::string& path, SECURITY_INFORMATION information,
                          std::vector<unsigned char>& descriptor) override
    {
        if (path != path_ || information != OWNER_SECURITY_INFORMATION)
            return real_.GetFileSecurityW(path, information, descriptor);
        PSECURITY_DESCRIPTOR administrators = nullptr;
        ULONG size = 0;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BA", SDDL_REVISION_1, &administrators, &size))
            return FALSE;
        const auto* bytes = static_cast<const unsigned char*>(administrators);
        descriptor.assign(bytes, bytes + size);
        ::LocalFree(administrators);
        return TRUE;
    }
    DWORD GetFileType(HANDLE file) override { return real_.GetFileType(file); }
    BOOL GetFileSizeEx(HANDLE file, std::int64_t& size) override { return real_.GetFileSizeEx(file, size); }
    BOOL GetConsoleMode(HANDLE file) override { return real_.GetConsoleMode(file); }
    BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD& read) override
    {
        return real_.ReadFile(file, buffer, size, read);
    }
    BOOL ReadFileAt(HANDLE file, void* buffer, DWORD size, std::int64_t offset, DWORD& read) override
    {
        return real_.ReadFileAt(file, buffer, size, offset, read);
    }
    BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD& written) override
    {
        return real_.WriteFile(file, buffer, size, written);
    }
    BOOL FlushFileBuffers(HANDLE file) override { return real_.FlushFileBuffers(file); }
    BOOL SetEndOfFile(HANDLE file, std::int64_t length) override { return real_.SetEndOfFile(file, length); }
    BOOL SetAllocationSize(HANDLE file, std::int64_t size) override { return real_.SetAllocationSize(file, size); }
    BOOL ReplaceFileW(const std::string& replaced, const std::string& replacement, const std::string& backup) override
    {
        replaced_ = true;
        return real_.ReplaceFileW(replaced, replacement, backup);
    }
    BOOL MoveFileExW(const std::string& from, const std::string& to, DWORD flags) override
    {
        return real_.MoveFileExW(from, to, flags);
    }
    BOOL DeleteFileW(const std::string& path) override { return real_.DeleteFileW(path); }
    BOOL CloseHandle(HANDLE file) override { return real_.CloseHandle(file); }
    BOOL LockFileEx(HANDLE file, DWORD flags, std::int64_t offset) override
    {
        return real_.LockFileEx(file, flags, offset);
    }
    BOOL SetFilePointerEx(HANDLE file, std::int64_t offset) override { return real_.SetFilePointerEx(file, offset); }
    BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) override
    {
        return real_.SetConsoleCtrlHandler(routine, add);
    }
    void ExitProcess(UINT code) override { real_.ExitProcess(code); }

private:
    std::string path_;
    FileSystem& real_ = SystemFileSystem();
    bool replaced_ = false;
};

// A new file in the target's place has the user's owner (an elevated
// administrator's new files: the Administrators group's), which
// ReplaceFileW does not change: a file of another owner is written in
// place, so that it stays its owner's.  Wine neither lets the test give a
// file to the Administrators group nor keeps another owner than the user,
// so there the owner is reported by the file system above.  A volume that
// keeps no owners (FAT) replaces the file as before.
TEST(RecordFileWindows, AFileOfAnotherOwnerIsWrittenInPlace)
{
    struct Case {
        const char* what;
        bool administrators;
        std::vector<Fault> faults;
        bool inPlace;
    };
    const Case cases[] = {
        {"the user's own file", false, {}, false},
        {"the Administrators' file", true, {}, true},
        {"a volume without owners", false,
         {{Step::GetFileSecurityW, 1, ERROR_NOT_SUPPORTED}, {Step::GetFileSecurityW, 2, ERROR_NOT_SUPPORTED}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteAll(dir / "f", FileOfCount(3));
        Window w(1);
        FaultyFileSystem faulty(c.faults);
        AdministratorsFile administrators(dir / "f");
        FileSystem& fs = c.administrators ? static_cast<FileSystem&>(administrators) : faulty;
        SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
        const auto& calls = faulty.Calls();
        const bool replaced = c.administrators ? administrators.Replaced()
                                               : std::any_of(calls.begin(), calls.end(), [](const Call& call) {
                                                     return call.step == Step::ReplaceFileW;
                                                 });
        EXPECT_EQ(!replaced, c.inPlace);
        EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1]}));
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
    }
}

// The new file that is to replace a file is made with that file's DACL,
// not merged with what the folder passes on, so that nobody may open it
// while it is written whom the old file keeps out; here the old file is
// the user's alone, in a folder that lets everyone read.  A new target is
// made with what the folder passes on, as any new file there, which is
// what it ends with.  Looked at before every call; the entries compared,
// as Wine keeps no flags.
TEST(RecordFileWindows, TheNewFileIsAtNoMomentOpenToMoreThanTheOldOne)
{
    const auto entries = [](const std::string& dacl) { return dacl.substr(std::min(dacl.find('('), dacl.size())); };
    PSECURITY_DESCRIPTOR usersAlone = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        FilePath("D:P(A;;FA;;;" + UserSid() + ")").c_str(), SDDL_REVISION_1, &usersAlone, nullptr));
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "over a file" : "a new file");
        TempDir dir;
        WriteAll(dir / "any", "");
        const std::string inherited = entries(DaclOf(dir / "any"));
        if (exists) {
            WriteAll(dir / "f", FileOfCount(3));
            ASSERT_TRUE(::SetFileSecurityW(FilePath(dir / "f").c_str(),
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, usersAlone));
        }
        const std::string old = exists ? entries(DaclOf(dir / "f")) : inherited;
        ASSERT_NE(old, "");
        if (exists) {
            ASSERT_NE(old, inherited);
        }
        FaultyFileSystem fs;
        int looks = 0;
        fs.BeforeEachCall([&] {
            const auto& calls = fs.Calls();
            const auto made = std::find_if(calls.begin(), calls.end(), [](const Call& c) {
                return c.step == Step::CreateFileW && !c.failed && IsTemporaryOf(c.path.substr(c.path.find_last_of("\\/") + 1), "f");
            });
            if (made == calls.end() || !std::filesystem::exists(FilePath(made->path)))
                return;
            ++looks;
            EXPECT_EQ(entries(DaclOf(made->path)), old) << "after call " << calls.size();
        });
        Window w(1);
        SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
        EXPECT_GT(looks, 2);
        EXPECT_EQ(entries(DaclOf(dir / "f")), old);
        EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1]}));
        EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"any", "f"}));
    }
    ::LocalFree(usersAlone);
}
// Another save of ours holds the file's lock (LockFileEx on its byte far
// past the end, through a handle that shares everything): a save, also one
// in place, and a load wait for it and are refused while it holds on, and
// go on once it lets go.
TEST(RecordFileWindows, AnotherSavesLockIsWaitedFor)
{
    TempDir dir;
    const std::string old = FileOfCount(3);
    WriteAll(dir / "f", old);
    ASSERT_TRUE(::CreateHardLinkW(FilePath(dir / "g").c_str(), FilePath(dir / "f").c_str(), nullptr));
    const HANDLE other = ::CreateFileW(FilePath(dir / "f").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    ASSERT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "save");
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] {
            if (load)
                LoadRecords(w.table, w.indices, Choose(dir / "f"));
            else
                SaveRecords(w.table, w.indices, Choose(dir / "f"));
        }, "Datei wird von einem anderen Programm gespeichert");
    }
    EXPECT_EQ(ReadAll(dir / "f"), old);

    Window w(4);
    FaultyFileSystem fs;
    fs.During(Step::LockFileEx, 2, [&] { ::UnlockFileEx(other, 0, 1, 0, &at); });
    SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
    ::CloseHandle(other);
    EXPECT_EQ(ReadAll(dir / "g"), FileOf({w.table[0], w.table[1], w.table[2], w.table[3], w.table[4]}));
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"f", "g"}));
}

// Ctrl-C or the console's closing during a save: the handler, called as
// the system calls it on a thread of its own, waits for the save's end
// and then leaves the program to the system's own handling (FALSE); the
// save itself ends the program as after Ctrl-C once it has ended.
TEST(RecordFileWindows, AConsoleEventDuringASaveWaitsForItsEnd)
{
    TempDir dir;
    WriteAll(dir / "f", FileOfCount(3));
    Window w(1);
    FaultyFileSystem fs;
    std::atomic<int> handled = -1;
    std::thread console;
    fs.During(Step::FlushFileBuffers, 1, [&] {
        ASSERT_NE(fs.ctrlHandler, nullptr);
        console = std::thread([&] { handled = fs.ctrlHandler(CTRL_C_EVENT); });
        ::Sleep(200);
        EXPECT_EQ(handled, -1) << "the handler did not wait for the save";
        EXPECT_FALSE(fs.exitCode);
    });
    SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
    console.join();
    EXPECT_EQ(handled, FALSE);
    EXPECT_EQ(fs.exitCode, std::optional<UINT>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1]}));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

}  // namespace
