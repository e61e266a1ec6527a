// The steps of reading and saving on POSIX systems (systemfile.h), and the
// messages of their errors.
#include "systemfile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "filesystem.h"
#include "recordfile.h"

namespace stopdata {

namespace {

std::string FolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

Descriptor OpenChecked(FileSystem& fs, const std::string& path, int flags)
{
    const int fd = fs.Open(path, flags | O_NOCTTY, 0);
    if (fd < 0)
        ThrowSystemError(fs, path, "open");
    return Descriptor(fs, fd, path);
}

// The descriptor that path names by its number, as the system spells it
// (/dev/stdout, /dev/fd/3, /proc/self/fd/3), if it is one of ours.
std::optional<int> OwnDescriptor(FileSystem& fs, const std::string& path)
{
    int fd = -1;
    if (path == "/dev/stdin")
        fd = 0;
    else if (path == "/dev/stdout")
        fd = 1;
    else if (path == "/dev/stderr")
        fd = 2;
    else {
        const std::string pid = "/proc/" + std::to_string(::getpid()) + "/fd/";
        for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                          std::string("/proc/thread-self/fd/"), pid}) {
            if (path.starts_with(folder)) {
                const char* first = path.data() + folder.size();
                const char* last = path.data() + path.size();
                const auto [end, ec] = std::from_chars(first, last, fd);
                if (ec != std::errc() || end != last || first == last)
                    fd = -1;
            }
        }
    }
    if (fd < 0 || !NamesOpenFile(fs, path, fd))
        return std::nullopt;
    return fd;
}

// A link in a sticky folder that others may write (/tmp) is followed only
// if the user or the folder's owner owns it, whatever the system's
// fs.protected_symlinks says: anyone may plant a link there, and
// following it would replace a file of the user's elsewhere.
void RefuseLinkPlantedByOthers(FileSystem& fs, const std::string& path, const struct stat& link)
{
    struct stat folder {};
    if (fs.Stat(FolderOf(path), folder) != 0)
        ThrowSystemError(fs, path, "stat");
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
        throw EInOutError(EInOutError::Cause::AccessDenied, "lstat")
            .WithDetail("ein symbolischer Link eines anderen Benutzers in einem Ordner, in den alle schreiben dürfen "
                        "(wie /tmp), wird nicht verfolgt; bitte das Ziel des Links selbst angeben");
}

// The file a path finally names, following symbolic links, so that saving
// through a link replaces the file it points to and keeps the link; or one
// of our own open files.
std::string ResolveLinks(FileSystem& fs, std::string path, std::optional<FileHandle>& openFile)
{
    for (int hops = 0; hops < 40; ++hops) {
        if ((openFile = OwnDescriptor(fs, path)))
            return path;
        struct stat st {};
        if (fs.Lstat(path, st) != 0) {
            // A missing file is saved as a new one; any other failure may
            // hide a link that the save would replace by a plain file.
            if (errno == ENOENT)
                return path;
            ThrowSystemError(fs, path, "lstat");
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        RefuseLinkPlantedByOthers(fs, path, st);
        std::string target;
        if (fs.ReadLink(path, target) < 0)
            ThrowSystemError(fs, path, "readlink");
        path = !target.empty() && target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    throw EInOutError(EInOutError::Cause::InvalidFileName, "readlink", ELOOP);
}

int Folder(const Target& target) { return target.folderHandle->Get(); }

// The null device by its number, as every Linux has it, whatever its name.
bool IsNullDevice(const struct stat& st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

std::string PathOf(const Target& target, const std::string& name) { return target.folder + "/" + name; }

constexpr char AccessAcl[] = "system.posix_acl_access";

}  // namespace

EInOutError LastSystemError(FileSystem& fs, const std::string& path, const char* call)
{
    const int err = errno;
    return SystemError(fs, err, path, call);
}

EInOutError SystemError(FileSystem& fs, int err, const std::string& path, const char* call)
{
    using Cause = EInOutError::Cause;
    switch (err) {
    case ENOENT: {
        struct stat st {};
        const bool folderExists = fs.Stat(FolderOf(path), st) == 0 && S_ISDIR(st.st_mode);
        return EInOutError(folderExists ? Cause::FileNotFound : Cause::InvalidFileName, call, err);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return EInOutError(Cause::InvalidFileName, call, err);
    case EMFILE:
    case ENFILE: return EInOutError(Cause::TooManyOpenFiles, call, err);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return EInOutError(Cause::AccessDenied, call, err);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the size limit of the process (ulimit -f)
        return EInOutError(Cause::DiskFull, call, err);
    case EBADF: return EInOutError(Cause::NotOpen, call, err);
    case EPIPE: return EInOutError(Cause::PipeClosed, call, err);
    default: return EInOutError::Other(err, call);
    }
}

Descriptor OpenToRead(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path, "stat");
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied, "stat");
    return OpenChecked(fs, path, O_RDONLY | O_NONBLOCK);
}

std::int64_t RegularSize(FileSystem& fs, const Descriptor& file)
{
    struct stat st {};
    if (fs.Fstat(file.Get(), st) != 0)
        ThrowSystemError(fs, file.Path(), "fstat");
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied, "fstat");
    return st.st_size;
}

void WriteToPath(FileSystem& fs, const std::string& path, std::string_view bytes)
{
    struct stat st {};
    const bool exists = fs.Stat(path, st) == 0;
    if (!exists && errno != ENOENT)
        ThrowSystemError(fs, path, "stat");
    if (!exists || S_ISREG(st.st_mode)) {
        SaveFile(path, bytes, fs);
        return;
    }
    // Looked at before opening, as a socket cannot be opened at all and a
    // device may do something of its own on opening.
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied, "stat");
    // Blocking, so that each write waits for the reader instead of failing.
    Descriptor file = OpenChecked(fs, path, O_WRONLY);
    WriteToOpen(fs, file.Get(), path, bytes);
    file.Close();
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

FileHandle StandardInput() { return STDIN_FILENO; }

FileHandle StandardError() { return STDERR_FILENO; }

bool IsTerminal(FileSystem& fs, FileHandle file) { return fs.Isatty(file) == 1; }

Descriptor OpenStreamToRead(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path, "stat");
    if (!S_ISFIFO(st.st_mode))
        return OpenToRead(fs, path);
    // Blocking, so that reading waits for the writer.
    return OpenChecked(fs, path, O_RDONLY);
}

bool NamesOpenFile(FileSystem& fs, const std::string& path, FileHandle file)
{
    struct stat named {}, open {};
    return fs.Stat(path, named) == 0 && fs.Fstat(file, open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

bool IsFolder(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path, "stat");
    return S_ISDIR(st.st_mode);
}

bool SameFile(FileSystem& fs, const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return fs.Stat(a, first) == 0 && fs.Stat(b, second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

Target FindTarget(FileSystem& fs, const std::string& path)
{
    Target target;
    target.path = ResolveLinks(fs, path, target.openFile);
    if (target.openFile)
        return target;
    target.folder = FolderOf(target.path);
    target.name = std::filesystem::path(target.path).filename().string();
    // A folder that may be written but not read (mode 0333) is still held
    // for the names in it, but cannot be synced.
    int dir = fs.Open(target.folder, O_RDONLY | O_DIRECTORY | O_NOCTTY, 0);
    target.folderSyncable = dir >= 0;
    if (dir < 0 && (errno == EACCES || errno == EPERM))
        dir = fs.Open(target.folder, O_PATH | O_DIRECTORY, 0);
    if (dir < 0)
        ThrowSystemError(fs, target.path, "open");
    target.folderHandle.emplace(fs, dir, target.folder);

    struct stat st {};
    target.exists = fs.Stat(target.path, st) == 0;
    if (!target.exists && errno != ENOENT)
        ThrowSystemError(fs, target.path, "stat");
    target.regular = target.exists && S_ISREG(st.st_mode);
    if (target.regular)
        target.links = st.st_nlink;
    return target;
}

void CheckWritable(FileSystem& fs, const Target& target)
{
    if (fs.Access(target.path, W_OK) != 0)
        ThrowSystemError(fs, target.path, "access");
}

void CheckSizeLimit(FileSystem& fs, const Target& target, std::int64_t size)
{
    struct rlimit limit {};
    if (fs.Getrlimit(RLIMIT_FSIZE, limit) != 0)
        ThrowSystemError(fs, target.path, "getrlimit");
    if (static_cast<rlim_t>(size) > limit.rlim_cur)
        throw SystemError(fs, EFBIG, target.path, "getrlimit");
}

void RandomBytes(unsigned char* bytes, std::size_t count)
{
    if (::getrandom(bytes, count, 0) != static_cast<ssize_t>(count))
        throw EInOutError::Other(errno, "getrandom");
}

Descriptor CreateNew(FileSystem& fs, const Target& target, const std::string& name, Access access)
{
    // A folder's default ACL still gives the file its entries, but masked
    // by the mode: with 0600 they grant nothing.
    const mode_t mode = access == Access::NoWiderThanTheTarget ? 0600 : 0666;
    const int fd = fs.OpenAt(Folder(target), name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode);
    if (fd < 0)
        ThrowSystemError(fs, PathOf(target, name), "openat");
    return Descriptor(fs, fd, PathOf(target, name));
}

bool CarryAttributes(FileSystem& fs, const Target& target, const Descriptor& fresh, Owner owner)
{
    struct stat old {};
    if (fs.Stat(target.path, old) != 0)
        ThrowSystemError(fs, target.path, "stat");
    // Only a privileged process may give a file away (EPERM), and not even
    // root an owner that its user namespace does not map (EINVAL), nor on
    // NFS with root_squash; the group alone may be kept by any member of
    // it.
    const auto refused = [] { return errno == EPERM || errno == EINVAL; };
    if (fs.Fchown(fresh.Get(), old.st_uid, old.st_gid) != 0) {
        if (!refused())
            ThrowSystemError(fs, fresh.Path(), "fchown");
        if (owner == Owner::Required)
            return false;
        if (fs.Fchown(fresh.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            if (!refused())
                ThrowSystemError(fs, fresh.Path(), "fchown");
            return false;
        }
    }

    // The ACL and the user's own attributes; security.* and trusted.* need
    // privileges and are the system's to set.  They come before the
    // permission bits: widening the mode of a file with an ACL widens its
    // mask, and so what its named entries grant.
    std::string names;
    if (fs.ListXattr(target.path, names) < 0) {
        if (errno != ENOTSUP)  // the file system keeps none
            ThrowSystemError(fs, target.path, "listxattr");
        names.clear();
    }
    bool oldAcl = false;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name != AccessAcl && !name.starts_with("user."))
            continue;
        std::string value;
        if (fs.GetXattr(target.path, name, value) < 0) {
            if (errno == ENODATA)  // removed meanwhile
                continue;
            ThrowSystemError(fs, target.path, "getxattr");
        }
        if (fs.Fsetxattr(fresh.Get(), name, value) != 0) {
            if (errno == EPERM || errno == EACCES || errno == ENOTSUP)
                return false;
            ThrowSystemError(fs, fresh.Path(), "fsetxattr");
        }
        oldAcl = oldAcl || name == AccessAcl;
    }
    // The entries a folder's default ACL gave the new file, which the old
    // one did not have.
    if (!oldAcl && fs.Fremovexattr(fresh.Get(), AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        if (errno == EPERM || errno == EACCES)
            return false;
        ThrowSystemError(fs, fresh.Path(), "fremovexattr");
    }

    if (fs.Fchmod(fresh.Get(), old.st_mode & 07777) != 0)
        ThrowSystemError(fs, fresh.Path(), "fchmod");
    return true;
}

void Replace(FileSystem& fs, const Target& target, const std::string& name)
{
    if (fs.RenameAt(Folder(target), name, target.name) != 0)
        ThrowSystemError(fs, target.path, "renameat");
}

void RemoveQuietly(FileSystem& fs, const Target& target, const std::string& name)
{
    fs.UnlinkAt(Folder(target), name);
}

void Rename(FileSystem& fs, const Target& target, const std::string& from, const std::string& to)
{
    if (fs.RenameAt(Folder(target), from, to) != 0)
        ThrowSystemError(fs, PathOf(target, to), "renameat");
}

void Remove(FileSystem& fs, const Target& target, const std::string& name)
{
    if (fs.UnlinkAt(Folder(target), name) != 0)
        ThrowSystemError(fs, PathOf(target, name), "unlinkat");
}

std::optional<Descriptor> OpenOwnFile(FileSystem& fs, const Target& target, const std::string& name)
{
    const std::string path = PathOf(target, name);
    const int fd = fs.OpenAt(Folder(target), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)  // none, or a link
            return std::nullopt;
        ThrowSystemError(fs, path, "openat");
    }
    Descriptor file(fs, fd, path);
    struct stat st {}, owner {};
    if (fs.Fstat(fd, st) != 0)
        ThrowSystemError(fs, path, "fstat");
    if (fs.Stat(target.path, owner) != 0)
        ThrowSystemError(fs, target.path, "stat");
    if (!S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != owner.st_uid))
        return std::nullopt;
    return file;
}

void SyncFolder(FileSystem& fs, const Target& target)
{
    // Some file systems cannot sync a folder; that is no failure of ours.
    if (target.folderSyncable && fs.Fsync(Folder(target)) != 0 && errno != EINVAL)
        ThrowSystemError(fs, target.folder, "fsync");
}

// A bind-mounted file (EBUSY) or one on another file system than its
// folder's other entries (EXDEV) cannot be renamed over either.
bool RefusedByFolder(int nativeError)
{
    return nativeError == EACCES || nativeError == EPERM || nativeError == EBUSY || nativeError == EXDEV;
}

bool NameTaken(int nativeError) { return nativeError == EEXIST; }

Descriptor OpenToOverwrite(FileSystem& fs, const Target& target)
{
    Descriptor file = OpenChecked(fs, target.path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
    RegularSize(fs, file);  // no longer a regular file: refused
    return file;
}

void Reserve(FileSystem& fs, const Descriptor& file, std::int64_t, std::int64_t newSize)
{
    // Sandboxes and some FUSE and network file systems do not offer it.
    if (newSize > 0 && fs.Fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        ThrowSystemError(fs, file.Path(), "fallocate");
}

void CutTo(FileSystem& fs, const Descriptor& file, std::int64_t length)
{
    if (fs.Ftruncate(file.Get(), static_cast<off_t>(length)) != 0)
        ThrowSystemError(fs, file.Path(), "ftruncate");
}

void Sync(FileSystem& fs, const Descriptor& file)
{
    if (fs.Fsync(file.Get()) != 0)
        ThrowSystemError(fs, file.Path(), "fsync");
}

std::size_t ReadSome(FileSystem& fs, FileHandle file, const std::string& path, void* buffer, std::size_t size)
{
    const ssize_t n = fs.Read(file, buffer, size);
    if (n < 0)
        ThrowSystemError(fs, path, "read");
    return static_cast<std::size_t>(n);
}

std::size_t ReadAt(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size, std::int64_t offset)
{
    const ssize_t n = fs.Pread(file.Get(), buffer, size, static_cast<off_t>(offset));
    if (n < 0)
        ThrowSystemError(fs, file.Path(), "pread");
    return static_cast<std::size_t>(n);
}

std::optional<std::int64_t> StreamSize(FileSystem& fs, FileHandle file, const std::string& name)
{
    struct stat st {};
    if (fs.Fstat(file, st) != 0)
        ThrowSystemError(fs, name, "fstat");
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (S_ISFIFO(st.st_mode))
        return std::nullopt;
    if (IsNullDevice(st))
        return 0;  // read all the same, as it may be open only to write
    throw EInOutError(EInOutError::Cause::AccessDenied, "fstat");
}

std::size_t WriteSome(FileSystem& fs, FileHandle fd, const std::string& path, const void* bytes, std::size_t size)
{
    const ssize_t n = fs.Write(fd, bytes, size);
    if (n < 0)
        ThrowSystemError(fs, path, "write");
    if (n == 0)
        throw EInOutError(EInOutError::Cause::DiskFull, "write");
    return static_cast<std::size_t>(n);
}

bool TakesBytes(FileSystem& fs, FileHandle fd, const std::string& name)
{
    struct stat st {};
    if (fs.Fstat(fd, st) != 0)
        ThrowSystemError(fs, name, "fstat");
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || IsNullDevice(st) ||
           (S_ISCHR(st.st_mode) && fs.Isatty(fd) == 1);
}

bool CloseHandle(FileSystem& fs, FileHandle handle) { return fs.Close(handle) == 0; }

}  // namespace stopdata
