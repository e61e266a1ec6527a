// A file system held in memory, so that the fuzzer can load and save
// thousands of times a second without a disk, and so that a test can tell
// what a loss of power at any moment would leave of a save.  It behaves like
// POSIX for the calls the record file makes, with these simplifications:
// paths are taken literally ("a/./b" and "a/b" are different files; the
// record file only ever joins a folder and a name, or walks a path a part
// at a time), a symbolic link is followed only where it is a path's last
// name, and there are no
// permissions and no extended attributes, so every call is allowed; there is
// no size limit and no terminal, space is never short, and fallocate only
// sets space aside (FALLOC_FL_KEEP_SIZE; anything else is EOPNOTSUPP).
//
// What survives a loss of power.  Beside what a reader sees, each file keeps
// its bytes as of its last successful fsync and the changes since (each
// write and ftruncate; fallocate keeping the size changes no byte), and each
// folder its entries as of its last successful fsync and the changes since
// (each new file, rename and removal in it).  AfterPowerLoss gives every
// state that may then be found on the disk:
//   - a file holds its synced bytes and any prefix of its later changes, in
//     their order; a change is kept whole or lost whole, except that the
//     first write left out may be kept up to a 512-byte boundary of the file
//     (a torn write: each sector reached the disk or did not);
//   - a folder holds its synced entries and any subset of its later
//     changes, applied in their order: a rename may be kept while the new
//     file it renames was not (the name then holds whatever of that file's
//     bytes survive), and a new name while its bytes were not; a rename
//     between two folders is a removal from one and a new name in the other,
//     each kept or lost alone;
//   - fsync of a file makes its bytes durable, not its name; fsync of a
//     folder makes its entries durable, not its files' bytes.  Owner and
//     permission bits are durable as soon as they are set.
// This is no more than POSIX file systems promise (fsync(2): a file's sync
// "does not necessarily ensure that the entry in the directory containing
// the file has also reached disk"), in the manner of the abstract
// persistence models of Pillai et al., "All File Systems Are Not Created
// Equal" (OSDI 2014), and of SQLite's crash tests, which lose or tear what
// was not synced.  Real file systems keep more (ext4, by default, writes
// the bytes of a file renamed over another before the rename); whatever
// they keep is among these states.
//
// The states are enumerated whole, never sampled: the 2^n subsets of the n
// folder changes not yet synced, times, for each file, its prefixes and cut
// points.  A save makes at most two folder changes between two syncs and
// writes each file in one call, so that stays in the hundreds; many changes
// between two syncs would make it explode, and AfterPowerLoss then refuses
// (std::length_error) rather than go beyond maxStates combinations.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filesystem.h"

namespace memoryfs {

class MemoryFileSystem final : public stopdata::FileSystem {
public:
    // These three make what they add durable at once, as on a disk long
    // since synced.  Adds a folder and every folder above it.
    void AddFolder(const std::string& path);
    // Creates or replaces a file; its folder must exist.
    void Put(const std::string& path, std::string bytes);
    // Creates a symbolic link to target; its folder must exist.
    void AddLink(const std::string& path, std::string target);

    // The bytes of a file, null when there is no such file.
    const std::string* Contents(const std::string& path) const;
    // Every file, folder and link, sorted.
    std::vector<std::string> Names() const;
    int OpenDescriptors() const { return static_cast<int>(open_.size()); }

    // lstat and readlink of a path, for looking at what a state holds.
    int Lstat(const std::string& path, struct stat& st);
    ssize_t ReadLink(const std::string& path, std::string& target);

    // Every state a loss of power may leave at this moment, each as the file
    // system found when the machine starts again, without repeats.
    std::vector<MemoryFileSystem> AfterPowerLoss(std::size_t maxStates = 100000) const;

    int Open(const std::string& path, int flags, mode_t mode) override;
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override;
    int Stat(const std::string& path, struct stat& st) override;
    int Access(const std::string& path, int mode) override;
    int Fstat(int fd, struct stat& st) override;
    ssize_t Read(int fd, void* buffer, std::size_t size) override;
    ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t Write(int fd, const void* buffer, std::size_t size) override;
    int Fsync(int fd) override;
    int Fallocate(int fd, int mode, off_t offset, off_t length) override;
    int Ftruncate(int fd, off_t length) override;
    int Isatty(int fd) override;
    int Getrlimit(int resource, struct rlimit& limit) override;
    int Fchown(int fd, uid_t owner, gid_t group) override;
    int Fchmod(int fd, mode_t mode) override;
    int Close(int fd) override;
    int RenameAt(int dir, const std::string& from, const std::string& to) override;
    int UnlinkAt(int dir, const std::string& name) override;
    ssize_t ListXattr(const std::string& path, std::string& names) override;
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override;
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override;
    int Fremovexattr(int fd, const std::string& name) override;
    int OpenFolderAt(int dir, const std::string& name, int flags) override;
    int FstatAt(int dir, const std::string& name, struct stat& st) override;
    ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) override;
    // Every lock is granted: one process alone works on the files.
    int Flock(int fd, int operation) override;
    // SEEK_SET only.
    off_t Lseek(int fd, off_t offset, int whence) override;

private:
    enum class Type { File, Folder, Link };
    // A write of bytes at offset, or (length set) an ftruncate.
    struct Change {
        std::size_t offset = 0;
        std::string bytes;
        std::optional<std::size_t> length;
    };
    struct Node {
        Node(Type type, mode_t mode) : type(type), mode(mode) {}
        Type type;
        std::string bytes;              // as a reader sees them
        std::string synced;             // as of the last fsync
        std::vector<Change> unsynced;   // since then, in order
        std::string link;               // a link's target
        mode_t mode;
        uid_t owner = 0;
        gid_t group = 0;
    };
    // A change of the entries of folder: path names node from now on (or
    // nothing, for a removal), and from, unless empty, names nothing (a
    // rename within the folder).
    struct EntryChange {
        std::string folder;
        std::string path;
        std::shared_ptr<Node> node;
        std::string from;
    };
    using Entries = std::map<std::string, std::shared_ptr<Node>>;
    // Like a descriptor of the system, it keeps its file even after the
    // name is unlinked or renamed.
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::string path;  // as opened, for the *At calls on a folder
        std::size_t offset = 0;
        bool readable = false;
        bool writable = false;  // neither for a folder opened only to walk on (O_PATH)
    };

    // The entry a path names itself, a link not followed; nothing with
    // errno set when there is none.
    std::shared_ptr<Node> Entry(const std::string& path) const;
    // The path that path leads to, links followed; nothing with errno set.
    std::optional<std::string> Resolve(std::string path) const;
    // The node a path leads to, links followed; nothing with errno set.
    std::shared_ptr<Node> Lookup(const std::string& path) const;
    OpenFile* Find(int fd);
    // The path of name in the open folder dir (AT_FDCWD: name itself, "/"
    // or "."), "." the folder and ".." the one above it; nothing with errno
    // set.
    std::optional<std::string> InFolder(int dir, const std::string& name);
    // Adds a node that is durable at once; AddToFolder where its folder
    // must exist.
    void AddDurable(const std::string& path, Node node);
    void AddToFolder(const std::string& path, Node node);
    // Makes the entries of folder as they are now durable.
    void SyncEntries(const std::string& folder);
    // Makes a change to a file's bytes, kept until its next fsync.
    static void ChangeBytes(Node& node, Change change);
    static void Apply(std::string& bytes, const Change& change);
    // Every content that node may hold after a loss of power.
    static std::vector<std::string> Survivors(const Node& node);
    static void Describe(const Node& node, struct stat& st);

    Entries nodes_;
    Entries durable_;  // each folder's entries as of its last fsync
    std::vector<EntryChange> unsyncedEntries_;
    std::map<int, OpenFile> open_;
    int nextFd_ = 3;
};

}  // namespace memoryfs
