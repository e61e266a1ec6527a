// The fuzzer loads and saves through the in-memory file system, so what it
// finds is only worth as much as that file system is like the real one.
// Each case runs the same calls on both and compares what they answered.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "memoryfilesystem.h"
#include "testfiles.h"

using stopdata::FileSystem;

namespace {

// Makes the calls of a case on one file system and writes down the answers,
// leaving out what differs by nature (descriptor numbers).
class Recorder {
public:
    Recorder(FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)) {}

    int Open(const std::string& name, int flags)
    {
        const int fd = fs_.Open(dir_ + "/" + name, flags, 0666);
        Note("open " + name, fd < 0 ? -1 : 0);
        return fd;
    }
    void Write(int fd, const std::string& bytes)
    {
        Note("write " + bytes, fs_.Write(fd, bytes.data(), bytes.size()));
    }
    void Read(int fd, std::size_t size)
    {
        std::string bytes(size, '\0');
        const ssize_t n = fs_.Read(fd, bytes.data(), size);
        Note("read " + bytes.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), n);
    }
    void Pread(int fd, std::size_t size, off_t offset)
    {
        std::string bytes(size, '\0');
        const ssize_t n = fs_.Pread(fd, bytes.data(), size, offset);
        Note("pread " + std::to_string(offset) + " " + bytes.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), n);
    }
    void Stat(const std::string& name)
    {
        struct stat st {};
        Describe("stat " + name, fs_.Stat(dir_ + "/" + name, st), st);
    }
    void Lstat(const std::string& name)
    {
        struct stat st {};
        Describe("lstat " + name, fs_.Lstat(dir_ + "/" + name, st), st);
    }
    void ReadLink(const std::string& name)
    {
        std::string target;
        const ssize_t n = fs_.ReadLink(dir_ + "/" + name, target);
        Note("readlink " + name + (n < 0 ? "" : " " + target), n);
    }
    void Fstat(int fd)
    {
        struct stat st {};
        Describe("fstat", fs_.Fstat(fd, st), st);
    }
    void Fchmod(int fd, mode_t mode) { Note("fchmod", fs_.Fchmod(fd, mode)); }
    void Fsync(int fd) { Note("fsync", fs_.Fsync(fd)); }
    void Ftruncate(int fd, off_t length) { Note("ftruncate " + std::to_string(length), fs_.Ftruncate(fd, length)); }
    void Fallocate(int fd, off_t length)
    {
        Note("fallocate " + std::to_string(length), fs_.Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length));
    }
    void Close(int fd) { Note("close", fs_.Close(fd)); }
    void Rename(const std::string& from, const std::string& to)
    {
        InFolder("rename " + from + " " + to, [&](int dir) { return fs_.RenameAt(dir, from, to); });
    }
    void Unlink(const std::string& name)
    {
        InFolder("unlink " + name, [&](int dir) { return fs_.UnlinkAt(dir, name); });
    }

    const std::string& Log() const { return log_; }

private:
    // A call relative to the folder, held open for it as the save does.
    void InFolder(const std::string& call, const std::function<int(int)>& body)
    {
        const int dir = fs_.Open(dir_, O_RDONLY | O_DIRECTORY, 0);
        const int result = body(dir);
        const int err = errno;
        fs_.Close(dir);
        errno = err;
        Note(call, result);
    }
    void Note(const std::string& call, long result)
    {
        log_ += call + (result < 0 ? " fails " + std::to_string(errno) : " = " + std::to_string(result)) + "\n";
    }
    void Describe(const std::string& call, int result, const struct stat& st)
    {
        Note(call, result);
        if (result == 0)
            log_ += (S_ISDIR(st.st_mode)   ? "  folder"
                     : S_ISLNK(st.st_mode) ? "  link of " + std::to_string(st.st_size) + " bytes"
                                           : "  file of " + std::to_string(st.st_size) + " bytes, mode " +
                                                 std::to_string(st.st_mode & 07777)) +
                    "\n";
    }

    FileSystem& fs_;
    std::string dir_;
    std::string log_;
};

struct Case {
    const char* what;
    std::function<void(Recorder&)> calls;
};

// Each case starts in a folder holding the file "f" ("old", mode 0640), the
// empty folder "sub", the symbolic link "l" to "f" and nothing else.
const Case Cases[] = {
    {"opening a missing file, or one in a missing or false folder",
     [](Recorder& r) {
         r.Open("missing", O_RDONLY);
         r.Open("nofolder/x", O_RDONLY);
         r.Open("nofolder/x", O_WRONLY | O_CREAT);
         r.Open("f/x", O_RDONLY);
         r.Stat("missing");
         r.Stat("f/x");
     }},
    {"creating exclusively where a file is",
     [](Recorder& r) {
         r.Open("f", O_WRONLY | O_CREAT | O_EXCL);
         const int fd = r.Open("new", O_WRONLY | O_CREAT | O_EXCL);
         r.Close(fd);
         r.Close(fd);
     }},
    {"writing, then reading back in pieces up to the end",
     [](Recorder& r) {
         const int out = r.Open("new", O_WRONLY | O_CREAT | O_EXCL);
         r.Write(out, "hello, ");
         r.Write(out, "world");
         r.Read(out, 3);
         r.Fchmod(out, 0604);
         r.Fsync(out);
         r.Close(out);
         const int in = r.Open("new", O_RDONLY | O_NONBLOCK);
         r.Fstat(in);
         r.Read(in, 5);
         r.Read(in, 100);
         r.Read(in, 100);
         r.Write(in, "no");
         r.Close(in);
         r.Stat("new");
     }},
    {"reading at an offset, which leaves the position as it is",
     [](Recorder& r) {
         const int in = r.Open("f", O_RDONLY);
         r.Pread(in, 2, 1);
         r.Read(in, 1);
         r.Pread(in, 10, 2);
         r.Pread(in, 10, 3);
         r.Pread(in, 10, 100);
         r.Pread(in, 1, -1);
         r.Read(in, 10);
         r.Close(in);
         const int out = r.Open("f", O_WRONLY);
         r.Pread(out, 1, 0);
         r.Close(out);
         r.Pread(in, 1, 0);
     }},
    {"truncating on open, and writing over the start",
     [](Recorder& r) {
         const int fd = r.Open("f", O_WRONLY);
         r.Write(fd, "N");
         r.Close(fd);
         r.Stat("f");
         r.Close(r.Open("f", O_WRONLY | O_TRUNC));
         r.Stat("f");
     }},
    {"cutting and growing a file, setting space aside without growing it",
     [](Recorder& r) {
         const int fd = r.Open("f", O_WRONLY);
         r.Fallocate(fd, 1000);
         r.Fstat(fd);
         r.Ftruncate(fd, 1);
         r.Fstat(fd);
         r.Ftruncate(fd, 5);
         r.Close(fd);
         const int in = r.Open("f", O_RDONLY);
         r.Read(in, 10);
         r.Ftruncate(in, 0);
         r.Fallocate(in, 1);
         r.Close(in);
     }},
    {"renaming over a file, onto a folder, and from nowhere",
     [](Recorder& r) {
         const int fd = r.Open("new", O_WRONLY | O_CREAT | O_EXCL);
         r.Write(fd, "new");
         r.Close(fd);
         r.Rename("new", "f");
         r.Stat("new");
         r.Stat("f");
         r.Rename("f", "sub");
         r.Rename("missing", "g");
         r.Rename("f", "nofolder/f");
     }},
    {"a descriptor keeps its file after a rename or an unlink",
     [](Recorder& r) {
         const int fd = r.Open("f", O_RDONLY);
         r.Rename("f", "g");
         r.Unlink("g");
         r.Stat("g");
         r.Fstat(fd);
         r.Read(fd, 10);
         r.Close(fd);
     }},
    {"folders: open to sync, but not to read or write",
     [](Recorder& r) {
         const int fd = r.Open("sub", O_RDONLY | O_DIRECTORY);
         r.Fstat(fd);
         r.Fsync(fd);
         r.Read(fd, 1);
         r.Close(fd);
         r.Open("f", O_RDONLY | O_DIRECTORY);
         r.Open("sub", O_WRONLY);
         r.Unlink("sub");
         r.Unlink("missing");
         r.Stat("sub");
     }},
    {"links: followed by stat and open, not by lstat, readlink, O_NOFOLLOW or an exclusive create",
     [](Recorder& r) {
         r.Lstat("l");
         r.Stat("l");
         r.ReadLink("l");
         r.ReadLink("f");
         r.ReadLink("missing");
         r.Open("l", O_RDONLY | O_NOFOLLOW);
         r.Open("l", O_WRONLY | O_CREAT | O_EXCL);
         const int fd = r.Open("l", O_RDONLY);
         r.Read(fd, 10);
         r.Close(fd);
         r.Unlink("l");
         r.Lstat("l");
         r.Stat("f");
     }},
    {"calls on a closed descriptor",
     [](Recorder& r) {
         const int fd = r.Open("f", O_RDONLY);
         r.Close(fd);
         r.Read(fd, 1);
         r.Fstat(fd);
         r.Fsync(fd);
         r.Close(fd);
     }},
};

std::string RunOn(FileSystem& fs, const std::string& dir, const Case& c)
{
    Recorder recorder(fs, dir);
    c.calls(recorder);
    return recorder.Log();
}

class MemoryFileSystemCases : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

TEST_P(MemoryFileSystemCases, AnswersAsTheRealFileSystem)
{
    testfiles::TempDir dir;
    testfiles::WriteAll(dir / "f", "old");
    ::chmod((dir / "f").c_str(), 0640);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("f", dir / "l");

    memoryfs::MemoryFileSystem memory;
    memory.AddFolder(dir / "sub");
    memory.Put(dir / "f", "old");
    memory.AddLink(dir / "l", "f");
    const int fd = memory.Open(dir / "f", O_RDONLY, 0);
    memory.Fchmod(fd, 0640);
    memory.Close(fd);

    EXPECT_EQ(RunOn(memory, dir.Path(), GetParam()), RunOn(stopdata::SystemFileSystem(), dir.Path(), GetParam()));
    EXPECT_EQ(memory.OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(MemoryFileSystem, MemoryFileSystemCases, ::testing::ValuesIn(Cases));

}  // namespace
