/*
 * Implements the FileSystem interface by passing each call to its POSIX or Linux namesake, so
 * callers see -1 and errno on failure. Calls that a signal can interrupt go through Retry, which
 * repeats them on EINTR. Every open adds O_CLOEXEC, so no descriptor stays open in a program the
 * process executes. Extended attribute reads go through Sized, which asks for the length and then
 * the bytes. SystemFileSystem hands out one shared instance.
 */
#include "filesystem.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace stopdata {

namespace {

// Repeats a call that a signal interrupted.
template <typename Call>
auto Retry(Call call)
{
    for (;;) {
        auto result = call();
        // Only -1 with EINTR loops. Any other result, including -1 with another errno, is returned
        // with errno as the call left it.
        if (result != -1 || errno != EINTR)
            return result;
    }
}

class PosixFileSystem final : public FileSystem {
public:
    int Open(const std::string& path, int flags, mode_t mode) override
    {
        return Retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    }
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override
    {
        return Retry([&] { return ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode); });
    }
    // Calls that return at once and are not retried. A signal cannot leave them half done.
    int Stat(const std::string& path, struct stat& st) override { return ::stat(path.c_str(), &st); }
    int Access(const std::string& path, int mode) override { return ::access(path.c_str(), mode); }
    int Fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        return Retry([&] { return ::read(fd, buffer, size); });
    }
    ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        return Retry([&] { return ::pread(fd, buffer, size, offset); });
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override
    {
        return Retry([&] { return ::write(fd, buffer, size); });
    }
    int Fsync(int fd) override { return Retry([&] { return ::fsync(fd); }); }
    int Fallocate(int fd, int mode, off_t offset, off_t length) override
    {
        return Retry([&] { return ::fallocate(fd, mode, offset, length); });
    }
    int Ftruncate(int fd, off_t length) override { return Retry([&] { return ::ftruncate(fd, length); }); }
    int Isatty(int fd) override { return ::isatty(fd); }
    int Getrlimit(int resource, struct rlimit& limit) override
    {
        // glibc declares the resource as an enumeration of its own.
        return ::getrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
    }
    int Fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    // close is not retried: on Linux the descriptor is gone even after EINTR.
    int Close(int fd) override { return ::close(fd); }
    int RenameAt(int dir, const std::string& from, const std::string& to) override
    {
        // Both names are taken in the same folder dir, so a rename never moves an entry between
        // folders.
        return ::renameat(dir, from.c_str(), dir, to.c_str());
    }
    // Flag 0 removes a file or link only. A folder name fails instead of being removed.
    int UnlinkAt(int dir, const std::string& name) override { return ::unlinkat(dir, name.c_str(), 0); }
    ssize_t ListXattr(const std::string& path, std::string& names) override
    {
        return Sized(names, [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); });
    }
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override
    {
        return Sized(value, [&](char* buffer, std::size_t size) {
            return ::getxattr(path.c_str(), name.c_str(), buffer, size);
        });
    }
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override
    {
        // Flags 0 create the attribute, or replace it if it exists.
        return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
    }
    int Fremovexattr(int fd, const std::string& name) override { return ::fremovexattr(fd, name.c_str()); }
    int OpenFolderAt(int dir, const std::string& name, int flags) override
    {
        return Retry([&] { return ::openat(dir, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    }
    int FstatAt(int dir, const std::string& name, struct stat& st) override
    {
        return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    }
    ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) override
    {
        char buffer[PATH_MAX];
        // readlinkat puts no NUL after the text, so only the returned count n is copied into
        // target.
        const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
        if (n >= 0)
            target.assign(buffer, static_cast<std::size_t>(n));
        return n;
    }
    int Flock(int fd, int operation) override { return Retry([&] { return ::flock(fd, operation); }); }
    off_t Lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }

private:
    // Asks for the size first, then for the bytes; again if they grew
    // in between (ERANGE).
    template <typename Call>
    static ssize_t Sized(std::string& out, Call call)
    {
        for (;;) {
            // A null buffer with size 0 asks only for the length. For example, an attribute of 12
            // bytes gives 12, out is resized to 12, and the second call fills it.
            const ssize_t size = call(nullptr, 0);
            if (size < 0)
                return size;
            out.resize(static_cast<std::size_t>(size));
            const ssize_t n = call(out.data(), out.size());
            // If the value shrank between the calls, n is smaller than size, and out is cut to the
            // n bytes actually written.
            if (n >= 0) {
                out.resize(static_cast<std::size_t>(n));
                return n;
            }
            // ERANGE means the value grew past size since the first call, for example from 12 to
            // 20 bytes. The loop then asks for the length again.
            if (errno != ERANGE)
                return n;
        }
    }
};

}  // namespace

FileSystem& SystemFileSystem()
{
    // A function-local static, built on the first call and kept until the process ends. Every
    // caller shares it.
    static PosixFileSystem fs;
    return fs;
}

}  // namespace stopdata
