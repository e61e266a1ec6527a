// A loss of power at any moment of a save leaves the complete old file or
// the complete new one.  Each kind of save runs on the in-memory file
// system, whose header (fuzz/memoryfilesystem.h) sets out what survives a
// loss of power: unsynced bytes and folder entries may be lost, in part or
// out of order.  After every call of the save, each state the model allows
// is started again and looked at: the target holds the old bytes or the new
// ones, nothing else of the user's has changed, and at most the save's
// hidden new file is left beside it.  Once the save has returned, only the
// new file may be left (after a reported failure, only the old one).
//
// Writing in place, which a save does where the folder refuses a new file
// or the rename (or the target has a second name, which this model has
// not), cannot keep the promise in the middle of its write, as
// docs/reliability.md says: the states it leaves there are counted and
// printed, not failed, as long as each is a mix of the old and the new
// bytes.  Any other state that is neither old nor new fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <type_traits>

#include "checkedfile.h"
#include "csvtable.h"
#include "memoryfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;
using memoryfs::MemoryFileSystem;

namespace {

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// What every path holds, for comparing: a file's bytes, a folder, a link's
// target.
std::map<std::string, std::string> Listing(MemoryFileSystem& fs)
{
    std::map<std::string, std::string> listing;
    for (const std::string& name : fs.Names()) {
        struct stat st {};
        fs.Lstat(name, st);
        std::string target;
        if (S_ISLNK(st.st_mode) && fs.ReadLink(name, target) >= 0)
            listing[name] = "link to " + target;
        else
            listing[name] = S_ISDIR(st.st_mode) ? "folder" : "file " + *fs.Contents(name);
    }
    return listing;
}

// The model itself, on small cases whose states can be counted by hand: a
// folder "/d" holding "f" ("old"), synced long since, then the calls of the
// case.  Each state lists the folder's files and what they hold (a run of
// one letter as letter and count).
TEST(PowerLoss, TheModelKeepsWhatWasSyncedAndAnyPrefixOfTheRest)
{
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> calls;
        std::set<std::string> states;
    };
    const auto create = [](MemoryFileSystem& fs, const std::string& name) {
        return fs.Open("/d/" + name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    };
    const auto write = [](MemoryFileSystem& fs, int fd, const std::string& bytes) {
        fs.Write(fd, bytes.data(), bytes.size());
    };
    const auto syncFolder = [](MemoryFileSystem& fs) {
        const int dir = fs.Open("/d", O_RDONLY | O_DIRECTORY, 0);
        fs.Fsync(dir);
        fs.Close(dir);
    };
    const auto rename = [](MemoryFileSystem& fs, const std::string& from, const std::string& to) {
        const int dir = fs.Open("/d", O_RDONLY | O_DIRECTORY, 0);
        fs.RenameAt(dir, from, to);
        fs.Close(dir);
    };
    const std::string a1000(1000, 'a');
    const Case cases[] = {
        {"a new file, nothing synced: its name, and then any whole sector of its bytes",
         [&](MemoryFileSystem& fs) { write(fs, create(fs, "n"), a1000); },
         {"f=old", "f=old n=", "f=old n=a512", "f=old n=a1000"}},
        {"a new file synced, its folder not: the name may still be lost",
         [&](MemoryFileSystem& fs) {
             const int fd = create(fs, "n");
             write(fs, fd, a1000);
             fs.Fsync(fd);
         },
         {"f=old", "f=old n=a1000"}},
        {"a new file and its folder synced",
         [&](MemoryFileSystem& fs) {
             const int fd = create(fs, "n");
             write(fs, fd, a1000);
             fs.Fsync(fd);
             syncFolder(fs);
         },
         {"f=old n=a1000"}},
        {"a synced file renamed over another, the folder not synced",
         [&](MemoryFileSystem& fs) {
             const int fd = create(fs, "n");
             write(fs, fd, "new");
             fs.Fsync(fd);
             rename(fs, "n", "f");
         },
         {"f=old", "f=old n=new", "f=new"}},
        {"renamed before its sync: the rename may outlive the bytes",
         [&](MemoryFileSystem& fs) {
             write(fs, create(fs, "n"), "new");
             rename(fs, "n", "f");
         },
         {"f=old", "f=old n=", "f=old n=new", "f=", "f=new"}},
        {"cut, then written over: changes kept in their order",
         [&](MemoryFileSystem& fs) {
             const int fd = fs.Open("/d/f", O_WRONLY, 0);
             fs.Ftruncate(fd, 1);
             write(fs, fd, "ab");
         },
         {"f=old", "f=o", "f=ab"}},
        {"written over in place and torn",
         [&](MemoryFileSystem& fs) { write(fs, fs.Open("/d/f", O_WRONLY, 0), std::string(1100, 'b')); },
         {"f=old", "f=b512", "f=b1024", "f=b1100"}},
        {"written over and synced",
         [&](MemoryFileSystem& fs) {
             const int fd = fs.Open("/d/f", O_WRONLY | O_TRUNC, 0);
             write(fs, fd, "ab");
             fs.Fsync(fd);
         },
         {"f=ab"}},
        {"removed, the folder not synced",
         [&](MemoryFileSystem& fs) {
             const int dir = fs.Open("/d", O_RDONLY | O_DIRECTORY, 0);
             fs.UnlinkAt(dir, "f");
         },
         {"f=old", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem fs;
        fs.AddFolder("/d");
        fs.Put("/d/f", "old");
        c.calls(fs);
        std::set<std::string> states;
        for (MemoryFileSystem& state : fs.AfterPowerLoss()) {
            std::string words;
            for (const auto& [path, held] : Listing(state)) {
                if (FolderOf(path) != "/d")
                    continue;
                std::string bytes = held.substr(5);  // "file "
                if (bytes.size() > 3 && std::all_of(bytes.begin(), bytes.end(), [&](char b) { return b == bytes[0]; }))
                    bytes = bytes.substr(0, 1) + std::to_string(bytes.size());
                words += (words.empty() ? "" : " ") + NameOf(path) + "=" + bytes;
            }
            states.insert(words);
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST(PowerLoss, EnumeratingTooManyStatesIsRefused)
{
    MemoryFileSystem fs;
    fs.AddFolder("/d");
    const int dir = fs.Open("/d", O_RDONLY | O_DIRECTORY, 0);
    for (int k = 0; k < 20; ++k)  // 2^20 subsets of new names
        fs.Close(fs.OpenAt(dir, std::to_string(k), O_WRONLY | O_CREAT, 0644));
    EXPECT_THROW(fs.AfterPowerLoss(), std::length_error);
    fs.Fsync(dir);
    EXPECT_EQ(fs.AfterPowerLoss().size(), 1u);
}

// What the folder or the disk does to the save, as far as it can tell.
enum class Trouble {
    None,
    FolderRefusesNewFile,  // EACCES for every new file: written in place, without a copy
    FolderRefusesRename,   // EACCES for the rename over the target: written in place
    DiskFillsInPlace,      // as the first, and the first write in place
                           // moves half its bytes, the next fails (ENOSPC)
    OwnerCannotBeGiven,    // EPERM for giving a file the target's owner: written in place
    OwnerCannotBeGivenDiskFills,  // as the one before, and the disk fills as above
};

// Whether the save may write in place without a copy of the old bytes.
bool NoCopy(Trouble trouble) { return trouble == Trouble::FolderRefusesNewFile || trouble == Trouble::DiskFillsInPlace; }

// The in-memory file system as the save sees it, with the trouble of its
// case, looking at every state a loss of power would leave after each
// call.
class Watched final : public FileSystem {
public:
    // Called after each call, with whether the target is being written in
    // place by then.
    using Look = std::function<void(const std::string& call, bool writingInPlace)>;
    Watched(MemoryFileSystem& memory, Trouble trouble, std::string target, Look look)
        : memory_(memory), trouble_(trouble), target_(std::move(target)), look_(std::move(look))
    {
    }

    // Whether the save has opened its target to write over it.
    bool WritingInPlace() const { return writingInPlace_; }

    int Open(const std::string& path, int flags, mode_t mode) override
    {
        return After("open " + path, [&] {
            const int fd = memory_.Open(path, flags, mode);
            if (fd >= 0)
                paths_[fd] = path;
            return fd;
        });
    }
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override
    {
        return After("openat " + name, [&] {
            if ((flags & O_CREAT) && NoCopy(trouble_))
                return Fail(EACCES);
            const int fd = memory_.OpenAt(dir, name, flags, mode);
            if (fd >= 0)
                paths_[fd] = name;
            if (fd >= 0 && std::filesystem::path(paths_[dir] + "/" + name).lexically_normal() == target_)
                targetFd_ = fd;
            return fd;
        });
    }
    int Stat(const std::string& path, struct stat& st) override
    {
        return After("stat " + path, [&] { return memory_.Stat(path, st); });
    }
    int Access(const std::string& path, int mode) override
    {
        return After("access " + path, [&] { return memory_.Access(path, mode); });
    }
    int Fstat(int fd, struct stat& st) override
    {
        return After("fstat " + paths_[fd], [&] { return memory_.Fstat(fd, st); });
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        return After("read " + paths_[fd], [&] { return memory_.Read(fd, buffer, size); });
    }
    ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        return After("pread " + paths_[fd], [&] { return memory_.Pread(fd, buffer, size, offset); });
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override
    {
        // The first write to the target itself begins the write in place; the
        // disk that fills takes half of it, fails the next and takes the
        // put-back, which needs no more space than the old file had.
        if (fd == targetFd_ && !writingInPlace_) {
            writingInPlace_ = true;
            if (trouble_ == Trouble::DiskFillsInPlace || trouble_ == Trouble::OwnerCannotBeGivenDiskFills)
                filling_ = fd;
        }
        return After("write " + paths_[fd], [&]() -> ssize_t {
            if (fd != filling_ || ++writesFilling_ > 2)
                return memory_.Write(fd, buffer, size);
            if (writesFilling_ == 2)
                return Fail(ENOSPC);
            return memory_.Write(fd, buffer, size / 2);
        });
    }
    int Fsync(int fd) override
    {
        return After("fsync " + paths_[fd], [&] { return memory_.Fsync(fd); });
    }
    int Fallocate(int fd, int mode, off_t offset, off_t length) override
    {
        return After("fallocate " + paths_[fd], [&] { return memory_.Fallocate(fd, mode, offset, length); });
    }
    int Ftruncate(int fd, off_t length) override
    {
        return After("ftruncate " + paths_[fd], [&] { return memory_.Ftruncate(fd, length); });
    }
    int Isatty(int fd) override
    {
        return After("isatty " + paths_[fd], [&] { return memory_.Isatty(fd); });
    }
    int Getrlimit(int resource, struct rlimit& limit) override
    {
        return After("getrlimit", [&] { return memory_.Getrlimit(resource, limit); });
    }
    int Fchown(int fd, uid_t owner, gid_t group) override
    {
        return After("fchown " + paths_[fd], [&] {
            const bool givesOwner = owner != static_cast<uid_t>(-1);
            return givesOwner && (trouble_ == Trouble::OwnerCannotBeGiven ||
                                  trouble_ == Trouble::OwnerCannotBeGivenDiskFills)
                       ? Fail(EPERM)
                       : memory_.Fchown(fd, owner, group);
        });
    }
    int Fchmod(int fd, mode_t mode) override
    {
        return After("fchmod " + paths_[fd], [&] { return memory_.Fchmod(fd, mode); });
    }
    int Close(int fd) override
    {
        if (fd == filling_)
            filling_ = -1;
        if (fd == targetFd_)
            targetFd_ = -1;
        return After("close " + paths_[fd], [&] { return memory_.Close(fd); });
    }
    int RenameAt(int dir, const std::string& from, const std::string& to) override
    {
        return After("renameat " + from + " " + to, [&] {
            return trouble_ == Trouble::FolderRefusesRename && to == NameOf(target_) ? Fail(EACCES)
                                                                                    : memory_.RenameAt(dir, from, to);
        });
    }
    int UnlinkAt(int dir, const std::string& name) override
    {
        return After("unlinkat " + name, [&] { return memory_.UnlinkAt(dir, name); });
    }
    ssize_t ListXattr(const std::string& path, std::string& names) override
    {
        return After("listxattr " + path, [&] { return memory_.ListXattr(path, names); });
    }
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override
    {
        return After("getxattr " + path, [&] { return memory_.GetXattr(path, name, value); });
    }
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override
    {
        return After("fsetxattr " + paths_[fd], [&] { return memory_.Fsetxattr(fd, name, value); });
    }
    int Fremovexattr(int fd, const std::string& name) override
    {
        return After("fremovexattr " + paths_[fd], [&] { return memory_.Fremovexattr(fd, name); });
    }
    int OpenFolderAt(int dir, const std::string& name, int flags) override
    {
        return After("openat " + name, [&] {
            const int fd = memory_.OpenFolderAt(dir, name, flags);
            // Known by its whole path, so that the target is known by the
            // folder it is opened in.
            if (fd >= 0)
                paths_[fd] = dir == AT_FDCWD ? name : paths_[dir] + "/" + name;
            return fd;
        });
    }
    int FstatAt(int dir, const std::string& name, struct stat& st) override
    {
        return After("fstatat " + name, [&] { return memory_.FstatAt(dir, name, st); });
    }
    ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) override
    {
        return After("readlinkat " + name, [&] { return memory_.ReadLinkAt(dir, name, target); });
    }
    int Flock(int fd, int operation) override
    {
        return After("flock " + paths_[fd], [&] { return memory_.Flock(fd, operation); });
    }
    off_t Lseek(int fd, off_t offset, int whence) override
    {
        return After("lseek " + paths_[fd], [&] { return memory_.Lseek(fd, offset, whence); });
    }

private:
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }
    // Makes the call, then looks at what a loss of power would leave.
    template <typename Call>
    std::invoke_result_t<Call> After(const std::string& what, Call call)
    {
        const auto result = call();
        const int error = errno;
        look_(what, writingInPlace_);
        errno = error;
        return result;
    }

    MemoryFileSystem& memory_;
    Trouble trouble_;
    std::string target_;
    Look look_;
    std::map<int, std::string> paths_;
    bool writingInPlace_ = false;
    int targetFd_ = -1;
    int filling_ = -1;
    int writesFilling_ = 0;
};

constexpr char Folder[] = "/daten";

// One kind of save: where it writes, what the target holds before (nothing:
// no file) and after, and what the folder or the disk does to it.
struct SaveKind {
    std::string name;
    Trouble trouble;
    bool throughLink;  // "/daten/link" names "ziel/f"
    std::optional<std::string> old;
    std::string bytes;
    std::string message;  // the save's message, empty on success
    std::function<void(FileSystem&, const std::string& path)> save;
};

// The window's save of records 0 .. count - 1.
SaveKind WindowSave(std::string name, Trouble trouble, bool throughLink, std::optional<std::string> old, int count,
                    std::string message = "")
{
    const auto w = std::make_shared<Window>(count - 1);
    const std::string bytes = FileOf(std::vector<THaltestelle>(w->table.begin(), w->table.begin() + count));
    return {std::move(name), trouble, throughLink, std::move(old), bytes, std::move(message),
            [w](FileSystem& fs, const std::string& path) { SaveRecords(w->table, w->indices, Choose(path), fs); }};
}

// A table of count records, for the tool's import and export.
std::shared_ptr<TDatensaetze> TableOf(int count)
{
    auto table = std::make_shared<TDatensaetze>();
    for (int i = 0; i < count; ++i)
        (*table)[static_cast<std::size_t>(i)] = MakeRecord("Import " + std::to_string(i), i % 5);
    return table;
}

std::vector<SaveKind> SaveKinds()
{
    const auto imported = TableOf(MaxDatensaetze);
    const std::string csv = WriteCsv(*imported, 6);
    return {
        WindowSave("a new file", Trouble::None, false, std::nullopt, 7),
        WindowSave("over a file", Trouble::None, false, FileOfCount(3), 7),
        WindowSave("through a symbolic link", Trouble::None, true, FileOfCount(3), 7),
        WindowSave("in place, no new file in the folder", Trouble::FolderRefusesNewFile, false, FileOfCount(9), 4),
        WindowSave("in place, the rename refused", Trouble::FolderRefusesRename, false, FileOfCount(3), 7),
        WindowSave("in place, the disk full and the old bytes put back", Trouble::DiskFillsInPlace, false,
                   FileOfCount(3), 7, "Zu wenig Speicherplatz"),
        WindowSave("in place, the owner not to be given", Trouble::OwnerCannotBeGiven, false, FileOfCount(9), 4),
        WindowSave("in place, the owner not to be given, the disk full and the old bytes put back",
                   Trouble::OwnerCannotBeGivenDiskFills, false, FileOfCount(3), 7, "Zu wenig Speicherplatz"),
        {"an export over a file", Trouble::None, false, WriteCsv(*TableOf(2), 2), csv, "",
         [csv](FileSystem& fs, const std::string& path) { WriteToPath(fs, path, csv); }},
        {"an import of 500 records over a file", Trouble::None, false, FileOfCount(3),
         FileOf(std::vector<THaltestelle>(imported->begin(), imported->end())), "",
         [imported](FileSystem& fs, const std::string& path) {
             SaveRecords(*imported, MaxDatensaetze, Choose(path), fs);
         }},
    };
}

// What the states after each call were.
struct Tally {
    int crashPoints = 0;
    int states = 0;
    int old = 0;
    int fresh = 0;
    int partlyWritten = 0;  // in place where no copy can be made, the named exception
    int tornWithCopy = 0;   // in place, beside the copy of the old bytes, which the next save refuses
    int leftCopy = 0;       // the copy left beside a whole target, which the next save removes
    int leftNewFile = 0;    // the save's hidden new file left beside the target
    int faults = 0;

    void Add(const Tally& other)
    {
        crashPoints += other.crashPoints;
        states += other.states;
        old += other.old;
        fresh += other.fresh;
        partlyWritten += other.partlyWritten;
        tornWithCopy += other.tornWithCopy;
        leftCopy += other.leftCopy;
        leftNewFile += other.leftNewFile;
        faults += other.faults;
    }
};

std::ostream& operator<<(std::ostream& os, const Tally& t)
{
    return os << t.crashPoints << " crash points, " << t.states << " states: " << t.old << " old, " << t.fresh
              << " new, " << t.partlyWritten << " partly written in place without a copy, " << t.tornWithCopy
              << " partly written beside the copy; " << t.leftCopy << " with the copy left beside a whole file, "
              << t.leftNewFile << " with the hidden new file left, " << t.faults << " faults";
}

// What writing in place may leave in its middle: at each place the old
// file's byte or the new one's, at any length up to the longer of them.
bool OldAndNewMixed(const std::optional<std::string>& content, const SaveKind& kind)
{
    if (!content || !kind.old || content->size() > std::max(kind.old->size(), kind.bytes.size()))
        return false;
    for (std::size_t i = 0; i < content->size(); ++i)
        if ((i >= kind.old->size() || (*content)[i] != (*kind.old)[i]) &&
            (i >= kind.bytes.size() || (*content)[i] != kind.bytes[i]))
            return false;
    return true;
}

std::string Words(const std::optional<std::string>& content, const SaveKind& kind)
{
    if (content == kind.old)
        return kind.old ? "the old file" : "no file";
    if (!content)
        return "no file";
    if (*content == kind.bytes)
        return "the new file";
    if (content->empty())
        return "an empty file";
    const auto same = static_cast<std::size_t>(
        std::mismatch(content->begin(), content->end(), kind.bytes.begin(), kind.bytes.end()).first - content->begin());
    if (same == content->size())
        return "the first " + std::to_string(same) + " bytes of the new file";
    return std::to_string(content->size()) + " bytes, the first " + std::to_string(same) + " of them the new file's";
}

// Runs one kind of save, looking at every state a loss of power would leave
// after each of its calls and once it has returned.
Tally WatchSave(const SaveKind& kind)
{
    const std::string chosen = std::string(Folder) + (kind.throughLink ? "/link" : "/f");
    const std::string target = std::string(Folder) + (kind.throughLink ? "/ziel/f" : "/f");
    MemoryFileSystem memory;
    memory.AddFolder(std::string(Folder) + "/ziel");
    memory.Put(std::string(Folder) + "/andere.dat", FileOfCount(1));
    if (kind.throughLink)
        memory.AddLink(chosen, "ziel/f");
    if (kind.old)
        memory.Put(target, *kind.old);
    std::map<std::string, std::string> others = Listing(memory);
    others.erase(target);

    Tally tally;
    bool returned = false;
    const auto look = [&](const std::string& call, bool writingInPlace) {
        if (!returned)
            ++tally.crashPoints;
        const std::string when = returned ? "after the save returned"
                                          : "after call " + std::to_string(tally.crashPoints) + " (" + call + ")";
        // After the save only its result may be left.
        const std::optional<std::string> result = kind.message.empty() ? kind.bytes : kind.old;
        for (MemoryFileSystem& state : memory.AfterPowerLoss()) {
            std::map<std::string, std::string> listing = Listing(state);
            const std::optional<std::string> content =
                state.Contents(target) ? std::optional<std::string>(*state.Contents(target)) : std::nullopt;
            listing.erase(target);
            const bool leftNewFile = std::erase_if(listing, [&](const auto& entry) {
                return !others.count(entry.first) && FolderOf(entry.first) == FolderOf(target) &&
                       IsTemporaryOf(NameOf(entry.first), "f");
            }) > 0;
            const bool leftCopy = listing.erase(FolderOf(target) + "/.f.alte-daten") > 0;
            const bool whole = content == kind.old || content == kind.bytes;
            std::string fault;
            if (listing != others)
                fault = "another file changed";
            else if (returned && (content != result || leftNewFile || leftCopy))
                fault = Words(content, kind) + (leftNewFile ? ", and the hidden new file" : "") +
                        (leftCopy ? ", and the copy of the old bytes" : "");
            else if (!whole && !(writingInPlace && (leftCopy || NoCopy(kind.trouble)) && OldAndNewMixed(content, kind)))
                fault = Words(content, kind) + (writingInPlace ? ", with no copy of the old bytes beside it" : "");
            // The next save settles a copy left beside the target: it saves
            // over a whole target and removes the copy, and refuses a torn
            // one, writing nothing.
            if (fault.empty() && leftCopy) {
                const std::map<std::string, std::string> before = Listing(state);
                std::string message;
                try {
                    SaveFile(chosen, "next", state);
                } catch (const std::exception& e) {
                    message = e.what();
                }
                const std::optional<std::string> next =
                    state.Contents(target) ? std::optional<std::string>(*state.Contents(target)) : std::nullopt;
                if (!whole && (!message.starts_with("Datei nur zum Teil geschrieben; eine Kopie ihrer alten Daten") ||
                               Listing(state) != before))
                    fault = Words(content, kind) + ", which the next save does not refuse: " + message;
                if (whole && (!message.empty() || next != "next" || state.Contents(FolderOf(target) + "/.f.alte-daten")))
                    fault = Words(content, kind) + " beside the copy, which the next save does not settle: " + message;
            }
            if (!fault.empty() && ++tally.faults <= 5)
                ADD_FAILURE() << "a loss of power " << when << " leaves " << fault;
            if (returned)
                continue;
            ++tally.states;
            tally.old += content == kind.old;
            tally.fresh += content == kind.bytes;
            tally.partlyWritten += !whole && !leftCopy && fault.empty();
            tally.tornWithCopy += !whole && leftCopy && fault.empty();
            tally.leftCopy += whole && leftCopy;
            tally.leftNewFile += leftNewFile;
        }
    };
    Watched fs(memory, kind.trouble, target, look);

    std::string message;
    try {
        kind.save(fs, chosen);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, kind.message);
    EXPECT_EQ(memory.OpenDescriptors(), 0);
    EXPECT_EQ(fs.WritingInPlace(), kind.trouble != Trouble::None) << "the save wrote in place";
    returned = true;
    look("", fs.WritingInPlace());
    return tally;
}

TEST(PowerLoss, EverySaveLeavesTheOldOrTheNewFileAfterEveryCall)
{
    Tally total;
    const std::vector<SaveKind> kinds = SaveKinds();
    for (const SaveKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Tally tally = WatchSave(kind);
        // The figures for docs/reliability.md.
        std::cout << kind.name << ": " << tally << "\n";
        EXPECT_GT(tally.old, 0);
        EXPECT_EQ(tally.fresh > 0, kind.message.empty()) << "the new file was written whole";
        EXPECT_EQ(tally.faults, 0);
        total.Add(tally);
    }
    std::cout << kinds.size() << " kinds of save: " << total << "\n";
}

}  // namespace
