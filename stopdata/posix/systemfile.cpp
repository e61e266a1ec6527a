// The steps of reading and saving on POSIX systems (systemfile.h), and the
// messages of their errors.
#include "systemfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "filesystem.h"
#include "recordfile.h"
#include "textcheck.h"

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

// The user's name for messages, or the number where the system knows no
// name for it.
std::string UserName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ShownName(found->pw_name);
    return "Benutzernummer " + std::to_string(uid);
}

// In a sticky folder that everyone may write (/tmp), anyone may put an
// entry under a free name, and only its owner or the folder's may take it
// away.  So a link there is followed, and a file or named pipe there
// written, only if the user or the folder's owner owns it, whatever the
// system's fs.protected_symlinks and fs.protected_regular say: a link of
// another's would lead the save to a file of the user's elsewhere, and a
// file of another's, made before the user saves, would hand the records to
// its owner.  shown names the entry.
void RefusePlanted(FileSystem& fs, const Descriptor& folder, const struct stat& entry, const std::string& shown)
{
    if (entry.st_uid == ::geteuid())
        return;
    struct stat st {};
    if (fs.Fstat(folder.Get(), st) != 0)
        ThrowSystemError(fs, folder.Path(), "fstat");
    if (!(st.st_mode & S_ISVTX) || !(st.st_mode & S_IWOTH) || entry.st_uid == st.st_uid)
        return;
    const std::string whose = "gehört einem anderen Benutzer (" + UserName(entry.st_uid) +
                              ") und liegt in einem Ordner, in den alle schreiben dürfen (wie /tmp)";
    std::string detail;
    if (S_ISLNK(entry.st_mode))
        detail = "der symbolische Link „" + ShownName(shown) + "“ " + whose +
                 "; er wird nicht verfolgt, bitte das Ziel des Links selbst angeben";
    else
        detail = (S_ISFIFO(entry.st_mode) ? "die benannte Pipe " : "die Datei ") + whose +
                 "; sie bekommt keine Daten, da ihr Besitzer sie lesen könnte, bitte einen anderen Namen wählen";
    throw EInOutError(EInOutError::Cause::AccessDenied, "fstatat").WithDetail(detail);
}

// The null device by its number, as every Linux has it, whatever its name.
bool IsNullDevice(const struct stat& st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

// A terminal by its number (Linux's list of devices, devices.txt): a
// pseudo-terminal (/dev/pts/N), a virtual console (/dev/tty1), the
// controlling terminal (/dev/tty) or the console.
bool IsTerminalDevice(const struct stat& st)
{
    const unsigned number = major(st.st_rdev), unit = minor(st.st_rdev);
    return S_ISCHR(st.st_mode) &&
           ((number >= 136 && number <= 143) || (number == 4 && unit < 64) || (number == 5 && unit <= 1));
}

// What a device is, in words, by its numbers (devices.txt).
std::string DeviceWords(const struct stat& st)
{
    const unsigned number = major(st.st_rdev), unit = minor(st.st_rdev);
    const std::string numbers = " (" + std::to_string(number) + ", " + std::to_string(unit) + ")";
    if (S_ISBLK(st.st_mode))
        return "ein Blockgerät" + numbers + " wie eine Festplatte oder Partition";
    static constexpr const char* Memory[] = {nullptr,      "/dev/mem",    "/dev/kmem",   nullptr,
                                             "/dev/port",  "/dev/zero",   nullptr,       "/dev/full",
                                             "/dev/random", "/dev/urandom", nullptr,     "/dev/kmsg"};
    if (number == 1 && unit < std::size(Memory) && Memory[unit])
        return std::string("das Gerät ") + Memory[unit] + numbers;
    if ((number == 4 || number == 5) && unit >= 64)  // ttyS, and their old call-out names
        return "ein serielles Gerät" + numbers;
    if (number == 166 || number == 188 || number == 204)  // ttyACM, ttyUSB, ttyAMA and others
        return "ein serielles Gerät" + numbers;
    if (number == 9 || number == 37)  // SCSI and IDE tapes
        return "ein Bandlaufwerk" + numbers;
    return "ein Gerät" + numbers;
}

// Refuses a device that takes no bytes, looked at before it is ever
// opened, as opening one may act (a serial line's modem signals, a tape
// rewinding); the null device and a terminal are WriteToPath's to write.
void RefuseDevice(const struct stat& st)
{
    if ((S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && !IsNullDevice(st) && !IsTerminalDevice(st))
        throw EInOutError(EInOutError::Cause::AccessDenied, "fstatat")
            .WithDetail(DeviceWords(st) + ", keine Datei; es wird nicht geöffnet");
}

// The parts of a path in their order.  "." and empty parts name the folder
// they stand in and are left out, except at the end ("a/", "a/.", "a/.."),
// where the path names a folder: a "." there stands for it.
std::deque<std::string> PartsOf(const std::string& path)
{
    std::deque<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        at = end + 1;
    }
    if (!path.empty() &&
        (path.back() == '/' || path == "." || path.ends_with("/.") || (!parts.empty() && parts.back() == "..")))
        parts.push_back(".");
    return parts;
}

// A path from where a walk began: the root, or the working folder.
std::string Spelled(bool absolute, const std::vector<std::string>& parts)
{
    std::string path = absolute ? "/" : "";
    for (const std::string& part : parts)
        path += (path.empty() || path == "/" ? "" : "/") + part;
    return path.empty() ? "." : path;
}

std::string Within(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Opens the folder name in folder (AT_FDCWD: the working folder's) to walk
// on from it, only to look (O_PATH), never through a link.
Descriptor OpenFolder(FileSystem& fs, int folder, const std::string& name, const std::string& shown,
                      const std::string& path)
{
    const int fd = fs.OpenFolderAt(folder, name, O_PATH);
    if (fd < 0)
        ThrowSystemError(fs, path, "openat");
    return Descriptor(fs, fd, shown);
}

int Folder(const Target& target) { return target.folderHandle->Get(); }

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
    const Target target = FindTarget(fs, path);
    if (target.openFile) {
        WriteToOpen(fs, *target.openFile, path, bytes);
        return;
    }
    if (!target.exists || target.regular) {
        SaveFile(path, bytes, fs);
        return;
    }
    // A socket cannot be opened at all; FindTarget has refused every device
    // but the null device and terminals.
    if (!target.stream)
        throw EInOutError(EInOutError::Cause::AccessDenied, "fstatat");
    // Blocking, so that each write waits for the reader instead of failing;
    // in the folder the walk reached.
    const int fd = fs.OpenAt(Folder(target), target.name, O_WRONLY | O_NOCTTY | O_NOFOLLOW, 0);
    if (fd < 0 && errno == ENXIO)  // /dev/tty, with no terminal behind it
        throw EInOutError(EInOutError::Cause::FileNotFound, "openat", ENXIO)
            .WithDetail("das Programm hat kein steuerndes Terminal, für das /dev/tty stehen könnte");
    if (fd < 0)
        ThrowSystemError(fs, path, "openat");
    Descriptor file(fs, fd, path);
    WriteToOpen(fs, file.Get(), path, bytes);
    file.Close();
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

FileHandle StandardInput() { return STDIN_FILENO; }

FileHandle StandardError() { return STDERR_FILENO; }

bool IsTerminal(FileSystem& fs, FileHandle file) { return fs.Isatty(file) == 1; }

bool NamesOwnTerminal(FileSystem& fs, const std::string& path)
{
    const std::optional<int> fd = OwnDescriptor(fs, path);
    return fd && IsTerminal(fs, *fd);
}

bool NamesTerminal(FileSystem& fs, const std::string& path)
{
    if (OwnDescriptor(fs, path))
        return NamesOwnTerminal(fs, path);
    struct stat st {};
    return fs.Stat(path, st) == 0 && IsTerminalDevice(st);
}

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

// The file a path finally names, walked a part at a time from the root or
// the working folder: each part is looked at in the folder actually reached
// before it is followed, a link's text taking its place, and ".." is the
// reached folder's own parent, not the text's; or one of our own open files.
Target FindTarget(FileSystem& fs, const std::string& path)
{
    Target target;
    target.path = path;
    if ((target.openFile = OwnDescriptor(fs, path)))
        return target;
    std::deque<std::string> rest = PartsOf(path);
    if (rest.empty())
        throw SystemError(fs, ENOENT, path, "openat");
    bool absolute = path.starts_with('/');
    std::vector<std::string> reached;  // the folder reached, from where the walk began
    std::optional<Descriptor> folder;
    folder.emplace(OpenFolder(fs, AT_FDCWD, absolute ? "/" : ".", Spelled(absolute, reached), path));
    struct stat st {};
    for (int links = 0;;) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == "." && !rest.empty())  // a link's "d/" before the rest of the path
            continue;
        if (name == ".") {  // the path ends in a folder
            target.name = name;
            target.exists = true;
            break;
        }
        if (name == "..") {
            const int fd = fs.OpenFolderAt(folder->Get(), name, O_PATH);
            if (fd < 0)
                ThrowSystemError(fs, path, "openat");
            if (!reached.empty() && reached.back() != "..")
                reached.pop_back();
            else if (!absolute)
                reached.push_back(name);
            folder.emplace(fs, fd, Spelled(absolute, reached));
            continue;
        }
        const std::string shown = Within(Spelled(absolute, reached), name);
        if (fs.FstatAt(folder->Get(), name, st) != 0) {
            // A missing file is saved as a new one; any other failure may
            // hide a link that the save would replace by a plain file.
            if (errno == ENOENT && rest.empty()) {
                target.name = name;
                break;
            }
            ThrowSystemError(fs, path, "fstatat");
        }
        if (S_ISLNK(st.st_mode)) {
            RefusePlanted(fs, *folder, st, shown);
            if (++links > 40)
                throw EInOutError(EInOutError::Cause::InvalidFileName, "readlinkat", ELOOP);
            std::string text;
            if (fs.ReadLinkAt(folder->Get(), name, text) < 0)
                ThrowSystemError(fs, path, "readlinkat");
            const std::deque<std::string> parts = PartsOf(text);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (text.starts_with('/')) {
                absolute = true;
                reached.clear();
                folder.emplace(OpenFolder(fs, AT_FDCWD, "/", "/", path));
            }
            // A link to /dev/stdout, say.
            std::string named = Spelled(absolute, reached);
            for (const std::string& part : rest)
                named = Within(named, part);
            if ((target.openFile = OwnDescriptor(fs, named)))
                return target;
            if (rest.empty())
                throw SystemError(fs, ENOENT, path, "readlinkat");  // a link to ""
            continue;
        }
        if (rest.empty()) {
            target.name = name;
            target.exists = true;
            RefuseDevice(st);
            if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))
                RefusePlanted(fs, *folder, st, shown);
            break;
        }
        if (!S_ISDIR(st.st_mode))
            throw SystemError(fs, ENOTDIR, path, "fstatat");
        folder.emplace(OpenFolder(fs, folder->Get(), name, shown, path));
        reached.push_back(name);
    }
    target.folder = Spelled(absolute, reached);
    target.path = target.name == "." ? target.folder : Within(target.folder, target.name);
    target.regular = target.exists && S_ISREG(st.st_mode);
    target.stream = target.exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
    if (target.regular)
        target.links = st.st_nlink;
    // Held to be read as well, so that it can be synced; a folder that may
    // be written but not read (mode 0333) is held for the names in it
    // alone, and not synced.
    const int dir = fs.OpenFolderAt(folder->Get(), ".", O_RDONLY | O_NOCTTY);
    target.folderSyncable = dir >= 0;
    if (dir >= 0)
        target.folderHandle.emplace(fs, dir, target.folder);
    else if (errno == EACCES || errno == EPERM)
        target.folderHandle.emplace(std::move(*folder));
    else
        ThrowSystemError(fs, target.path, "openat");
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

Descriptor OpenToLock(FileSystem& fs, const Target& target)
{
    const int fd = fs.OpenAt(Folder(target), target.name, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0);
    if (fd < 0)
        ThrowSystemError(fs, target.path, "openat");
    Descriptor file(fs, fd, target.path);
    RegularSize(fs, file);  // no longer a regular file: refused
    return file;
}

bool TryLock(FileSystem& fs, const Descriptor& file, LockKind kind)
{
    if (fs.Flock(file.Get(), (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    if (errno == ENOLCK)
        return true;
    ThrowSystemError(fs, file.Path(), "flock");
}

bool HeldOpenByAnother(int) { return false; }

bool StillNamed(FileSystem& fs, const Descriptor& file)
{
    struct stat named {}, open {};
    if (fs.Stat(file.Path(), named) != 0) {
        if (errno == ENOENT)
            return false;
        ThrowSystemError(fs, file.Path(), "stat");
    }
    if (fs.Fstat(file.Get(), open) != 0)
        ThrowSystemError(fs, file.Path(), "fstat");
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void Rewind(FileSystem& fs, const Descriptor& file)
{
    if (fs.Lseek(file.Get(), 0, SEEK_SET) != 0)
        ThrowSystemError(fs, file.Path(), "lseek");
}

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first ending signal that came during a save, or 0.  Only this is
// written in the handler: nothing else is safe there.
volatile std::sig_atomic_t noted = 0;

void Note(int signal)
{
    if (noted == 0)
        noted = signal;
}

// How many saves are under way, and the actions from before the first.
int saving = 0;
struct sigaction before[std::size(EndingSignals)];

}  // namespace

DeferredEnd::DeferredEnd(FileSystem&)
{
    if (saving++ > 0)
        return;
    noted = 0;
    struct sigaction note {};
    note.sa_handler = Note;
    note.sa_flags = SA_RESTART;
    sigfillset(&note.sa_mask);
    for (std::size_t k = 0; k < std::size(EndingSignals); ++k)
        ::sigaction(EndingSignals[k], &note, &before[k]);
}

DeferredEnd::~DeferredEnd()
{
    if (--saving > 0)
        return;
    for (std::size_t k = 0; k < std::size(EndingSignals); ++k)
        ::sigaction(EndingSignals[k], &before[k], nullptr);
    // To the process, not this thread, which may hold it blocked.  An action
    // of the program's own may return: the save is done all the same.
    if (noted != 0)
        ::kill(::getpid(), noted);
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
