// Every call that loading and saving make to the Windows file system fails
// in turn (faultinjection.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include "checkedfile.h"
#include "faultyfilesystem_windows.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

// SaveInPlace: the folder refuses the new file; SaveReplaceRefused: another
// program holds the target open without letting it be removed;
// SaveHardLinked: the target has a second name, which it keeps.
enum class Operation { Load, SaveOverFile, SaveNewFile, SaveInPlace, SaveReplaceRefused, SaveHardLinked };

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::Load: return "Load";
    case Operation::SaveOverFile: return "SaveOverFile";
    case Operation::SaveNewFile: return "SaveNewFile";
    case Operation::SaveInPlace: return "SaveInPlace";
    case Operation::SaveReplaceRefused: return "SaveReplaceRefused";
    case Operation::SaveHardLinked: return "SaveHardLinked";
    }
    return "";
}

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

using Kind = FaultKind<DWORD>;

const Kind Kinds[] = {
    {"IoDevice", ERROR_IO_DEVICE, false, false},
    {"DiskFull", ERROR_DISK_FULL, false, false},
    {"HandleDiskFull", ERROR_HANDLE_DISK_FULL, false, false},
    {"QuotaExceeded", DiskQuotaExceeded, false, false},
    {"AccessDenied", ERROR_ACCESS_DENIED, false, false},
    {"SharingViolation", ERROR_SHARING_VIOLATION, false, false},
    {"InvalidParameter", ERROR_INVALID_PARAMETER, false, false},
    {"FileExists", ERROR_FILE_EXISTS, false, false},
    {"UnableToRemoveReplaced", ERROR_UNABLE_TO_REMOVE_REPLACED, false, false},
    {"UnableToMoveReplacement", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, false},
    {"UnableToMoveReplacement2", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false, false},
    {"ShortCount", 0, true, false},
    {"ShortThenDiskFull", ERROR_DISK_FULL, true, false},
    {"ShortThenIoDevice", ERROR_IO_DEVICE, true, false},
    {"IoDeviceAndDeleteFails", ERROR_IO_DEVICE, false, true},
};

struct Row {
    Operation operation;
    Kind kind;
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (Operation operation : {Operation::Load, Operation::SaveOverFile, Operation::SaveNewFile,
                                Operation::SaveInPlace, Operation::SaveReplaceRefused, Operation::SaveHardLinked})
        for (const Kind& kind : Kinds)
            if (operation != Operation::Load || !kind.removalFails)  // loading makes no file
                rows.push_back({operation, kind});
    return rows;
}

const std::string OldContent = FileOfCount(3);

// The folder of the cases of one row, so that the paths the calls name
// stay the same from case to case, with the target and its second name.
struct Files {
    explicit Files(Operation operation) : operation(operation), target(dir / "f"), second(dir / "g") { Prepare(); }

    // Puts everything back as it was before the first case.
    void Prepare() const
    {
        for (const std::string& name : FolderContents(dir.Path()))
            std::filesystem::remove_all(FilePath(dir / name));
        if (operation != Operation::SaveNewFile)
            WriteAll(target, OldContent);
        if (operation == Operation::SaveHardLinked)
            ::CreateHardLinkW(FilePath(second).c_str(), FilePath(target).c_str(), nullptr);
    }

    std::optional<std::string> Content() const
    {
        if (!std::filesystem::exists(FilePath(target)))
            return std::nullopt;
        return ReadAll(target);
    }

    Operation operation;
    TempDir dir;
    std::string target, second;
};

// What the user is told (nothing when the operation succeeds), and the
// system's error kept with it.
struct Outcome {
    std::string message;
    long nativeCode = 0;
};

Outcome OutcomeOf(Operation operation, const Files& files, Window& w, FaultyFileSystem& fs)
{
    try {
        if (operation == Operation::Load)
            LoadRecords(w.table, w.indices, Choose(files.target), fs);
        else
            SaveRecords(w.table, w.indices, Choose(files.target), fs);
    } catch (const EInOutError& e) {
        return {e.what(), e.NativeCode()};
    } catch (const std::exception& e) {
        return {e.what()};
    }
    return {};
}

// Every case saves to a file named "f".
bool IsTemporary(const std::string& path)
{
    return IsTemporaryOf(path.substr(path.find_last_of("\\/") + 1), "f");
}

// The copy of the old bytes that a write in place keeps beside the target.
bool IsCopy(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1) == ".f.alte-daten"; }

std::string MessageFor(const Kind& kind)
{
    switch (kind.error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded: return "Zu wenig Speicherplatz";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Dateizugriff verweigert";
    default: return "E/A-Fehler " + std::to_string(kind.error);
    }
}

// The name of the save's second file of its own, the backup that takes the
// old file while it is replaced; empty if there is none.
std::string BackupOf(const std::vector<Call>& calls)
{
    int created = 0;
    for (const Call& c : calls)
        if (c.step == Step::CreateFileW && IsTemporary(c.path) && !c.failed && ++created == 2)
            return c.path;
    return "";
}

// The index of the first call after the lock was taken and found to be the
// named file's (a load's size query, a save's console handler), before
// which a sharing violation is another program that holds the file: it is
// tried again.
std::size_t LockTaken(const std::vector<Call>& calls)
{
    for (std::size_t k = 0; k < calls.size(); ++k)
        if (calls[k].step == Step::SetConsoleCtrlHandler ||
            (calls[k].step == Step::GetFileSizeEx &&
             std::any_of(calls.begin(), calls.begin() + static_cast<long>(k),
                         [](const Call& c) { return c.step == Step::LockFileEx; })))
            return k;
    return calls.size();
}

// The index of the close of the locked target, the last on it, or none.
std::size_t LockClosed(const std::vector<Call>& calls, const std::string& target)
{
    for (std::size_t k = calls.size(); k-- > 0;)
        if (calls[k].step == Step::CloseHandle && calls[k].path == target)
            return k;
    return calls.size();
}

// The failures that saving deliberately goes on after.
bool SaveGoesOn(const std::vector<Call>& calls, std::size_t k, const Kind& kind, Operation operation,
                const std::string& target)
{
    const Call& call = calls[k];
    if (kind.shortCount)  // the rest is read or written by the next call
        return kind.error == 0;
    if (kind.error == ERROR_SHARING_VIOLATION && k < LockTaken(calls))
        return true;
    const std::string backup = BackupOf(calls);
    // The folder or another program refuses what the save needs of the
    // target's name: the target is written in place.
    const bool refused = operation != Operation::SaveNewFile &&
                         (kind.error == ERROR_ACCESS_DENIED || kind.error == ERROR_SHARING_VIOLATION ||
                          kind.error == ERROR_UNABLE_TO_REMOVE_REPLACED);
    switch (call.step) {
    case Step::CreateFileW:  // a name taken, or the folder refuses new files
        return IsTemporary(call.path) && (kind.error == ERROR_FILE_EXISTS || refused);
    case Step::CloseHandle:  // the backup's name cannot be made, or the locked target,
                             // closed once it is replaced or written
        return (call.path == backup && refused) || k == LockClosed(calls, target);
    case Step::SetAllocationSize:  // the file system cannot set space aside
        return kind.error == ERROR_INVALID_PARAMETER;
    case Step::ReplaceFileW: return refused;
    case Step::MoveFileExW:  // the copy's name cannot be given: written in place without it
        return refused;
    case Step::DeleteFileW:  // a file of the save's own stays
        return true;
    case Step::SetConsoleCtrlHandler:  // a program without a console
        return true;
    default: return false;
    }
}

// What a case must leave behind.
struct Expected {
    std::string message;
    std::optional<std::string> content;
};

Expected Expect(Operation operation, const std::vector<Call>& calls, std::size_t k, const Kind& kind,
                const std::string& newContent, const std::string& target)
{
    const std::optional<std::string> old =
        operation == Operation::SaveNewFile ? std::nullopt : std::optional<std::string>(OldContent);
    if (operation == Operation::Load) {
        const bool goesOn = (kind.shortCount && kind.error == 0) ||
                            (kind.error == ERROR_SHARING_VIOLATION && k < LockTaken(calls));
        return {goesOn ? "" : MessageFor(kind), old};
    }
    if (SaveGoesOn(calls, k, kind, operation, target))
        return {"", newContent};
    // Nothing that is reported comes after the target was replaced.
    return {MessageFor(kind), old};
}

void PrintTo(const Row& row, std::ostream* os)
{
    *os << NameOf(row.operation) << " " << row.kind.name;
}

class EveryFileStep : public ::testing::TestWithParam<Row> {};

TEST_P(EveryFileStep, FailingLeavesTheRecordsIntact)
{
    const Operation operation = GetParam().operation;
    const Kind kind = GetParam().kind;
    std::vector<Fault> base;
    if (operation == Operation::SaveInPlace)
        // Neither the new file nor the copy; the first three open the target
        // (to look at it, to lock it, to see that its name leads to it), the
        // fourth looks for a copy.
        base = {{Step::CreateFileW, 5, ERROR_ACCESS_DENIED}, {Step::CreateFileW, 6, ERROR_ACCESS_DENIED}};
    if (operation == Operation::SaveReplaceRefused)
        base = {{Step::ReplaceFileW, 1, ERROR_SHARING_VIOLATION}};

    const Files files(operation);
    std::vector<Call> calls;
    std::string newContent;
    const WindowState untouched = StateOf(Window(4, 2));
    std::optional<WindowState> succeeded;
    {
        Window w(4, 2);
        FaultyFileSystem counting(base);
        ASSERT_EQ(OutcomeOf(operation, files, w, counting).message, "");
        calls = counting.Calls();
        succeeded = StateOf(w);
        newContent = FileOf(std::vector<THaltestelle>(w.table.begin(), w.table.begin() + 5));
        ASSERT_EQ(Describe(files.Content(), OldContent, newContent),
                  Describe(operation == Operation::Load ? OldContent : newContent, OldContent, newContent));
    }

    const auto isTransfer = [](Step step) { return step == Step::ReadFile || step == Step::WriteFile; };
    FailEachCallInTurn(calls, kind, isTransfer, [&](std::size_t k) {
        files.Prepare();
        Window w(4, 2);
        const std::size_t chosen = base.size();
        // A sharing violation before the lock is tried again from the start,
        // which makes again the calls before it: a base fault's call then
        // comes that many calls of its step later.
        std::vector<Fault> shifted = base;
        if (kind.error == ERROR_SHARING_VIOLATION && k < LockTaken(calls))
            for (Fault& f : shifted)
                f.nth += static_cast<int>(std::count_if(calls.begin(), calls.begin() + static_cast<long>(k) + 1,
                                                        [&](const Call& c) { return c.step == f.step; }));
        FaultyFileSystem fs(FaultsFor(shifted, calls[k], kind, Fault{Step::DeleteFileW, 1, ERROR_IO_DEVICE}));
        const Expected expected = Expect(operation, calls, k, kind, newContent, files.target);

        const Outcome outcome = OutcomeOf(operation, files, w, fs);
        EXPECT_EQ(outcome.message, expected.message);
        if (!expected.message.empty()) {
            EXPECT_EQ(outcome.nativeCode, static_cast<long>(kind.error)) << "the failing call's own error is kept";
        }
        EXPECT_TRUE(fs.Fired(chosen)) << "the call to fail was not made";
        EXPECT_EQ(fs.OpenHandles(), 0) << "a handle is left open";

        const WindowState& expectedState = expected.message.empty() ? *succeeded : untouched;
        const WindowState state = StateOf(w);
        EXPECT_TRUE(state.table == expectedState.table) << "the table";
        EXPECT_EQ(state.lastIndex, expectedState.lastIndex);
        EXPECT_EQ(state.currentIndex, expectedState.currentIndex);
        EXPECT_EQ(state.notified, expectedState.notified);

        EXPECT_EQ(Describe(files.Content(), OldContent, newContent), Describe(expected.content, OldContent, newContent));
        if (operation == Operation::SaveHardLinked) {
            EXPECT_TRUE(SameFile(SystemFileSystem(), files.second, files.target)) << "both names keep the file";
            EXPECT_EQ(ReadAll(files.second), ReadAll(files.target));
        }

        // A file of the save's own stays only when removing it failed.
        const std::vector<Call>& made = fs.Calls();
        const auto failedRemovals = std::count_if(made.begin(), made.end(), [](const Call& c) {
            return c.step == Step::DeleteFileW && c.failed;
        });
        const std::vector<std::string> hidden = Hidden(FolderContents(files.dir.Path()));
        EXPECT_EQ(static_cast<long>(hidden.size()), failedRemovals) << "a file of the save's own is left";
        for (const std::string& name : hidden)
            EXPECT_TRUE(IsTemporaryOf(name, "f") || IsCopy(name)) << name;
    });
}

// Failing calls cannot show a flush that is missing: the new file must be
// on disk before it replaces the old one.
TEST(RecordFile, SaveFlushesTheNewFileBeforeItReplacesTheOld)
{
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "over a file" : "a new file");
        TempDir dir;
        if (exists)
            WriteAll(dir / "f", OldContent);
        Window w(1);
        FaultyFileSystem fs;
        SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
        const std::string backup = BackupOf(fs.Calls());
        std::vector<std::string> order;
        for (const Call& c : fs.Calls()) {
            if (c.step != Step::GetFileAttributesExW)
                order.push_back(std::string(NameOf(c.step)) + (c.path.empty()       ? ""
                                                               : c.path == backup    ? " backup"
                                                               : IsTemporary(c.path) ? " temporary"
                                                               : IsCopy(c.path)      ? " copy"
                                                                                     : " target"));
        }
        // Console events wait from before the first change to the end.
        std::vector<std::string> expected = {"SetConsoleCtrlHandler"};
        if (exists) {
            // Its names are counted first and its DACL and owner read for the
            // new file; then it is opened, locked, and found still named so;
            // a copy left by a save in place is looked for, and the new file
            // must have the old one's owner.
            expected.insert(expected.begin(),
                            {"CreateFileW target", "GetFileInformationByHandle target", "CloseHandle target",
                             "GetFileSecurityW target", "GetFileSecurityW target", "CreateFileW target",
                             "GetFileType target", "LockFileEx target", "CreateFileW target",
                             "GetFileInformationByHandle target", "GetFileInformationByHandle target",
                             "CloseHandle target"});
            expected.insert(expected.end(), {"CreateFileW copy", "CreateFileW temporary", "GetFileSecurityW temporary"});
        } else {
            expected.push_back("CreateFileW temporary");
        }
        expected.insert(expected.end(), {"WriteFile temporary", "FlushFileBuffers temporary", "CloseHandle temporary"});
        if (exists) {
            // Locked until it is replaced.
            expected.insert(expected.end(), {"CreateFileW backup", "CloseHandle backup", "ReplaceFileW target",
                                             "DeleteFileW backup", "CloseHandle target"});
        } else {
            expected.push_back("MoveFileExW target");
        }
        expected.push_back("SetConsoleCtrlHandler");
        EXPECT_EQ(order, expected);
        EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1]}));
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
    }
}

// The order of a save in place: the bytes to be written over are read
// before the target changes, space is set aside before the first byte is
// written, and the end is set only after all bytes are written.  Where the
// folder takes new files, a copy of the old bytes is in place under its own
// name before the target changes, and removed once it is whole.
TEST(RecordFile, SaveInPlaceKeepsTheOldBytesFirstAndSetsTheEndAfterTheWrite)
{
    const std::vector<std::string> looking = {"CreateFileW target", "GetFileInformationByHandle target",
                                              "CloseHandle target", "GetFileSecurityW target",
                                              "GetFileSecurityW target", "CreateFileW target",
                                              "LockFileEx target", "CreateFileW target",
                                              "GetFileInformationByHandle target",
                                              "GetFileInformationByHandle target", "CloseHandle target",
                                              "SetConsoleCtrlHandler", "CreateFileW copy"};
    const std::vector<std::string> reading = {"SetFilePointerEx target", "ReadFile target"};
    const std::vector<std::string> writing = {"SetAllocationSize target", "SetFilePointerEx target",
                                              "WriteFile target", "SetEndOfFile target", "FlushFileBuffers target"};
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "with a copy" : "in a folder that takes no new file");
        TempDir dir;
        WriteAll(dir / "f", FileOfCount(1));
        if (copy) {
            ASSERT_TRUE(::CreateHardLinkW(FilePath(dir / "g").c_str(), FilePath(dir / "f").c_str(), nullptr));
        }
        Window w(2);
        FaultyFileSystem fs(copy ? std::vector<Fault>{}
                                 : std::vector<Fault>{{Step::CreateFileW, 5, ERROR_ACCESS_DENIED},
                                                      {Step::CreateFileW, 6, ERROR_ACCESS_DENIED}});
        SaveRecords(w.table, w.indices, Choose(dir / "f"), fs);
        std::vector<std::string> order;
        for (const Call& c : fs.Calls())
            if (c.step != Step::GetFileAttributesExW && c.step != Step::GetFileType && c.step != Step::GetFileSizeEx)
                order.push_back(std::string(NameOf(c.step)) + (c.path.empty()       ? ""
                                                               : IsTemporary(c.path) ? " temporary"
                                                               : IsCopy(c.path)      ? " copy"
                                                                                     : " target"));
        std::vector<std::string> expected = looking;
        if (!copy)
            expected.push_back("CreateFileW temporary");
        expected.insert(expected.end(), reading.begin(), reading.end());
        if (copy)
            expected.insert(expected.end(), {"CreateFileW temporary", "WriteFile temporary",
                                             "FlushFileBuffers temporary", "CloseHandle temporary", "MoveFileExW copy"});
        else
            expected.push_back("CreateFileW temporary");
        expected.insert(expected.end(), writing.begin(), writing.end());
        if (copy)
            expected.push_back("DeleteFileW copy");
        expected.insert(expected.end(), {"CloseHandle target", "SetConsoleCtrlHandler"});
        EXPECT_EQ(order, expected);
        EXPECT_EQ(ReadAll(dir / "f"), FileOf({w.table[0], w.table[1], w.table[2]}));
        EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
    }
}

// Written in place over a longer file, which the save shortens: a failure
// at any step from the first write on puts back the old bytes and length.
TEST(RecordFile, SaveInPlaceOverALongerFilePutsItBackAfterAFailure)
{
    TempDir dir;
    const std::string target = dir / "f";
    const std::string old = FileOfCount(8) + std::string(100, 't');
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        std::string message;
    };
    const Case cases[] = {
        {"no failure", {}, ""},
        {"the first write", {{Step::WriteFile, 1, ERROR_DISK_FULL}}, "Zu wenig Speicherplatz"},
        {"a write after a short one", {{Step::WriteFile, 1, 0, true}, {Step::WriteFile, 2, ERROR_IO_DEVICE}},
         "E/A-Fehler 1117"},
        {"setting the end", {{Step::SetEndOfFile, 1, DiskQuotaExceeded}}, "Zu wenig Speicherplatz"},
        {"the flush", {{Step::FlushFileBuffers, 1, ERROR_IO_DEVICE}}, "E/A-Fehler 1117"},
        {"going back to the start to write", {{Step::SetFilePointerEx, 2, ERROR_IO_DEVICE}}, "E/A-Fehler 1117"},
        // The bytes are on disk by then; the close is not checked.
        {"the close after the flush", {{Step::CloseHandle, 3, ERROR_IO_DEVICE}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(target, old);
        Window w(1);
        // No new file in the folder, nor a copy (the first three calls open
        // the target: to look at it, to lock it, to see that its name leads
        // to it; the fourth looks for a copy).
        std::vector<Fault> faults{{Step::CreateFileW, 5, ERROR_ACCESS_DENIED}, {Step::CreateFileW, 6, ERROR_ACCESS_DENIED}};
        faults.insert(faults.end(), c.faults.begin(), c.faults.end());
        FaultyFileSystem fs(faults);
        std::string message;
        try {
            SaveRecords(w.table, w.indices, Choose(target), fs);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        for (std::size_t k = 0; k < faults.size(); ++k)
            EXPECT_TRUE(fs.Fired(k)) << k;
        EXPECT_EQ(ReadAll(target), c.message.empty() ? FileOf({w.table[0], w.table[1]}) : old);
        EXPECT_EQ(fs.OpenHandles(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RecordFile, EveryFileStep, ::testing::ValuesIn(Rows()),
                         [](const auto& info) {
                             return std::string(NameOf(info.param.operation)) + "_" + info.param.kind.name;
                         });

}  // namespace
