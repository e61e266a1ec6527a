#include "memoryfilesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace memoryfs {

namespace {

std::string FolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

// A new file's mode is what was asked less the process's umask, as in the
// system; reading the umask means setting it, so it is set back at once.
mode_t LessUmask(mode_t mode)
{
    const mode_t umask = ::umask(0);
    ::umask(umask);
    return mode & 07777 & ~umask;
}

}  // namespace

void MemoryFileSystem::AddFolder(const std::string& path)
{
    for (std::string folder = path; !nodes_.count(folder); folder = FolderOf(folder)) {
        nodes_[folder] = std::make_shared<Node>(Node{true, {}, 0755, 0, 0});
        if (FolderOf(folder) == folder)
            break;
    }
}

void MemoryFileSystem::Put(const std::string& path, std::string bytes)
{
    const auto folder = nodes_.find(FolderOf(path));
    if (folder == nodes_.end() || !folder->second->folder)
        throw std::logic_error("no folder for " + path);
    nodes_[path] = std::make_shared<Node>(Node{false, std::move(bytes), 0644, 0, 0});
}

const std::string* MemoryFileSystem::Contents(const std::string& path) const
{
    const auto it = nodes_.find(path);
    return it == nodes_.end() || it->second->folder ? nullptr : &it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : nodes_)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Lookup(const std::string& path) const
{
    const auto it = nodes_.find(path);
    if (it != nodes_.end())
        return it->second;
    const auto folder = nodes_.find(FolderOf(path));
    errno = folder != nodes_.end() && !folder->second->folder ? ENOTDIR : ENOENT;
    return nullptr;
}

MemoryFileSystem::OpenFile* MemoryFileSystem::Find(int fd)
{
    const auto it = open_.find(fd);
    if (it == open_.end()) {
        errno = EBADF;
        return nullptr;
    }
    return &it->second;
}

int MemoryFileSystem::Open(const std::string& path, int flags, mode_t mode)
{
    std::shared_ptr<Node> node = Lookup(path);
    if (node && (flags & O_CREAT) && (flags & O_EXCL))
        return Fail(EEXIST);
    if (!node) {
        if (!(flags & O_CREAT) || errno != ENOENT)
            return -1;
        const auto folder = nodes_.find(FolderOf(path));
        if (folder == nodes_.end())
            return Fail(ENOENT);
        node = nodes_[path] = std::make_shared<Node>(Node{false, {}, LessUmask(mode), 0, 0});
    }
    if ((flags & O_DIRECTORY) && !node->folder)
        return Fail(ENOTDIR);
    const int access = flags & O_ACCMODE;
    if (node->folder && access != O_RDONLY)
        return Fail(EISDIR);
    if ((flags & O_TRUNC) && access != O_RDONLY)
        node->bytes.clear();
    open_[nextFd_] = OpenFile{node, path, 0, access != O_WRONLY, access != O_RDONLY};
    return nextFd_++;
}

std::optional<std::string> MemoryFileSystem::InFolder(int dir, const std::string& name)
{
    const OpenFile* folder = Find(dir);
    if (!folder)
        return std::nullopt;
    if (!folder->node->folder) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    return folder->path + "/" + name;
}

int MemoryFileSystem::OpenAt(int dir, const std::string& name, int flags, mode_t mode)
{
    const std::optional<std::string> path = InFolder(dir, name);
    return path ? Open(*path, flags, mode) : -1;
}

void MemoryFileSystem::Describe(const Node& node, struct stat& st)
{
    st = {};
    st.st_mode = static_cast<mode_t>((node.folder ? S_IFDIR : S_IFREG) | node.mode);
    st.st_size = static_cast<off_t>(node.bytes.size());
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
    return Stat(path, st);
}

ssize_t MemoryFileSystem::ReadLink(const std::string& path, std::string&)
{
    return Lookup(path) ? Fail(EINVAL) : -1;
}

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
    if (!file || !file->readable)
        return Fail(EBADF);
    if (file->node->folder)
        return Fail(EISDIR);
    const std::string& bytes = file->node->bytes;
    const std::size_t n = file->offset < bytes.size() ? std::min(size, bytes.size() - file->offset) : 0;
    std::memcpy(buffer, bytes.data() + file->offset, n);
    file->offset += n;
    return static_cast<ssize_t>(n);
}

ssize_t MemoryFileSystem::Write(int fd, const void* buffer, std::size_t size)
{
    OpenFile* file = Find(fd);
    if (!file || !file->writable)
        return Fail(EBADF);
    std::string& bytes = file->node->bytes;
    if (bytes.size() < file->offset)
        bytes.resize(file->offset);  // a hole reads as zeros
    bytes.replace(file->offset, std::min(size, bytes.size() - file->offset), static_cast<const char*>(buffer), size);
    file->offset += size;
    return static_cast<ssize_t>(size);
}

int MemoryFileSystem::Fsync(int fd)
{
    return Find(fd) ? 0 : -1;
}

int MemoryFileSystem::Fallocate(int fd, int, off_t offset, off_t length)
{
    const OpenFile* file = Find(fd);
    if (!file || !file->writable)
        return Fail(EBADF);
    return offset < 0 || length <= 0 ? Fail(EINVAL) : 0;
}

int MemoryFileSystem::Ftruncate(int fd, off_t length)
{
    OpenFile* file = Find(fd);
    if (!file || !file->writable)
        return Fail(file ? EINVAL : EBADF);
    if (length < 0)
        return Fail(EINVAL);
    file->node->bytes.resize(static_cast<std::size_t>(length));  // growing adds zeros
    return 0;
}

int MemoryFileSystem::Isatty(int fd)
{
    Fail(Find(fd) ? ENOTTY : EBADF);
    return 0;
}

int MemoryFileSystem::Getrlimit(int, struct rlimit& limit)
{
    limit.rlim_cur = limit.rlim_max = RLIM_INFINITY;
    return 0;
}

int MemoryFileSystem::Fchown(int fd, uid_t owner, gid_t group)
{
    OpenFile* file = Find(fd);
    if (!file)
        return -1;
    file->node->owner = owner;
    file->node->group = group;
    return 0;
}

int MemoryFileSystem::Fchmod(int fd, mode_t mode)
{
    OpenFile* file = Find(fd);
    if (!file)
        return -1;
    file->node->mode = mode & 07777;
    return 0;
}

int MemoryFileSystem::Close(int fd)
{
    return open_.erase(fd) ? 0 : Fail(EBADF);
}

int MemoryFileSystem::RenameAt(int dir, const std::string& fromName, const std::string& toName)
{
    const std::optional<std::string> fromPath = InFolder(dir, fromName), toPath = InFolder(dir, toName);
    if (!fromPath || !toPath)
        return -1;
    const std::string& from = *fromPath;
    const std::string& to = *toPath;
    const std::shared_ptr<Node> node = Lookup(from);
    if (!node)
        return -1;
    const std::shared_ptr<Node> replaced = Lookup(to);
    if (!replaced) {
        const auto folder = nodes_.find(FolderOf(to));
        if (folder == nodes_.end() || !folder->second->folder)
            return -1;
    } else if (replaced->folder && !node->folder) {
        return Fail(EISDIR);
    } else if (!replaced->folder && node->folder) {
        return Fail(ENOTDIR);
    }
    nodes_.erase(from);
    nodes_[to] = node;
    return 0;
}

int MemoryFileSystem::UnlinkAt(int dir, const std::string& name)
{
    const std::optional<std::string> path = InFolder(dir, name);
    if (!path)
        return -1;
    const std::shared_ptr<Node> node = Lookup(*path);
    if (!node)
        return -1;
    if (node->folder)
        return Fail(EISDIR);
    nodes_.erase(*path);
    return 0;
}

ssize_t MemoryFileSystem::ListXattr(const std::string& path, std::string& names)
{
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

}  // namespace memoryfs
