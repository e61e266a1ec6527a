/*
 * Keeps a whole file system in memory behind the stopdata::FileSystem calls, and tracks beside the
 * current state what a loss of power could leave. nodes_ maps each literal path to a shared Node,
 * which holds the bytes readers see, the bytes as of its last fsync and the byte changes made
 * since. durable_ holds each folder's entries as of its last fsync, and unsyncedEntries_ holds the
 * creations, renames and removals made since. Descriptors in open_ point at nodes, so reads and
 * writes reach a file even after its name changes. Fsync moves pending changes into the durable
 * side, and AfterPowerLoss combines subsets of the pending entry changes with each file's
 * Survivors into distinct new file systems.
 */
#include "memoryfilesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace memoryfs {

namespace {

// What a disk writes whole or not at all.
constexpr std::size_t Sector = 512;
// Links followed in a row before ELOOP, as on Linux.
constexpr int MaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    // parent_path keeps "/" for "/" itself, which stops the upward walk in AddFolder; a bare
    // relative name has an empty parent and maps to ".", whose own parent is again ".".
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Sets errno and returns -1, so a failing call can end in one statement; -1 also converts to the
// ssize_t and off_t results.
int Fail(int error)
{
    errno = error;
    return -1;
}

// A new file's mode is what was asked less the process's umask, as in the
// system; reading the umask means setting it, so it is set back at once.
mode_t LessUmask(mode_t mode)
{
    // umask(0) is the only way to read the mask, and it changes it, so the old mask is restored
    // before use; with a mask of 022, a mode of 0666 becomes 0644.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    return mode & 07777 & ~umask;
}

}  // namespace

void MemoryFileSystem::AddDurable(const std::string& path, Node node)
{
    // Setting synced to the current bytes leaves no pending change, so a loss of power keeps these
    // bytes. The same Node goes into both maps, so owner and mode set later are durable at once.
    node.synced = node.bytes;
    nodes_[path] = durable_[path] = std::make_shared<Node>(std::move(node));
}

void MemoryFileSystem::AddToFolder(const std::string& path, Node node)
{
    const auto folder = nodes_.find(FolderOf(path));
    // This is a setup error in the caller's test, so it throws instead of setting errno.
    if (folder == nodes_.end() || folder->second->type != Type::Folder)
        throw std::logic_error("no folder for " + path);
    AddDurable(path, std::move(node));
}

void MemoryFileSystem::AddFolder(const std::string& path)
{
    // Walks upward and adds each missing folder, child before parent, until one already exists.
    // Example: with an empty map, "/feed" adds "/feed" and then "/", and stops because
    // FolderOf("/") is "/". AddDurable does not check the parent, so this order is allowed.
    for (std::string folder = path; !nodes_.count(folder); folder = FolderOf(folder)) {
        AddDurable(folder, Node(Type::Folder, 0755));
        if (FolderOf(folder) == folder)
            break;
    }
}

void MemoryFileSystem::Put(const std::string& path, std::string bytes)
{
    Node file(Type::File, 0644);
    // An existing path is replaced in both maps, and its old node stays alive only through open
    // descriptors.
    file.bytes = std::move(bytes);
    AddToFolder(path, std::move(file));
}

void MemoryFileSystem::AddLink(const std::string& path, std::string target)
{
    Node link(Type::Link, 0777);
    link.link = std::move(target);
    AddToFolder(path, std::move(link));
}

const std::string* MemoryFileSystem::Contents(const std::string& path) const
{
    const auto it = nodes_.find(path);
    // Links are not followed, so a link to a file also gives null.
    return it == nodes_.end() || it->second->type != Type::File ? nullptr : &it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::Names() const
{
    std::vector<std::string> names;
    // nodes_ is a std::map, so the names come out sorted.
    for (const auto& entry : nodes_)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Entry(const std::string& path) const
{
    const auto it = nodes_.find(path);
    if (it != nodes_.end())
        return it->second;
    const auto folder = nodes_.find(FolderOf(path));
    // ENOTDIR only when the parent exists and is not a folder; a missing parent also gives ENOENT.
    // Open relies on ENOENT to decide whether O_CREAT may create the file.
    errno = folder != nodes_.end() && folder->second->type != Type::Folder ? ENOTDIR : ENOENT;
    return nullptr;
}

std::optional<std::string> MemoryFileSystem::Resolve(std::string path) const
{
    // Each pass either returns a path that is not a link or follows one link. A chain of 40 links
    // resolves, and a 41st gives ELOOP.
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        const auto it = nodes_.find(path);
        if (it == nodes_.end() || it->second->type != Type::Link)
            return path;
        const std::string& target = it->second->link;
        // An absolute target replaces the path. A relative target is joined to the link's folder
        // and is not normalized: "b" from "/feed/a" gives "/feed/b".
        path = !target.empty() && target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Lookup(const std::string& path) const
{
    const std::optional<std::string> resolved = Resolve(path);
    return resolved ? Entry(*resolved) : nullptr;
}

MemoryFileSystem::OpenFile* MemoryFileSystem::Find(int fd)
{
    // The pointer into open_ stays valid while other descriptors are added, since std::map never
    // moves its elements.
    const auto it = open_.find(fd);
    if (it == open_.end()) {
        errno = EBADF;
        return nullptr;
    }
    return &it->second;
}

void MemoryFileSystem::Apply(std::string& bytes, const Change& change)
{
    if (change.length) {
        bytes.resize(*change.length);  // growing adds zeros
        return;
    }
    if (bytes.size() < change.offset)
        bytes.resize(change.offset);  // a hole reads as zeros
    // The replace overwrites the bytes within the file and appends the rest. Example: writing
    // "XYZ" at 4 into "abcdef" replaces two bytes and gives "abcdXYZ".
    bytes.replace(change.offset, std::min(change.bytes.size(), bytes.size() - change.offset), change.bytes);
}

void MemoryFileSystem::ChangeBytes(Node& node, Change change)
{
    Apply(node.bytes, change);
    // Each change is kept in order until the next fsync, because Survivors replays them.
    node.unsynced.push_back(std::move(change));
}

int MemoryFileSystem::Open(const std::string& path, int flags, mode_t mode)
{
    // An exclusive create fails on any name, a link's as well; otherwise a
    // link is followed, unless O_NOFOLLOW refuses it.
    const std::shared_ptr<Node> entry = Entry(path);
    // This checks the name itself, so an exclusive create also fails on a dangling link.
    if (entry && (flags & O_CREAT) && (flags & O_EXCL))
        return Fail(EEXIST);
    if (entry && entry->type == Type::Link && (flags & O_NOFOLLOW))
        return Fail(ELOOP);
    // The link is resolved first, so O_CREAT through a dangling link creates the file at the
    // link's target.
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved)
        return -1;
    std::shared_ptr<Node> node = Entry(*resolved);
    if (!node) {
        // Creation is tried only when the sole fault is a missing last name; ENOTDIR, or ELOOP
        // from Resolve, returns with its errno.
        if (!(flags & O_CREAT) || errno != ENOENT)
            return -1;
        const std::string folder = FolderOf(*resolved);
        if (!nodes_.count(folder))
            return Fail(ENOENT);
        // The new file enters nodes_ but not durable_. Recording it as an unsynced change of its
        // folder lets a loss of power drop the name until that folder is fsynced.
        node = nodes_[*resolved] = std::make_shared<Node>(Type::File, LessUmask(mode));
        unsyncedEntries_.push_back({folder, *resolved, node, ""});
    }
    if ((flags & O_DIRECTORY) && node->type != Type::Folder)
        return Fail(ENOTDIR);
    const int access = flags & O_ACCMODE;
    if (node->type == Type::Folder && access != O_RDONLY)
        return Fail(EISDIR);
    // Truncation goes through ChangeBytes as a length-0 change, so the old bytes may still survive
    // a loss of power.
    if ((flags & O_TRUNC) && access != O_RDONLY)
        ChangeBytes(*node, Change{0, {}, 0});
    // The path is kept as passed, not as resolved, for later *At calls. The access mode decides
    // readable and writable, and descriptor numbers start at 3 and are never reused.
    open_[nextFd_] = OpenFile{node, path, 0, access != O_WRONLY, access != O_RDONLY};
    return nextFd_++;
}

std::optional<std::string> MemoryFileSystem::InFolder(int dir, const std::string& name)
{
    // With AT_FDCWD the name is returned unchanged, so a relative name stays relative, and its
    // folder is ".".
    if (dir == AT_FDCWD)
        return name;
    const OpenFile* folder = Find(dir);
    if (!folder)
        return std::nullopt;
    if (folder->node->type != Type::Folder) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    if (name == ".")
        return folder->path;
    if (name == "..")
        return FolderOf(folder->path);
    // Joining to "/" avoids a doubled slash; paths are matched literally, so "//x" would name a
    // different file.
    return folder->path == "/" ? "/" + name : folder->path + "/" + name;
}

int MemoryFileSystem::OpenAt(int dir, const std::string& name, int flags, mode_t mode)
{
    const std::optional<std::string> path = InFolder(dir, name);
    return path ? Open(*path, flags, mode) : -1;
}

void MemoryFileSystem::Describe(const Node& node, struct stat& st)
{
    st = {};
    // Every node gets a link count of 1, and a link's size is the length of its target, as lstat
    // reports.
    const mode_t type = node.type == Type::Folder ? S_IFDIR : node.type == Type::Link ? S_IFLNK : S_IFREG;
    st.st_mode = static_cast<mode_t>(type | node.mode);
    st.st_size = static_cast<off_t>(node.type == Type::Link ? node.link.size() : node.bytes.size());
    st.st_nlink = 1;
    st.st_uid = node.owner;
    st.st_gid = node.group;
}

int MemoryFileSystem::Stat(const std::string& path, struct stat& st)
{
    const std::shared_ptr<Node> node = Lookup(path);
    if (!node)
        return -1;
    Describe(*node, st);
    return 0;
}

int MemoryFileSystem::Lstat(const std::string& path, struct stat& st)
{
    const std::shared_ptr<Node> node = Entry(path);
    if (!node)
        return -1;
    Describe(*node, st);
    return 0;
}

ssize_t MemoryFileSystem::ReadLink(const std::string& path, std::string& target)
{
    const std::shared_ptr<Node> node = Entry(path);
    if (!node)
        return -1;
    if (node->type != Type::Link)
        return Fail(EINVAL);
    target = node->link;
    return static_cast<ssize_t>(target.size());
}

// The mode is ignored because there are no permissions; only existence through links is checked.
int MemoryFileSystem::Access(const std::string& path, int)
{
    return Lookup(path) ? 0 : -1;
}

int MemoryFileSystem::Fstat(int fd, struct stat& st)
{
    const OpenFile* file = Find(fd);
    if (!file)
        return -1;
    Describe(*file->node, st);
    return 0;
}

ssize_t MemoryFileSystem::Read(int fd, void* buffer, std::size_t size)
{
    OpenFile* file = Find(fd);
    // When the descriptor is unknown, n is -1 and the offset is never touched. Only a positive
    // count advances the offset.
    const ssize_t n = file ? Pread(fd, buffer, size, static_cast<off_t>(file->offset)) : -1;
    if (n > 0)
        file->offset += static_cast<std::size_t>(n);
    return n;
}

ssize_t MemoryFileSystem::Pread(int fd, void* buffer, std::size_t size, off_t offset)
{
    const OpenFile* file = Find(fd);
    if (!file || !file->readable)
        return Fail(EBADF);
    if (file->node->type == Type::Folder)
        return Fail(EISDIR);
    if (offset < 0)
        return Fail(EINVAL);
    const std::string& bytes = file->node->bytes;
    const auto at = static_cast<std::size_t>(offset);
    // Reading at or past the end gives 0, the end-of-file result, and copies nothing.
    const std::size_t n = at < bytes.size() ? std::min(size, bytes.size() - at) : 0;
    std::memcpy(buffer, bytes.data() + at, n);
    return static_cast<ssize_t>(n);
}

ssize_t MemoryFileSystem::Write(int fd, const void* buffer, std::size_t size)
{
    OpenFile* file = Find(fd);
    if (!file || !file->writable)
        return Fail(EBADF);
    // Writes land at the descriptor's offset; a position past the end is first filled with zeros
    // by Apply.
    ChangeBytes(*file->node, Change{file->offset, std::string(static_cast<const char*>(buffer), size), std::nullopt});
    file->offset += size;
    return static_cast<ssize_t>(size);
}

void MemoryFileSystem::SyncEntries(const std::string& folder)
{
    // Only direct children count: the folder itself is excluded, which matters for "/" whose
    // FolderOf is itself.
    const auto inFolder = [&](const std::string& path) { return path != folder && FolderOf(path) == folder; };
    // The folder's durable entries are replaced by its current ones, so removed names disappear,
    // and only the changes recorded for this folder are dropped.
    std::erase_if(durable_, [&](const auto& entry) { return inFolder(entry.first); });
    for (const auto& entry : nodes_)
        if (inFolder(entry.first))
            durable_.insert(entry);
    std::erase_if(unsyncedEntries_, [&](const EntryChange& change) { return change.folder == folder; });
}

int MemoryFileSystem::Fsync(int fd)
{
    const OpenFile* file = Find(fd);
    if (!file)
        return -1;
    // A folder opened with O_PATH has neither flag and cannot be synced.
    if (!file->readable && !file->writable)
        return Fail(EBADF);
    Node& node = *file->node;
    if (node.type == Type::Folder) {
        SyncEntries(file->path);
    } else {
        // A file's sync makes its bytes durable but not its name, which stays pending in its
        // folder.
        node.synced = node.bytes;
        node.unsynced.clear();
    }
    return 0;
}

int MemoryFileSystem::Fallocate(int fd, int mode, off_t offset, off_t length)
{
    const OpenFile* file = Find(fd);
    if (!file || !file->writable)
        return Fail(EBADF);
    if (offset < 0 || length <= 0)
        return Fail(EINVAL);
    // Only keep-size succeeds, and it changes no byte, so no change is recorded.
    return mode == FALLOC_FL_KEEP_SIZE ? 0 : Fail(EOPNOTSUPP);
}

int MemoryFileSystem::Ftruncate(int fd, off_t length)
{
    OpenFile* file = Find(fd);
    // A descriptor open but not for writing gives EINVAL, as ftruncate does; an unknown one gives
    // EBADF.
    if (!file || !file->writable)
        return Fail(file ? EINVAL : EBADF);
    if (length < 0)
        return Fail(EINVAL);
    ChangeBytes(*file->node, Change{0, {}, static_cast<std::size_t>(length)});
    return 0;
}

int MemoryFileSystem::Isatty(int fd)
{
    // No descriptor is a terminal: 0 is returned with errno ENOTTY, or EBADF when the descriptor
    // is unknown.
    Fail(Find(fd) ? ENOTTY : EBADF);
    return 0;
}

int MemoryFileSystem::Getrlimit(int, struct rlimit& limit)
{
    // No limit is reported for any resource.
    limit.rlim_cur = limit.rlim_max = RLIM_INFINITY;
    return 0;
}

int MemoryFileSystem::Fchown(int fd, uid_t owner, gid_t group)
{
    OpenFile* file = Find(fd);
    if (!file)
        return -1;
    // -1 keeps the owner or the group, as fchown does.
    if (owner != static_cast<uid_t>(-1))
        file->node->owner = owner;
    if (group != static_cast<gid_t>(-1))
        file->node->group = group;
    return 0;
}

int MemoryFileSystem::Fchmod(int fd, mode_t mode)
{
    OpenFile* file = Find(fd);
    if (!file)
        return -1;
    // The file-type bits are masked off; the new mode is durable at once because the node is
    // shared with durable_.
    file->node->mode = mode & 07777;
    return 0;
}

int MemoryFileSystem::OpenFolderAt(int dir, const std::string& name, int flags)
{
    const std::optional<std::string> path = InFolder(dir, name);
    if (!path)
        return -1;
    // The name is not followed, so a link to a folder gives ENOTDIR.
    const std::shared_ptr<Node> node = Entry(*path);
    if (!node)
        return -1;
    if (node->type != Type::Folder)
        return Fail(ENOTDIR);
    // O_PATH gives a descriptor usable only as a starting point for the *At calls.
    open_[nextFd_] = OpenFile{node, *path, 0, !(flags & O_PATH), false};
    return nextFd_++;
}

int MemoryFileSystem::FstatAt(int dir, const std::string& name, struct stat& st)
{
    const std::optional<std::string> path = InFolder(dir, name);
    return path ? Lstat(*path, st) : -1;
}

ssize_t MemoryFileSystem::ReadLinkAt(int dir, const std::string& name, std::string& target)
{
    const std::optional<std::string> path = InFolder(dir, name);
    return path ? ReadLink(*path, target) : -1;
}

int MemoryFileSystem::Close(int fd)
{
    // Only the descriptor goes; the node lives on while a name or another descriptor holds it.
    return open_.erase(fd) ? 0 : Fail(EBADF);
}

int MemoryFileSystem::RenameAt(int dir, const std::string& fromName, const std::string& toName)
{
    const std::optional<std::string> fromPath = InFolder(dir, fromName), toPath = InFolder(dir, toName);
    if (!fromPath || !toPath)
        return -1;
    const std::string& from = *fromPath;
    const std::string& to = *toPath;
    const std::shared_ptr<Node> node = Entry(from);
    if (!node)
        return -1;
    const std::shared_ptr<Node> replaced = Entry(to);
    if (!replaced) {
        const auto folder = nodes_.find(FolderOf(to));
        // A missing destination folder fails with the errno that Entry set, ENOENT or ENOTDIR.
        if (folder == nodes_.end() || folder->second->type != Type::Folder)
            return -1;
    } else if (replaced->type == Type::Folder && node->type != Type::Folder) {
        return Fail(EISDIR);
    } else if (replaced->type != Type::Folder && node->type == Type::Folder) {
        return Fail(ENOTDIR);
    }
    nodes_.erase(from);
    nodes_[to] = node;
    // Within one folder the rename is one change that carries the old name, so a loss of power
    // keeps both halves or neither; across folders, the removal and the new name are kept or lost
    // independently.
    if (FolderOf(from) == FolderOf(to)) {
        unsyncedEntries_.push_back({FolderOf(to), to, node, from});
    } else {
        unsyncedEntries_.push_back({FolderOf(from), from, nullptr, ""});
        unsyncedEntries_.push_back({FolderOf(to), to, node, ""});
    }
    return 0;
}

int MemoryFileSystem::UnlinkAt(int dir, const std::string& name)
{
    const std::optional<std::string> path = InFolder(dir, name);
    if (!path)
        return -1;
    const std::shared_ptr<Node> node = Entry(*path);
    if (!node)
        return -1;
    if (node->type == Type::Folder)
        return Fail(EISDIR);
    // Open descriptors still reach the node. The removal is pending, so a loss of power may bring
    // the name back.
    nodes_.erase(*path);
    unsyncedEntries_.push_back({FolderOf(*path), *path, nullptr, ""});
    return 0;
}

ssize_t MemoryFileSystem::ListXattr(const std::string& path, std::string& names)
{
    // Without extended attributes, the list is always empty, a get gives ENODATA, a set is
    // accepted and discarded, and a removal gives ENODATA.
    names.clear();
    return Lookup(path) ? 0 : -1;
}

ssize_t MemoryFileSystem::GetXattr(const std::string& path, const std::string&, std::string&)
{
    return Lookup(path) ? Fail(ENODATA) : -1;
}

int MemoryFileSystem::Fsetxattr(int fd, const std::string&, const std::string&)
{
    return Find(fd) ? 0 : -1;
}

int MemoryFileSystem::Fremovexattr(int fd, const std::string&)
{
    return Find(fd) ? Fail(ENODATA) : -1;
}

int MemoryFileSystem::Flock(int fd, int)
{
    return Find(fd) ? 0 : -1;
}

off_t MemoryFileSystem::Lseek(int fd, off_t offset, int whence)
{
    OpenFile* file = Find(fd);
    if (!file)
        return -1;
    // Only absolute positions are accepted; a position past the end is allowed, and a later write
    // fills the gap with zeros.
    if (whence != SEEK_SET || offset < 0)
        return Fail(EINVAL);
    file->offset = static_cast<std::size_t>(offset);
    return offset;
}

std::vector<std::string> MemoryFileSystem::Survivors(const Node& node)
{
    // Results start with the synced bytes, then add the bytes after each change in order, plus
    // torn forms of each write applied to the bytes before it.
    std::vector<std::string> found{node.synced};
    std::string bytes = node.synced;
    for (const Change& change : node.unsynced) {
        // Torn: the write's first sectors reached the disk, the rest did not.
        if (!change.length) {
            const std::size_t end = change.offset + change.bytes.size();
            // Cuts fall on each sector boundary strictly inside the write. Example: 1200 bytes at
            // offset 100 end at 1300, so cuts at 512 and 1024 keep 412 and 924 bytes of the write.
            // Truncations are never torn.
            for (std::size_t cut = (change.offset / Sector + 1) * Sector; cut < end; cut += Sector) {
                std::string torn = bytes;
                Apply(torn, Change{change.offset, change.bytes.substr(0, cut - change.offset), std::nullopt});
                found.push_back(std::move(torn));
            }
        }
        Apply(bytes, change);
        found.push_back(bytes);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<MemoryFileSystem> MemoryFileSystem::AfterPowerLoss(std::size_t maxStates) const
{
    // Each file's contents are worked out once; the count of combinations
    // is bounded before any is made.
    std::map<const Node*, std::vector<std::string>> survivors;
    // Every pending entry change doubles the bound, so reaching the loop below means 2^changes is
    // at most maxStates, and the shift cannot overflow.
    std::size_t combinations = 1;
    const auto times = [&](std::size_t n) {
        // The check comes before the product, so the count itself never overflows: combinations
        // times n exceeds maxStates exactly when combinations exceeds maxStates divided by n.
        if (combinations > maxStates / n)
            throw std::length_error("more than " + std::to_string(maxStates) + " states after a loss of power");
        combinations *= n;
    };
    const auto countFile = [&](const std::shared_ptr<Node>& node) {
        // Survivors are computed once per node, keyed by address, even when it is named under
        // several paths.
        if (node && node->type == Type::File && !survivors.count(node.get()))
            times((survivors[node.get()] = Survivors(*node)).size());
    };
    for (const auto& entry : durable_)
        countFile(entry.second);
    for (const EntryChange& change : unsyncedEntries_) {
        countFile(change.node);
        times(2);
    }

    std::vector<MemoryFileSystem> states;
    std::set<std::string> seen;
    const std::size_t changes = unsyncedEntries_.size();
    // Bit k of subset keeps change k. Kept changes apply in recorded order, so a later change to
    // the same path wins.
    for (std::size_t subset = 0; subset < (std::size_t{1} << changes); ++subset) {
        Entries names = durable_;
        for (std::size_t k = 0; k < changes; ++k) {
            const EntryChange& change = unsyncedEntries_[k];
            if (!(subset >> k & 1))
                continue;
            if (!change.from.empty())
                names.erase(change.from);
            if (change.node)
                names[change.path] = change.node;
            else
                names.erase(change.path);
        }
        // Each file named takes each of its contents in turn, like the
        // wheels of an odometer.
        std::vector<const Node*> files;
        for (const auto& entry : names) {
            const Node* node = entry.second.get();
            // A node reached under two names, such as a durable name and a kept rename target,
            // gets one wheel, so both names show the same bytes.
            if (node->type == Type::File && std::find(files.begin(), files.end(), node) == files.end())
                files.push_back(node);
        }
        std::vector<std::size_t> turn(files.size(), 0);
        for (;;) {
            MemoryFileSystem state;
            std::string key;
            std::map<const Node*, std::shared_ptr<Node>> copies;
            for (const auto& [path, node] : names) {
                // The copies map makes names that share a node in the source share one copy in the
                // state.
                std::shared_ptr<Node>& copy = copies[node.get()];
                if (!copy) {
                    copy = std::make_shared<Node>(node->type, node->mode);
                    copy->link = node->link;
                    copy->owner = node->owner;
                    copy->group = node->group;
                    if (node->type == Type::File) {
                        const auto wheel = std::find(files.begin(), files.end(), node.get()) - files.begin();
                        copy->bytes = copy->synced = survivors.at(node.get())[turn[static_cast<std::size_t>(wheel)]];
                    }
                }
                // Every entry of a state is durable at once, so a further loss of power on it
                // starts from this content. Open descriptors are not carried over.
                state.nodes_[path] = state.durable_[path] = copy;
                const std::string& content = copy->type == Type::Link ? copy->link : copy->bytes;
                // The key encodes path, a NUL, type, length and content, so equal keys mean equal
                // states and seen drops repeats.
                key += path + '\0' + std::to_string(static_cast<int>(copy->type)) + ' ' +
                       std::to_string(content.size()) + ' ' + content;
            }
            if (seen.insert(std::move(key)).second)
                states.push_back(std::move(state));
            std::size_t wheel = 0;
            // Advances the first wheel and carries when it wraps. When all wheels wrap, every
            // combination is done; with no files, one state is made and the loop ends.
            while (wheel < files.size() && ++turn[wheel] == survivors.at(files[wheel]).size())
                turn[wheel++] = 0;
            if (wheel == files.size())
                break;
        }
    }
    return states;
}

}  // namespace memoryfs
