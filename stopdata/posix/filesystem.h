// The system calls the stop data makes on POSIX systems, behind one seam, so
// that tests can fail any step with a chosen error and a fuzzer can run
// without a disk.  Every call behaves like its POSIX namesake: -1 and errno
// on failure.  The *At calls take a name relative to an open folder.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "filehandle.h"

namespace stopdata {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
    virtual int OpenAt(int dir, const std::string& name, int flags, mode_t mode) = 0;
    virtual int Stat(const std::string& path, struct stat& st) = 0;
    virtual int Access(const std::string& path, int mode) = 0;
    virtual int Fstat(int fd, struct stat& st) = 0;
    virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t Write(int fd, const void* buffer, std::size_t size) = 0;
    virtual int Fsync(int fd) = 0;
    virtual int Fallocate(int fd, int mode, off_t offset, off_t length) = 0;
    virtual int Ftruncate(int fd, off_t length) = 0;
    virtual int Isatty(int fd) = 0;
    virtual int Getrlimit(int resource, struct rlimit& limit) = 0;
    virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int Close(int fd) = 0;
    virtual int RenameAt(int dir, const std::string& from, const std::string& to) = 0;
    virtual int UnlinkAt(int dir, const std::string& name) = 0;
    // listxattr and getxattr fill names (each ending in a NUL) or value.
    virtual ssize_t ListXattr(const std::string& path, std::string& names) = 0;
    virtual ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) = 0;
    virtual int Fsetxattr(int fd, const std::string& name, const std::string& value) = 0;
    virtual int Fremovexattr(int fd, const std::string& name) = 0;
    // The walk along a path, a part at a time, that finds the file a save
    // writes.  openat of a folder, with O_DIRECTORY and O_NOFOLLOW added:
    // a link in its place is refused.  dir may be AT_FDCWD.
    virtual int OpenFolderAt(int dir, const std::string& name, int flags) = 0;
    // fstatat with AT_SYMLINK_NOFOLLOW: a link is looked at, not followed.
    virtual int FstatAt(int dir, const std::string& name, struct stat& st) = 0;
    // readlinkat, the link's text in target.
    virtual ssize_t ReadLinkAt(int dir, const std::string& name, std::string& target) = 0;
    virtual int Flock(int fd, int operation) = 0;
    virtual off_t Lseek(int fd, off_t offset, int whence) = 0;
};

}  // namespace stopdata
