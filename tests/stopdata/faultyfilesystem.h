// The real file system, except that one chosen call fails: the nth call of
// one step, with a chosen error number, or (for reads and writes) by moving
// fewer bytes than asked.
#pragma once

#include <cerrno>

#include "filesystem.h"

namespace testfiles {

enum class Step { Open, Stat, Lstat, ReadLink, Access, Fstat, Read, Write, Fsync, Fchown, Fchmod, Close, Rename, Unlink };

struct Fault {
    Step step;
    int nth = 1;        // which call of that step fails, counted from 1
    int error = EIO;    // errno of the failure
    bool shortCount = false;  // a read or write that moves one byte less instead
};

class FaultyFileSystem final : public stopdata::FileSystem {
public:
    explicit FaultyFileSystem(Fault fault) : fault_(fault) {}

    bool Fired() const { return fired_; }

    int Open(const std::string& path, int flags, mode_t mode) override
    {
        return Fails(Step::Open) ? -1 : real_.Open(path, flags, mode);
    }
    int Stat(const std::string& path, struct stat& st) override
    {
        return Fails(Step::Stat) ? -1 : real_.Stat(path, st);
    }
    int Lstat(const std::string& path, struct stat& st) override
    {
        return Fails(Step::Lstat) ? -1 : real_.Lstat(path, st);
    }
    ssize_t ReadLink(const std::string& path, std::string& target) override
    {
        return Fails(Step::ReadLink) ? -1 : real_.ReadLink(path, target);
    }
    int Access(const std::string& path, int mode) override
    {
        return Fails(Step::Access) ? -1 : real_.Access(path, mode);
    }
    int Fstat(int fd, struct stat& st) override { return Fails(Step::Fstat) ? -1 : real_.Fstat(fd, st); }
    ssize_t Read(int fd, void* buffer, std::size_t size) override
    {
        if (Fails(Step::Read))
            return fault_.shortCount ? real_.Read(fd, buffer, size - 1) : -1;
        return real_.Read(fd, buffer, size);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override
    {
        if (Fails(Step::Write))
            return fault_.shortCount ? real_.Write(fd, buffer, size - 1) : -1;
        return real_.Write(fd, buffer, size);
    }
    int Fsync(int fd) override { return Fails(Step::Fsync) ? -1 : real_.Fsync(fd); }
    int Fchown(int fd, uid_t owner, gid_t group) override
    {
        return Fails(Step::Fchown) ? -1 : real_.Fchown(fd, owner, group);
    }
    int Fchmod(int fd, mode_t mode) override { return Fails(Step::Fchmod) ? -1 : real_.Fchmod(fd, mode); }
    // A failing close still releases the descriptor, as on Linux.
    int Close(int fd) override
    {
        const bool fails = Fails(Step::Close);
        const int result = real_.Close(fd);
        if (fails)
            errno = fault_.error;
        return fails ? -1 : result;
    }
    int Rename(const std::string& from, const std::string& to) override
    {
        return Fails(Step::Rename) ? -1 : real_.Rename(from, to);
    }
    int Unlink(const std::string& path) override { return Fails(Step::Unlink) ? -1 : real_.Unlink(path); }

private:
    bool Fails(Step step)
    {
        if (step != fault_.step || ++calls_ != fault_.nth)
            return false;
        fired_ = true;
        errno = fault_.error;
        return true;
    }

    Fault fault_;
    stopdata::FileSystem& real_ = stopdata::SystemFileSystem();
    int calls_ = 0;
    bool fired_ = false;
};

}  // namespace testfiles
