// Saving a file on POSIX systems, and the messages of their errors.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checkedfile.h"
#include "recordfile.h"
#include "systemfile.h"

namespace stopdata {

namespace {

std::string FolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

}  // namespace

// A missing file only counts as "not found" when its folder exists;
// otherwise the path itself is wrong.
EInOutError SystemError(FileSystem& fs, int err, const std::string& path)
{
    using Cause = EInOutError::Cause;
    switch (err) {
    case ENOENT: {
        struct stat st {};
        const bool folderExists = fs.Stat(FolderOf(path), st) == 0 && S_ISDIR(st.st_mode);
        return EInOutError(folderExists ? Cause::FileNotFound : Cause::InvalidFileName);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return EInOutError(Cause::InvalidFileName);
    case EMFILE:
    case ENFILE: return EInOutError(Cause::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return EInOutError(Cause::AccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the size limit of the process (ulimit -f)
        return EInOutError(Cause::DiskFull);
    default: return EInOutError::Other(err);
    }
}

namespace {

void SyncChecked(FileSystem& fs, const Descriptor& file)
{
    if (fs.Fsync(file.Get()) != 0)
        ThrowSystemError(fs, file.Path());
}

// The file a path finally names, following symbolic links, so that saving
// through a link replaces the file it points to and keeps the link.
std::string ResolveLinks(FileSystem& fs, std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (fs.Lstat(path, st) != 0) {
            // A missing file is saved as a new one; any other failure may
            // hide a link that the save would replace by a plain file.
            if (errno == ENOENT)
                return path;
            ThrowSystemError(fs, path);
        }
        if (!S_ISLNK(st.st_mode))
            return path;
        std::string target;
        if (fs.ReadLink(path, target) < 0)
            ThrowSystemError(fs, path);
        path = !target.empty() && target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    throw EInOutError(EInOutError::Cause::InvalidFileName);
}

// A new hidden file beside the target, created exclusively under a random
// name (".NAME.XXXXXX") so that it is never mistaken for the target.  Its
// mode is 0666 less the umask, as for any new file.  -1 with errno on
// failure.
int CreateTemporary(FileSystem& fs, const std::string& target, std::string& name)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Short enough that the name stays within the file system's limit.
    const std::string base = std::filesystem::path(target).filename().string().substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Straight from the system: std::random_device costs more than the
        // whole save on some virtual machines.
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        name = FolderOf(target) + "/." + base + ".";
        for (const unsigned char r : random)
            name += Letters[r % (sizeof Letters - 1)];
        const int fd = fs.Open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the new file the owner, group and permission bits of the old one;
// a change of owner that the system does not permit is left out.
void CopyOwnerAndMode(FileSystem& fs, const Descriptor& file, const struct stat& old)
{
    if (fs.Fchown(file.Get(), old.st_uid, old.st_gid) != 0 && errno != EPERM)
        ThrowSystemError(fs, file.Path());
    if (fs.Fchmod(file.Get(), old.st_mode & 07777) != 0)
        ThrowSystemError(fs, file.Path());
}

// The folder's descriptor, for syncing the folder once the new file has
// replaced the old one; -1 when the folder may not be read (a folder of
// mode 0333, say): the save then goes on without that sync.
int OpenFolder(FileSystem& fs, const std::string& folder)
{
    const int fd = fs.Open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY, 0);
    if (fd < 0 && errno != EACCES && errno != EPERM)
        ThrowSystemError(fs, folder);
    return fd;
}

void SyncFolder(FileSystem& fs, Descriptor& dir)
{
    // Some file systems cannot sync a folder; that is no failure of ours.
    if (fs.Fsync(dir.Get()) != 0 && errno != EINVAL)
        ThrowSystemError(fs, dir.Path());
    dir.Close();
}

// Whether a save that the folder refused (creating the new file, or
// renaming it over the target) may write the target in place instead.
bool MayWriteInPlace(bool exists, int err)
{
    return exists && (err == EACCES || err == EPERM);
}

// A file larger than the process may write (ulimit -f) is refused before
// anything is written: writing it would end the process (SIGXFSZ) or fail
// half-way.
void CheckSizeLimit(FileSystem& fs, const std::string& target, std::size_t size)
{
    struct rlimit limit {};
    if (fs.Getrlimit(RLIMIT_FSIZE, limit) != 0)
        ThrowSystemError(fs, target);
    if (size > limit.rlim_cur)
        throw SystemError(fs, EFBIG, target);
}

// Sets aside the disk space of size bytes, without changing the file, so
// that the write does not run out of space half-way.  A file system that
// cannot do so is written all the same.
void Reserve(FileSystem& fs, const Descriptor& file, std::size_t size)
{
    if (size > 0 && fs.Fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP)
        ThrowSystemError(fs, file.Path());
}

// The largest file that is written over in place, as it is kept in memory
// meanwhile: far more than any record file or table of ours.
constexpr off_t MaxKeptBytes = 64 << 20;

// Writes bytes over a file just opened for writing, cuts it to their
// length only then, syncs it and closes it.
void Overwrite(FileSystem& fs, Descriptor& file, std::string_view bytes)
{
    WriteAll(fs, file.Get(), file.Path(), bytes);
    if (fs.Ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0)
        ThrowSystemError(fs, file.Path());
    SyncChecked(fs, file);
    file.Close();
}

// Puts the old bytes of the target back after a failed write in place.
// Its own failure is not reported: the user is told of the failure that
// came first, and the target may then hold part of the new bytes.
void PutBack(FileSystem& fs, const std::string& target, std::string_view old)
{
    try {
        Descriptor file = OpenChecked(fs, target, O_WRONLY | O_NONBLOCK);
        Overwrite(fs, file, old);
    } catch (const EInOutError&) {
    }
}

// Writes over the target itself.  Its old bytes are read first, so that
// they can be put back if the write, cutting the file to its new length,
// the sync or the close fails; the file is cut only after all bytes are
// written, and space is set aside before the first one.
void WriteInPlace(FileSystem& fs, const std::string& target, std::string_view bytes)
{
    std::string old;
    {
        Descriptor file = OpenToRead(fs, target);
        const off_t size = RegularSize(fs, file);
        if (size > MaxKeptBytes)
            throw EInOutError(EInOutError::Cause::AccessDenied);
        old.resize(static_cast<std::size_t>(size));
        ReadExactly(fs, file, old.data(), old.size());
        file.Close();
    }
    Descriptor file = OpenChecked(fs, target, O_WRONLY | O_NONBLOCK);
    Reserve(fs, file, bytes.size());
    try {
        Overwrite(fs, file, bytes);
    } catch (const EInOutError&) {
        PutBack(fs, target, old);
        throw;
    }
}

}  // namespace

void SaveFile(const std::string& path, std::string_view bytes, FileSystem& fs)
{
    const std::string target = ResolveLinks(fs, path);

    struct stat old {};
    const bool exists = fs.Stat(target, old) == 0;
    if (!exists && errno != ENOENT)
        ThrowSystemError(fs, target);
    if (exists && !S_ISREG(old.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    if (exists && fs.Access(target, W_OK) != 0)
        ThrowSystemError(fs, target);
    CheckSizeLimit(fs, target, bytes.size());

    std::string temporaryName;
    const int fd = CreateTemporary(fs, target, temporaryName);
    if (fd < 0) {
        const int err = errno;
        if (!MayWriteInPlace(exists, err))
            throw SystemError(fs, err, temporaryName);
        WriteInPlace(fs, target, bytes);
        return;
    }

    std::optional<Descriptor> folder;
    int renameError = 0;
    try {
        Descriptor temporary(fs, fd, temporaryName);
        if (exists)
            CopyOwnerAndMode(fs, temporary, old);
        WriteAll(fs, temporary.Get(), temporaryName, bytes);
        SyncChecked(fs, temporary);
        temporary.Close();
        // Opened before the rename, so that after it only the sync itself
        // can fail.
        const std::string folderName = FolderOf(target);
        if (const int dir = OpenFolder(fs, folderName); dir >= 0)
            folder.emplace(fs, dir, folderName);
        if (fs.Rename(temporaryName, target) != 0) {
            renameError = errno;
            if (!MayWriteInPlace(exists, renameError))
                throw SystemError(fs, renameError, target);
        }
    } catch (...) {
        fs.Unlink(temporaryName);
        throw;
    }
    if (renameError != 0) {
        // A sticky folder such as /tmp refuses to replace someone else's
        // file, which the user may still write.  The removal is made
        // durable first, so that nothing can fail after the write in place.
        fs.Unlink(temporaryName);
        if (folder)
            SyncFolder(fs, *folder);
        WriteInPlace(fs, target, bytes);
        return;
    }
    // Makes the rename durable.
    if (folder)
        SyncFolder(fs, *folder);
}

}  // namespace stopdata
