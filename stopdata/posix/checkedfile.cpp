/*
 * Performs the stop data's file work on POSIX, with every system call made through the FileSystem
 * seam and each failure turned into an EInOutError that names the path. Before opening or writing,
 * stat or fstat checks the file's type. Reads go only to regular files or FIFOs, writes only to
 * regular files, FIFOs, the null device or a terminal, and anything else is AccessDenied.
 * Descriptor owns one open descriptor until Close or its destructor. Reads and writes loop until
 * every byte has moved, since one call may move only some.
 */
#include "checkedfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "recordfile.h"
#include "systemfile.h"

namespace stopdata {

EInOutError LastSystemError(FileSystem& fs, const std::string& path)
{
    // errno is read at once, before any later call can overwrite it.
    const int err = errno;
    return SystemError(fs, err, path);
}

[[noreturn]] void ThrowSystemError(FileSystem& fs, const std::string& path) { throw LastSystemError(fs, path); }

namespace {

// The null device by its number, as every Linux has it, whatever its name.
bool IsNullDevice(const struct stat& st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

}  // namespace

// A destructor cannot report a failed close, so it is ignored here; Close is the way to learn of
// one.
Descriptor::~Descriptor()
{
    if (open_)
        fs_.Close(handle_);
}

void Descriptor::Close()
{
    // Cleared before closing, so that a failing close that throws is not closed a second time by
    // the destructor.
    open_ = false;
    if (fs_.Close(handle_) != 0)
        ThrowSystemError(fs_, path_);
}

Descriptor OpenChecked(FileSystem& fs, const std::string& path, int flags, mode_t mode)
{
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
    const int fd = fs.Open(path, flags | O_NOCTTY, mode);
    if (fd < 0)
        ThrowSystemError(fs, path);
    return Descriptor(fs, fd, path);
}

Descriptor OpenToRead(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    // O_NONBLOCK keeps the open from waiting should the path name a FIFO with no writer by the
    // time it is opened.
    return OpenChecked(fs, path, O_RDONLY | O_NONBLOCK);
}

std::int64_t RegularSize(FileSystem& fs, const Descriptor& file)
{
    struct stat st {};
    // Checked again on the open descriptor, so the size is that of the file actually opened.
    if (fs.Fstat(file.Get(), st) != 0)
        ThrowSystemError(fs, file.Path());
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    return st.st_size;
}

void ReadExactly(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size)
{
    for (auto* at = static_cast<char*>(buffer); size > 0;) {
        const ssize_t n = fs.Read(file.Get(), at, size);
        if (n < 0)
            ThrowSystemError(fs, file.Path());
        // End of file before size bytes: wanting 174 bytes with 100 left reads those 100, then
        // throws ReadBeyondEnd.
        if (n == 0)
            throw EInOutError(EInOutError::Cause::ReadBeyondEnd);
        at += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WriteAll(FileSystem& fs, FileHandle fd, const std::string& path, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = fs.Write(fd, bytes.data(), bytes.size());
        if (n < 0)
            ThrowSystemError(fs, path);
        // A write that takes nothing counts as a full disk, which also ends what would otherwise
        // loop forever.
        if (n == 0)
            throw EInOutError(EInOutError::Cause::DiskFull);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteToPath(FileSystem& fs, const std::string& path, std::string_view bytes)
{
    struct stat st {};
    const bool exists = fs.Stat(path, st) == 0;
    // A missing path goes on to be created, but any other stat failure, such as EACCES, is thrown.
    if (!exists && errno != ENOENT)
        ThrowSystemError(fs, path);
    if (!exists || S_ISREG(st.st_mode)) {
        SaveFile(path, bytes, fs);
        return;
    }
    // Looked at before opening, as a socket cannot be opened at all and a
    // device may do something of its own on opening.
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    // Blocking, so that each write waits for the reader instead of failing.
    Descriptor file = OpenChecked(fs, path, O_WRONLY);
    WriteToOpen(fs, file.Get(), path, bytes);
    file.Close();
}

void WriteToOpen(FileSystem& fs, FileHandle fd, const std::string& name, std::string_view bytes)
{
    struct stat st {};
    if (fs.Fstat(fd, st) != 0)
        ThrowSystemError(fs, name);
    // A character device is taken only when it is the null device or isatty reports it as a
    // terminal.
    const bool takesBytes = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || IsNullDevice(st) ||
                            (S_ISCHR(st.st_mode) && fs.Isatty(fd) == 1);
    if (!takesBytes)
        throw EInOutError(EInOutError::Cause::AccessDenied);
    WriteAll(fs, fd, name, bytes);
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

bool NamesOpenFile(FileSystem& fs, const std::string& path, FileHandle file)
{
    struct stat named {}, open {};
    // The same device and inode means the path still names the file held open.
    return fs.Stat(path, named) == 0 && fs.Fstat(file, open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

FileHandle StandardInput() { return STDIN_FILENO; }

bool IsTerminal(FileSystem& fs, FileHandle file) { return fs.Isatty(file) == 1; }

Descriptor OpenStreamToRead(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path);
    if (!S_ISFIFO(st.st_mode))
        return OpenToRead(fs, path);
    // Blocking, so that reading waits for the writer.
    return OpenChecked(fs, path, O_RDONLY);
}

// Returns nullopt once the data exceeds max; a regular file's size settles that before anything is
// read.
std::optional<std::string> ReadAtMost(FileSystem& fs, FileHandle file, const std::string& name, std::size_t max)
{
    struct stat st {};
    if (fs.Fstat(file, st) != 0)
        ThrowSystemError(fs, name);
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    char part[1 << 16];
    std::string bytes;
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > max)
            return std::nullopt;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    } else {
        bytes.reserve(sizeof part);  // then doubled: at most max rounded up to a power of two
    }
    for (;;) {
        // Reading at most max + 1 - size bytes means one byte past max is enough to know it is too
        // long: with max 10, an eleventh byte gives nullopt.
        const ssize_t n = fs.Read(file, part, std::min(sizeof part, max + 1 - bytes.size()));
        if (n < 0)
            ThrowSystemError(fs, name);
        if (n == 0)
            return bytes;
        bytes.append(part, static_cast<std::size_t>(n));
        if (bytes.size() > max)
            return std::nullopt;
    }
}

}  // namespace stopdata
