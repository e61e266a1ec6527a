// Every call that loading and saving make to the file system fails in turn
// (faultinjection.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sys/stat.h>

#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

// SaveInPlace: the folder refuses new files; SaveHardLinked: the target
// has a second name, which it keeps.
enum class Operation { Load, SaveOverFile, SaveNewFile, SaveThroughLink, SaveInPlace, SaveRenameRefused, SaveHardLinked };

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::Load: return "Load";
    case Operation::SaveOverFile: return "SaveOverFile";
    case Operation::SaveNewFile: return "SaveNewFile";
    case Operation::SaveThroughLink: return "SaveThroughLink";
    case Operation::SaveInPlace: return "SaveInPlace";
    case Operation::SaveRenameRefused: return "SaveRenameRefused";
    case Operation::SaveHardLinked: return "SaveHardLinked";
    }
    return "";
}

using Kind = FaultKind<int>;

const Kind Kinds[] = {
    {"EIO", EIO, false, false},
    {"ENOSPC", ENOSPC, false, false},
    {"EFBIG", EFBIG, false, false},
    {"EDQUOT", EDQUOT, false, false},
    {"EOPNOTSUPP", EOPNOTSUPP, false, false},
    {"EPERM", EPERM, false, false},
    {"EINVAL", EINVAL, false, false},
    {"EEXIST", EEXIST, false, false},
    {"ShortCount", 0, true, false},
    {"ShortThenENOSPC", ENOSPC, true, false},
    {"ShortThenEFBIG", EFBIG, true, false},
    {"ShortThenEDQUOT", EDQUOT, true, false},
    {"ShortThenEIO", EIO, true, false},
    {"EIOAndUnlinkFails", EIO, false, true},
};

struct Row {
    Operation operation;
    Kind kind;
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (Operation operation : {Operation::Load, Operation::SaveOverFile, Operation::SaveNewFile,
                                Operation::SaveThroughLink, Operation::SaveInPlace, Operation::SaveRenameRefused,
                                Operation::SaveHardLinked})
        for (const Kind& kind : Kinds)
            if (operation != Operation::Load || !kind.removalFails)  // loading creates no temporary
                rows.push_back({operation, kind});
    return rows;
}

const std::string OldContent = FileOfCount(3);
constexpr mode_t OldMode = 0640;

// The files of the cases of one row, in one folder so that the paths the
// calls name stay the same from case to case: the path the user chooses,
// the file that holds the records, its folder, and its second name.
struct Files {
    explicit Files(Operation operation) : operation(operation)
    {
        const bool link = operation == Operation::SaveThroughLink;
        target = link ? dir / "data/f" : dir / "f";
        folder = link ? dir / "data" : dir.Path();
        chosen = link ? dir / "link" : target;
        second = dir / "g";
        Prepare();
    }

    // Puts everything back as it was before the first case.
    void Prepare() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            std::filesystem::remove_all(entry.path());
        if (operation == Operation::SaveThroughLink) {
            std::filesystem::create_directory(folder);
            std::filesystem::create_symlink("data/f", chosen);
        }
        if (operation != Operation::SaveNewFile) {
            WriteAll(target, OldContent);
            ::chmod(target.c_str(), OldMode);
        }
        if (operation == Operation::SaveHardLinked)
            ::link(target.c_str(), second.c_str());
    }

    std::optional<std::string> Content() const
    {
        if (!std::filesystem::exists(target))
            return std::nullopt;
        return ReadAll(target);
    }

    Operation operation;
    TempDir dir;
    std::string target, folder, chosen, second;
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
            LoadRecords(w.table, w.indices, Choose(files.chosen), fs);
        else
            SaveRecords(w.table, w.indices, Choose(files.chosen), fs);
    } catch (const EInOutError& e) {
        return {e.what(), e.NativeCode()};
    } catch (const std::exception& e) {
        return {e.what()};
    }
    return {};
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// A call of the walk along the path, which looks at each folder on it and
// lets it go; the folder reached is then opened again to be read ("DIR/."),
// which the orders below show, and held to the end of the save.
bool OfTheWalk(const std::vector<Call>& calls, std::size_t k)
{
    const Call& c = calls[k];
    return c.step == Step::FstatAt || (c.step == Step::OpenFolderAt && !c.path.ends_with("/.")) ||
           (c.step == Step::Close && IsFolder(c.path) && k + 1 < calls.size());
}

// Every case saves to a file named "f".
bool IsTemporary(const std::string& path)
{
    return IsTemporaryOf(std::filesystem::path(path).filename().string(), "f");
}

// The copy of the old bytes that a write in place keeps beside the target.
bool IsCopy(const std::string& path) { return std::filesystem::path(path).filename() == ".f.alte-daten"; }

std::string MessageFor(const Kind& kind)
{
    switch (kind.error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return "Zu wenig Speicherplatz";
    case EPERM: return "Dateizugriff verweigert";
    default: return "E/A-Fehler " + std::to_string(kind.error);
    }
}

// The failures that saving deliberately goes on after, the kth call of
// calls failing.
bool SaveGoesOn(const std::vector<Call>& calls, std::size_t k, const Kind& kind, Operation operation,
                const Files& files)
{
    const Call& call = calls[k];
    if (kind.shortCount)  // the rest is read or written by the next call
        return kind.error == 0;
    const bool refused = kind.error == EPERM && operation != Operation::SaveNewFile;
    switch (call.step) {
    case Step::Fchown:  // the owner cannot be given: written in place, or a copy that stays private
        return kind.error == EPERM || kind.error == EINVAL;
    case Step::Fsync:  // the folder cannot be synced, or only the copy's removal was to be made durable
        return call.path == files.folder && (kind.error == EINVAL || (k > 0 && calls[k - 1].step == Step::UnlinkAt && IsCopy(calls[k - 1].path)));
    case Step::Fallocate:  // the file system cannot set space aside
        return kind.error == EOPNOTSUPP || kind.error == EINVAL;
    case Step::ListXattr:  // the file system keeps no attributes
        return kind.error == EOPNOTSUPP;
    case Step::Fremovexattr:  // no ACL on the file system, or one that cannot be removed (written in place)
        return kind.error == EOPNOTSUPP || kind.error == EPERM;
    case Step::Close:  // a folder, held open only to walk the path or to be read and synced,
                       // or the target, held to lock it and closed after its sync
        return IsFolder(call.path) || call.path == files.target;
    case Step::OpenFolderAt:  // the folder reached may not be read, so it is not synced
        return call.path == files.folder + "/." && kind.error == EPERM;
    case Step::OpenAt:  // the temporary's name is taken, or the folder refuses new files
        return IsTemporary(call.path) && (kind.error == EEXIST || refused);
    case Step::RenameAt:  // the folder refuses to replace the target, or to name the copy
        return refused;
    case Step::UnlinkAt:  // removing the temporary file before writing in place, or the copy after
        return true;
    default:
        return false;
    }
}

// What a case must leave behind.
struct Expected {
    std::string message;
    std::optional<std::string> content;
};

Expected Expect(Operation operation, const Files& files, const std::vector<Call>& calls, std::size_t k,
                const Kind& kind, const std::string& newContent)
{
    const std::optional<std::string> old =
        operation == Operation::SaveNewFile ? std::nullopt : std::optional<std::string>(OldContent);
    if (operation == Operation::Load)
        return {kind.shortCount && kind.error == 0 ? "" : MessageFor(kind), old};
    if (SaveGoesOn(calls, k, kind, operation, files))
        return {"", newContent};

    const auto earlier = [&](auto test) { return std::any_of(calls.begin(), calls.begin() + static_cast<long>(k), test); };
    const std::string message = MessageFor(kind);
    const bool renamed = earlier([&](const Call& c) { return c.step == Step::RenameAt && !c.failed && c.path == files.target; });
    // Once renamed, the new file is complete; only making that durable
    // (syncing the folder) failed, and the user is told.
    if (renamed)
        return {message, newContent};
    // Anything else, writing in place included, leaves the old file.
    return {message, old};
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
    // A folder that refuses new files, or refuses to let the new file
    // replace the target, as far as saving can tell.
    std::vector<Fault> base;
    // Neither the new file nor the copy: the first opens the target to lock
    // it, the second looks for a copy.
    if (operation == Operation::SaveInPlace)
        base = {{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}};
    if (operation == Operation::SaveRenameRefused)
        base = {{Step::RenameAt, 1, EACCES}};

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
    }

    const auto isTransfer = [](Step step) { return step == Step::Read || step == Step::Write; };
    FailEachCallInTurn(calls, kind, isTransfer, [&](std::size_t k) {
        files.Prepare();
        Window w(4, 2);
        const std::size_t chosen = base.size();
        FaultyFileSystem fs(FaultsFor(base, calls[k], kind, Fault{Step::UnlinkAt, 1, EIO}));
        const Expected expected = Expect(operation, files, calls, k, kind, newContent);

        const Outcome outcome = OutcomeOf(operation, files, w, fs);
        EXPECT_EQ(outcome.message, expected.message);
        if (!expected.message.empty()) {
            EXPECT_EQ(outcome.nativeCode, static_cast<long>(kind.error)) << "the failing call's own error is kept";
        }
        EXPECT_TRUE(fs.Fired(chosen)) << "the call to fail was not made";
        EXPECT_EQ(fs.OpenDescriptors(), 0) << "a descriptor is left open";

        // A failed load, like any save, leaves the table and both indices;
        // a load that goes on after a failure loads as without one.
        const WindowState& expectedState = expected.message.empty() ? *succeeded : untouched;
        const WindowState state = StateOf(w);
        EXPECT_TRUE(state.table == expectedState.table) << "the table";
        EXPECT_EQ(state.lastIndex, expectedState.lastIndex);
        EXPECT_EQ(state.currentIndex, expectedState.currentIndex);
        EXPECT_EQ(state.notified, expectedState.notified);

        EXPECT_EQ(Describe(files.Content(), OldContent, newContent), Describe(expected.content, OldContent, newContent));
        if (expected.content && operation != Operation::SaveNewFile) {
            struct stat st {};
            EXPECT_EQ(::stat(files.target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, OldMode) << "the permission bits are kept";
        }
        if (operation == Operation::SaveThroughLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(files.chosen)) << "the link is kept";
            EXPECT_EQ(std::filesystem::read_symlink(files.chosen), "data/f");
        }
        if (operation == Operation::SaveHardLinked) {
            EXPECT_TRUE(std::filesystem::equivalent(files.second, files.target)) << "both names keep the file";
            EXPECT_EQ(std::filesystem::hard_link_count(files.target), 2u);
        }

        // Every file the save makes beside the target is renamed or
        // removed, and stays only when removing it failed; a load never
        // picks it up, being hidden under a name of its own.
        const std::vector<Call>& made = fs.Calls();
        const auto count = [&](auto test) { return std::count_if(made.begin(), made.end(), test); };
        EXPECT_EQ(count([](const Call& c) { return c.step == Step::OpenAt && IsTemporary(c.path) && !c.failed; }),
                  count([](const Call& c) {
                      return (c.step == Step::RenameAt && !c.failed) || (c.step == Step::UnlinkAt && IsTemporary(c.path));
                  })) << "a file made beside the target is neither renamed nor removed";
        EXPECT_EQ(count([](const Call& c) { return c.step == Step::RenameAt && !c.failed && IsCopy(c.path); }),
                  count([](const Call& c) { return c.step == Step::UnlinkAt && IsCopy(c.path); }))
            << "the copy of the old bytes is not removed";
        const std::vector<std::string> hidden = Hidden(FolderContents(files.folder));
        EXPECT_EQ(static_cast<long>(hidden.size()), count([](const Call& c) { return c.step == Step::UnlinkAt && c.failed; }))
            << "a temporary file is left, or one that was not removed is gone";
        for (const std::string& name : hidden)
            EXPECT_TRUE(IsTemporaryOf(name, "f") || IsCopy(name)) << name;
    });
}

// Failing calls cannot show a sync that is missing: the new file must be on
// disk before it replaces the old one, and the folder synced after, so that
// a crash of the system keeps the rename.  The folder is held open from the
// start, so that after the rename nothing but the sync can fail.
TEST(RecordFile, SaveSyncsTheNewFileBeforeTheRenameAndTheFolderAfter)
{
    const Files files(Operation::SaveOverFile);
    Window w(1);
    FaultyFileSystem fs;
    SaveRecords(w.table, w.indices, Choose(files.chosen), fs);
    std::vector<std::string> order;
    const std::vector<Call>& calls = fs.Calls();
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const Call& c = calls[k];
        if (!OfTheWalk(calls, k) &&
            (c.step == Step::Open || c.step == Step::OpenAt || c.step == Step::OpenFolderAt || c.step == Step::Flock ||
             c.step == Step::Write || c.step == Step::Fsync || c.step == Step::Close || c.step == Step::RenameAt))
            order.push_back(std::string(NameOf(c.step)) + " " +
                            (c.path == files.folder || c.path == files.folder + "/." ? "folder"
                             : IsTemporary(c.path)                                   ? "temporary"
                             : IsCopy(c.path)                                        ? "copy"
                                                                                     : "target"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"OpenFolderAt folder", "OpenAt target", "Flock target", "OpenAt copy",
                                               "OpenAt temporary", "Write temporary", "Fsync temporary",
                                               "Close temporary", "RenameAt target", "Fsync folder", "Close target",
                                               "Close folder"}));
}

// The order of a save in place, through the one locked descriptor: the
// bytes to be written over are read before the target changes, space is
// set aside before the first byte is written, and the file is cut to its
// new length only after all bytes are written, before the sync.  The size
// limit is looked at before anything, and again for the larger of the old
// and the new file (and the copy) before the target changes, since putting
// the old bytes back writes them again.  Where the folder takes new files,
// a copy of the old bytes is durable under its own name before the target
// changes, and removed, also durably, once it is whole; where it takes
// none, there is no copy.
TEST(RecordFile, SaveInPlaceKeepsTheOldBytesFirstAndCutsTheFileAfterTheWrite)
{
    struct Case {
        Operation operation;
        std::vector<Fault> faults;
        std::vector<std::string> order;
    };
    const std::vector<std::string> reading = {"OpenFolderAt folder", "OpenAt target", "Flock target", "OpenAt copy",
                                              "Getrlimit"};
    const std::vector<std::string> writing = {"Fallocate target", "Lseek target", "Write target", "Ftruncate target",
                                              "Fsync target"};
    const Case cases[] = {
        {Operation::SaveInPlace,
         {{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}},
         {"OpenAt temporary", "Lseek target", "Read target", "Getrlimit", "OpenAt temporary"}},
        {Operation::SaveHardLinked,
         {},
         {"Lseek target", "Read target", "Getrlimit", "OpenAt temporary", "Fchown temporary", "ListXattr target",
          "Fremovexattr temporary", "Fchmod temporary", "Write temporary", "Fsync temporary", "Close temporary",
          "RenameAt copy", "Fsync folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.operation));
        const Files files(c.operation);
        Window w(1);
        FaultyFileSystem fs(c.faults);
        SaveRecords(w.table, w.indices, Choose(files.chosen), fs);
        std::vector<std::string> order;
        const std::vector<Call>& calls = fs.Calls();
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const Call& call = calls[k];
            if (!OfTheWalk(calls, k) && call.step != Step::Stat && call.step != Step::Access &&
                call.step != Step::Fstat)
                order.push_back(std::string(NameOf(call.step)) +
                                (call.path.empty()           ? ""
                                 : IsTemporary(call.path)    ? " temporary"
                                 : IsCopy(call.path)         ? " copy"
                                 : call.path == files.target ? " target"
                                 : call.path == files.folder || call.path == files.folder + "/." ? " folder"
                                                                                                 : " " + call.path));
        }
        std::vector<std::string> expected = reading;
        expected.insert(expected.end(), c.order.begin(), c.order.end());
        expected.insert(expected.end(), writing.begin(), writing.end());
        if (c.operation == Operation::SaveHardLinked)
            expected.insert(expected.end(), {"UnlinkAt copy", "Fsync folder"});
        expected.insert(expected.end(), {"Close target", "Close folder"});
        EXPECT_EQ(order, expected);
        EXPECT_EQ(ReadAll(files.target), FileOf({w.table[0], w.table[1]}));
        EXPECT_EQ(Hidden(FolderContents(files.folder)), std::vector<std::string>{});
    }
}

// Written in place over a longer file, which the save cuts: a failure at
// any step from the first write on puts back the old bytes and length.
TEST(RecordFile, SaveInPlaceOverALongerFilePutsItBackAfterAFailure)
{
    TempDir dir;
    const std::string target = dir / "f";
    const std::string old = FileOfCount(8) + std::string(100, 't');
    // The close of the target after the write, by its number among all
    // closes: the walk along the path closes as many folders before it as
    // the path has.
    int lastClose = 0;
    {
        WriteAll(target, old);
        Window w(1);
        FaultyFileSystem counting({{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}});  // no new file in the folder
        SaveRecords(w.table, w.indices, Choose(target), counting);
        for (const Call& c : counting.Calls())
            if (c.step == Step::Close && c.path == target)
                lastClose = c.nth;
    }
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        std::string message;
    };
    const Case cases[] = {
        {"no failure", {}, ""},
        {"the first write", {{Step::Write, 1, ENOSPC}}, "Zu wenig Speicherplatz"},
        {"a write after a short one", {{Step::Write, 1, 0, true}, {Step::Write, 2, EIO}}, "E/A-Fehler 5"},
        {"cutting", {{Step::Ftruncate, 1, EDQUOT}}, "Zu wenig Speicherplatz"},
        {"the sync", {{Step::Fsync, 1, EIO}}, "E/A-Fehler 5"},
        {"going back to the start to write", {{Step::Lseek, 2, EIO}}, "E/A-Fehler 5"},
        // The bytes are on disk by then; the close is not checked.
        {"the close after the sync", {{Step::Close, lastClose, EIO}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(target, old);
        Window w(1);
        std::vector<Fault> faults{{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}};  // no new file in the folder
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
        EXPECT_EQ(fs.OpenDescriptors(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RecordFile, EveryFileStep, ::testing::ValuesIn(Rows()),
                         [](const auto& info) {
                             return std::string(NameOf(info.param.operation)) + "_" + info.param.kind.name;
                         });

}  // namespace
