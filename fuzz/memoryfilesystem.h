// A file system held in memory, so that the fuzzer can load and save
// thousands of times a second without a disk.  It behaves like POSIX for
// the calls the record file makes, with two simplifications: paths are taken
// literally ("a/./b" and "a/b" are different files; the record file only
// ever joins a folder and a name), and there are no links, no permissions
// and no extended attributes, so every call is allowed; there is no size
// limit and no terminal, and space is never short.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filesystem.h"

namespace memoryfs {

class MemoryFileSystem final : public stopdata::FileSystem {
public:
    // Adds a folder and every folder above it.
    void AddFolder(const std::string& path);
    // Creates or replaces a file; its folder must exist.
    void Put(const std::string& path, std::string bytes);
    // The bytes of a file, null when there is no such file.
    const std::string* Contents(const std::string& path) const;
    // Every file and folder, sorted.
    std::vector<std::string> Names() const;
    int OpenDescriptors() const { return static_cast<int>(open_.size()); }

    int Open(const std::string& path, int flags, mode_t mode) override;
    int OpenAt(int dir, const std::string& name, int flags, mode_t mode) override;
    int Stat(const std::string& path, struct stat& st) override;
    int Lstat(const std::string& path, struct stat& st) override;
    ssize_t ReadLink(const std::string& path, std::string& target) override;
    int Access(const std::string& path, int mode) override;
    int Fstat(int fd, struct stat& st) override;
    ssize_t Read(int fd, void* buffer, std::size_t size) override;
    ssize_t Write(int fd, const void* buffer, std::size_t size) override;
    int Fsync(int fd) override;
    int Fallocate(int fd, int mode, off_t offset, off_t length) override;
    int Ftruncate(int fd, off_t length) override;
    int Isatty(int fd) override;
    int Getrlimit(int resource, struct rlimit& limit) override;
    int Fchown(int fd, uid_t owner, gid_t group) override;
    int Fchmod(int fd, mode_t mode) override;
    int Close(int fd) override;
    int RenameAt(int dir, const std::string& from, const std::string& to) override;
    int UnlinkAt(int dir, const std::string& name) override;
    ssize_t ListXattr(const std::string& path, std::string& names) override;
    ssize_t GetXattr(const std::string& path, const std::string& name, std::string& value) override;
    int Fsetxattr(int fd, const std::string& name, const std::string& value) override;

private:
    struct Node {
        bool folder = false;
        std::string bytes;
        mode_t mode = 0644;
        uid_t owner = 0;
        gid_t group = 0;
    };
    // Like a descriptor of the system, it keeps its file even after the
    // name is unlinked or renamed.
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::string path;  // as opened, for the *At calls on a folder
        std::size_t offset = 0;
        bool readable = false;
        bool writable = false;
    };

    // The node a path names; nothing with errno set when there is none.
    std::shared_ptr<Node> Lookup(const std::string& path) const;
    OpenFile* Find(int fd);
    // The path of name in the open folder dir; nothing with errno set.
    std::optional<std::string> InFolder(int dir, const std::string& name);
    static void Describe(const Node& node, struct stat& st);

    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::map<int, OpenFile> open_;
    int nextFd_ = 3;
};

}  // namespace memoryfs
