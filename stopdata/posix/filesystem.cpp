#include "filesystem.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace stopdata {

namespace {

// Repeats a call that a signal interrupted.
template <typename Call>
auto Retry(Call call)
{
    for (;;) {
        auto result = call();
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
    int Stat(const std::string& path, struct stat& st) override { return ::stat(path.c_str(), &st); }
    int Lstat(const std::string& path, struct stat& st) override { return ::lstat(path.c_str(), &st); }
    ssize_t ReadLink(const std::string& path, std::string& target) override
    {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n >= 0)
            target.assign(buffer, static_cast<std::size_t>(n));
        return n;
    }
    int Access(const std::string& path, int mode) override { return ::access(path.c_str(), mode); }
    int Fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        return Retry([&] { return ::read(fd, buffer, size); });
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
    int Rename(const std::string& from, const std::string& to) override
    {
        return ::rename(from.c_str(), to.c_str());
    }
    int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

}  // namespace

FileSystem& SystemFileSystem()
{
    static PosixFileSystem fs;
    return fs;
}

}  // namespace stopdata
