// The real file system, except that chosen calls fail: the nth call of a
// step, with a chosen error number, or (for reads and writes) by moving
// fewer bytes than asked.  Every call is logged, so that a test can first
// count the calls of an operation and then fail each of them in turn.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "faultinjection.h"
#include "filesystem.h"
#include "recordfile.h"
#include "testfiles.h"

namespace testfiles {

// Every call of the POSIX FileSystem, one row each.
#define POSIX_FILE_STEPS(X)                                                                                   \
    X(Open) X(OpenAt) X(Stat) X(Access) X(Fstat) X(Read) X(Write) X(Fsync) X(Fallocate) \
        X(Pread)                                                                                              \
        X(Ftruncate) X(Isatty) X(Getrlimit) X(Fchown) X(Fchmod) X(Close) X(RenameAt) X(UnlinkAt) X(ListXattr)  \
            X(GetXattr) X(Fsetxattr) X(Fremovexattr) X(OpenFolderAt) X(FstatAt) X(ReadLinkAt) X(Flock) X(Lseek)
FAULT_STEPS(POSIX_FILE_STEPS)

using Fault = BasicFault<Step, int>;  // the error is errno's
using Call = BasicCall<Step>;

class FaultyFileSystem final : public stopdata::FileSystem {
public:
    explicit FaultyFileSystem(std::vector<Fault> faults = {}) : log_(std::move(faults)) {}

    // Whether the given fault (by its place in the list) was met.
    bool Fired(std::size_t fault = 0) const { return log_.Fired(fault); }
    const std::vector<Call>& Calls() const { return log_.Calls(); }
    int OpenDescriptors() const { return static_cast<int>(opened_.size()); }
    void BeforeEachCall(std::function<void()> look) { log_.BeforeEachCall(std::move(look)); }
    void During(Step step, int nth, std::function<void()> act) { log_.During(step, nth, std::move(act)); }

    int Open(const std::string& path, int flags, mode_t mode) override
    {
        if (Fails(Step::Open, path))
            return -1;
        const int fd = real_.Open(path, flags, mode);
        if (fd >= 0)
            opened_[fd] = path;
        return fd;
    }
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override
    {
        const std::string path = PathOf(dir) + "/" + name;
        if (Fails(Step::OpenAt, path))
            return -1;
        const int fd = real_.OpenAt(dir, name, flags, mode);
        if (fd >= 0)
            opened_[fd] = path;
        return fd;
    }
    int Stat(const std::string& path, struct stat& st) override
    {
        return Fails(Step::Stat, path) ? -1 : real_.Stat(path, st);
    }
    int Access(const std::string& path, int mode) override
    {
        return Fails(Step::Access, path) ? -1 : real_.Access(path, mode);
    }
    int Fstat(int fd, struct stat& st) override
    {
        return Fails(Step::Fstat, PathOf(fd)) ? -1 : real_.Fstat(fd, st);
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        if (const Fault* fault = Fails(Step::Read, PathOf(fd)))
            return fault->shortCount ? real_.Read(fd, buffer, size - 1) : -1;
        return real_.Read(fd, buffer, size);
    }
    ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        if (const Fault* fault = Fails(Step::Pread, PathOf(fd)))
            return fault->shortCount ? real_.Pread(fd, buffer, size - 1, offset) : -1;
        return real_.Pread(fd, buffer, size, offset);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override
    {
        if (const Fault* fault = Fails(Step::Write, PathOf(fd)))
            return fault->shortCount ? real_.Write(fd, buffer, size - 1) : -1;
        return real_.Write(fd, buffer, size);
    }
    int Fsync(int fd) override { return Fails(Step::Fsync, PathOf(fd)) ? -1 : real_.Fsync(fd); }
    int Fallocate(int fd, int mode, off_t offset, off_t length) override
    {
        return Fails(Step::Fallocate, PathOf(fd)) ? -1 : real_.Fallocate(fd, mode, offset, length);
    }
    int Ftruncate(int fd, off_t length) override
    {
        return Fails(Step::Ftruncate, PathOf(fd)) ? -1 : real_.Ftruncate(fd, length);
    }
    // A failure reads as "no terminal", as isatty gives it.
    int Isatty(int fd) override { return Fails(Step::Isatty, PathOf(fd)) ? 0 : real_.Isatty(fd); }
    int Getrlimit(int resource, struct rlimit& limit) override
    {
        return Fails(Step::Getrlimit, "") ? -1 : real_.Getrlimit(resource, limit);
    }
    int Fchown(int fd, uid_t owner, gid_t group) override
    {
        return Fails(Step::Fchown, PathOf(fd)) ? -1 : real_.Fchown(fd, owner, group);
    }
    int Fchmod(int fd, mode_t mode) override
    {
        return Fails(Step::Fchmod, PathOf(fd)) ? -1 : real_.Fchmod(fd, mode);
    }
    // A failing close still releases the descriptor, as on Linux.
    int Close(int fd) override
    {
        const Fault* fault = Fails(Step::Close, PathOf(fd));
        const int result = real_.Close(fd);
        opened_.erase(fd);
        if (fault)
            errno = fault->error;
        return fault ? -1 : result;
    }
    int RenameAt(int dir, const std::string& from, const std::string& to) override
    {
        return Fails(Step::RenameAt, PathOf(dir) + "/" + to) ? -1 : real_.RenameAt(dir, from, to);
    }
    int UnlinkAt(int dir, const std::string& name) override
    {
        return Fails(Step::UnlinkAt, PathOf(dir) + "/" + name) ? -1 : real_.UnlinkAt(dir, name);
    }
    ssize_t ListXattr(const std::string& path, std::string& names) override
    {
        return Fails(Step::ListXattr, path) ? -1 : real_.ListXattr(path, names);
    }
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override
    {
        return Fails(Step::GetXattr, path) ? -1 : real_.GetXattr(path, name, value);
    }
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override
    {
        return Fails(Step::Fsetxattr, PathOf(fd)) ? -1 : real_.Fsetxattr(fd, name, value);
    }
    int Fremovexattr(int fd, const std::string& name) override
    {
        return Fails(Step::Fremovexattr, PathOf(fd)) ? -1 : real_.Fremovexattr(fd, name);
    }
    // Logged as asked ("DIR/." for the folder reached, opened again to be
    // read); the folder is then known by its plain path.
    int OpenFolderAt(int dir, const std::string& name, int flags) override
    {
        const std::string path = dir == AT_FDCWD ? name : name == "." ? PathOf(dir) + "/." : Plain(PathOf(dir) + "/" + name);
        if (Fails(Step::OpenFolderAt, path))
            return -1;
        const int fd = real_.OpenFolderAt(dir, name, flags);
        if (fd >= 0)
            opened_[fd] = Plain(path);
        return fd;
    }
    int FstatAt(int dir, const std::string& name, struct stat& st) override
    {
        return Fails(Step::FstatAt, Plain(PathOf(dir) + "/" + name)) ? -1 : real_.FstatAt(dir, name, st);
    }
    ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) override
    {
        return Fails(Step::ReadLinkAt, Plain(PathOf(dir) + "/" + name)) ? -1 : real_.ReadLinkAt(dir, name, target);
    }
    int Flock(int fd, int operation) override
    {
        return Fails(Step::Flock, PathOf(fd)) ? -1 : real_.Flock(fd, operation);
    }
    off_t Lseek(int fd, off_t offset, int whence) override
    {
        return Fails(Step::Lseek, PathOf(fd)) ? -1 : real_.Lseek(fd, offset, whence);
    }

private:
    // A path with "." and ".." taken away, as the folders it names are.
    static std::string Plain(const std::string& path)
    {
        std::string plain = std::filesystem::path(path).lexically_normal().string();
        if (plain.size() > 1 && plain.back() == '/')
            plain.pop_back();
        return plain;
    }

    std::string PathOf(int fd) const
    {
        const auto it = opened_.find(fd);
        return it == opened_.end() ? std::string() : it->second;
    }

    // Logs the call; the fault it meets, with errno set, or null.
    const Fault* Fails(Step step, const std::string& path)
    {
        const Fault* fault = log_.Meet(step, path);
        if (fault)
            errno = fault->error;
        return fault;
    }

    FaultLog<Step, int> log_;
    stopdata::FileSystem& real_ = stopdata::SystemFileSystem();
    std::map<int, std::string> opened_;
};

// Leaves target as a save of bytes that ends at once at one of its calls
// leaves it, as a loss of power may: written in place (the folder refusing
// the rename), the save's process ends right after the first call for
// which stop is true, given the call's step and the last name of the path
// it concerned.
inline void LeaveSaveCut(const std::string& target, std::string_view bytes,
                         const std::function<bool(Step step, const std::string& name)>& stop)
{
    const int pid = ::fork();
    if (pid == 0) {
        FaultyFileSystem fs({{Step::RenameAt, 1, EACCES}});
        fs.BeforeEachCall([&] {
            const std::vector<Call>& calls = fs.Calls();
            if (!calls.empty() && !calls.back().failed &&
                stop(calls.back().step, std::filesystem::path(calls.back().path).filename().string()))
                ::_exit(0);
        });
        try {
            stopdata::SaveFile(target, bytes, fs);
        } catch (const std::exception&) {
        }
        ::_exit(1);
    }
    ASSERT_EQ(WaitForChild(pid), 0) << "the save was not cut";
}

}  // namespace testfiles
