// The fuzzer loads and saves through the in-memory file system, so what it
// finds is only worth as much as that file system is like the real one.
// Each case runs the same calls on both and compares what they answered.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The file system is held by reference and must outlive the recorder; every name is joined to
    // dir_ with "/".
    Recorder(FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)) {}

    int Open(const std::string& name, int flags)
    {
        // Every create is asked for 0666, so what mode a new file gets comes from the file system,
        // not from the case.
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
        // The buffer holds size bytes, but only the n actually read go into the log; a failed read
        // logs no bytes, then Note logs errno.
        std::string bytes(size, '\0');
        const ssize_t n = fs_.Read(fd, bytes.data(), size);
        Note("read " + bytes.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), n);
    }
    void Pread(int fd, std::size_t size, off_t offset)
    {
        std::string bytes(size, '\0');
        const ssize_t n = fs_.Pread(fd, bytes.data(), size, offset);
        // The offset goes into the line, so with "f" holding "old" a pread of 10 at 2 logs "pread
        // 2 d" and "= 1".
        Note("pread " + std::to_string(offset) + " " + bytes.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)), n);
    }
    void Stat(const std::string& name)
    {
        // Zeroed, so a failed call leaves nothing stale; Describe adds the details only when the
        // call returned 0.
        struct stat st {};
        Describe("stat " + name, fs_.Stat(dir_ + "/" + name, st), st);
    }
    void FstatAt(const std::string& name)
    {
        struct stat st {};
        // Set inside the lambda, so the details can be added after InFolder has closed the folder
        // and written its line.
        int result = -1;
        InFolder("fstatat " + name, [&](int dir) { return result = fs_.FstatAt(dir, name, st); });
        if (result == 0)
            log_ += Details(st);
    }
    void ReadLinkAt(const std::string& name)
    {
        std::string target;
        InFolder("readlinkat " + name, [&](int dir) {
            const ssize_t n = fs_.ReadLinkAt(dir, name, target);
            // A leading space marks success; an empty target after the call means it failed, and
            // no "to" line is written.
            if (n >= 0)
                target = " " + target;
            return static_cast<int>(n);
        });
        log_ += target.empty() ? "" : "  to" + target + "\n";
    }
    // The walk along a path: each folder opened to look at it, from the
    // root, and then the last one again to be read.
    void OpenFolderAt(const std::string& name)
    {
        // None of the walk's own opens are logged, only those at its end; if one fails, dir goes
        // negative and the loop stops.
        const int root = fs_.OpenFolderAt(AT_FDCWD, "/", O_PATH);
        int dir = root;
        for (std::size_t at = 1; dir >= 0 && at < dir_.size();) {
            // find gives npos past the last "/", which min turns into the end of the string: for
            // "/tmp/x", at 1 gives "tmp", at 5 gives "x", at 7 ends the walk.
            const std::size_t end = std::min(dir_.find('/', at), dir_.size());
            const int next = fs_.OpenFolderAt(dir, dir_.substr(at, end - at), O_PATH);
            fs_.Close(dir);
            dir = next;
            at = end + 1;
        }
        const int fd = fs_.OpenFolderAt(dir, name, O_PATH);
        Note("openat " + name + " O_PATH", fd < 0 ? -1 : 0);
        if (fd >= 0) {
            // A readable descriptor to the same folder, opened through the O_PATH one; both are
            // fsynced so the two systems must agree on each.
            const int readable = fs_.OpenFolderAt(fd, ".", O_RDONLY);
            Note("openat . to read", readable < 0 ? -1 : 0);
            Note("fsync", fs_.Fsync(readable));
            fs_.Close(readable);
            Note("fsync O_PATH", fs_.Fsync(fd));
            fs_.Close(fd);
        }
        fs_.Close(dir);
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
        // FALLOC_FL_KEEP_SIZE reserves the space without changing the file's size, so the case's
        // next Fstat must still show 3 bytes.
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
        // errno is saved around Close so that the logged error is the body's, not one left by
        // closing the folder.
        const int err = errno;
        fs_.Close(dir);
        errno = err;
        Note(call, result);
    }
    void Note(const std::string& call, long result)
    {
        // long holds both an int and a ssize_t result.
        log_ += call + (result < 0 ? " fails " + std::to_string(errno) : " = " + std::to_string(result)) + "\n";
    }
    void Describe(const std::string& call, int result, const struct stat& st)
    {
        Note(call, result);
        if (result == 0)
            log_ += Details(st);
    }
    static std::string Details(const struct stat& st)
    {
        // The mode is masked to its permission bits and printed in decimal: mode 0640 logs as
        // "mode 416".
        return (S_ISDIR(st.st_mode)   ? "  folder"
                : S_ISLNK(st.st_mode) ? "  link of " + std::to_string(st.st_size) + " bytes"
                                      : "  file of " + std::to_string(st.st_size) + " bytes, mode " +
                                            std::to_string(st.st_mode & 07777)) +
               "\n";
    }

    FileSystem& fs_;
    std::string dir_;
    std::string log_;
};

// what names the case in the test output; calls runs once on each file system, each time with a
// new Recorder.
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
         // "f" is a file, so this opens through something that is not a folder.
         r.Open("f/x", O_RDONLY);
         r.Stat("missing");
         r.Stat("f/x");
     }},
    {"creating exclusively where a file is",
     [](Recorder& r) {
         r.Open("f", O_WRONLY | O_CREAT | O_EXCL);
         const int fd = r.Open("new", O_WRONLY | O_CREAT | O_EXCL);
         r.Close(fd);
         // The second close of the same descriptor must fail alike on both.
         r.Close(fd);
     }},
    {"writing, then reading back in pieces up to the end",
     [](Recorder& r) {
         const int out = r.Open("new", O_WRONLY | O_CREAT | O_EXCL);
         r.Write(out, "hello, ");
         r.Write(out, "world");
         // The descriptor is write-only, so this read must fail alike on both.
         r.Read(out, 3);
         r.Fchmod(out, 0604);
         r.Fsync(out);
         r.Close(out);
         const int in = r.Open("new", O_RDONLY | O_NONBLOCK);
         r.Fstat(in);
         r.Read(in, 5);
         // "new" holds 12 bytes: read 5 gives "hello", this gives ", world", and the next read
         // gives 0 at the end.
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
         // pread leaves the position at 0, so this reads "o"; pread at 3 then gives 0 bytes, at -1
         // fails, and read 10 gives "ld".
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
         // in was closed, so this pread must fail alike.
         r.Pread(in, 1, 0);
     }},
    {"truncating on open, and writing over the start",
     [](Recorder& r) {
         const int fd = r.Open("f", O_WRONLY);
         // Without O_TRUNC this writes over the start: "f" becomes "Nld", still 3 bytes, and
         // O_TRUNC then empties it.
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
         // Growing back to 5 after the cut to 1 gives "o" and four zero bytes, all five of which
         // the read of 10 returns.
         r.Ftruncate(fd, 5);
         r.Close(fd);
         const int in = r.Open("f", O_RDONLY);
         r.Read(in, 10);
         // Both calls are on a read-only descriptor and must fail alike.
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
         // Renaming a file onto a folder, from a missing name, and into a missing folder must each
         // fail with the same errno.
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
         // The open descriptor still reaches "old" after its only name is gone.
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
    {"links: followed by stat and open, not by fstatat, readlinkat, O_NOFOLLOW or an exclusive create",
     [](Recorder& r) {
         // fstatat does not follow the link, so it shows a link of 1 byte, the length of "f"; stat
         // then shows the file of 3 bytes.
         r.FstatAt("l");
         r.Stat("l");
         r.ReadLinkAt("l");
         r.ReadLinkAt("f");
         r.ReadLinkAt("missing");
         r.Open("l", O_RDONLY | O_NOFOLLOW);
         // An exclusive create fails on the link even though it points at a file that exists.
         r.Open("l", O_WRONLY | O_CREAT | O_EXCL);
         const int fd = r.Open("l", O_RDONLY);
         r.Read(fd, 10);
         r.Close(fd);
         // Only the link goes; "f" must still be there afterwards.
         r.Unlink("l");
         r.FstatAt("l");
         r.Stat("f");
     }},
    {"the walk along a path: folders opened to look at, never through a link, and again to be read",
     [](Recorder& r) {
         r.OpenFolderAt("sub");
         // The walk opens with O_PATH and must not go through "l", nor into the file "f".
         r.OpenFolderAt("l");
         r.OpenFolderAt("f");
         r.OpenFolderAt("missing");
         r.OpenFolderAt("..");
         r.FstatAt("sub");
         r.FstatAt("f");
         r.FstatAt("missing");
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

// A fresh recorder, so each run's log starts empty.
std::string RunOn(FileSystem& fs, const std::string& dir, const Case& c)
{
    Recorder recorder(fs, dir);
    c.calls(recorder);
    return recorder.Log();
}

class MemoryFileSystemCases : public ::testing::TestWithParam<Case> {};

// gtest uses this to name each parameter by its description.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

TEST_P(MemoryFileSystemCases, AnswersAsTheRealFileSystem)
{
    // The real folder is set up as the comment above Cases says; chmod fixes the mode so the umask
    // does not decide it.
    testfiles::TempDir dir;
    testfiles::WriteAll(dir / "f", "old");
    ::chmod((dir / "f").c_str(), 0640);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("f", dir / "l");

    memoryfs::MemoryFileSystem memory;
    memory.AddFolder(dir / "sub");
    memory.Put(dir / "f", "old");
    memory.AddLink(dir / "l", "f");
    // The same mode is given to the in-memory "f" through a descriptor, closed again so the count
    // checked below starts from none.
    const int fd = memory.Open(dir / "f", O_RDONLY, 0);
    memory.Fchmod(fd, 0640);
    memory.Close(fd);

    // Both runs use the same absolute path, so the paths in the two logs match.
    EXPECT_EQ(RunOn(memory, dir.Path(), GetParam()), RunOn(stopdata::SystemFileSystem(), dir.Path(), GetParam()));
    // Every descriptor the case opened, the recorder's own folder descriptors included, must have
    // been closed.
    EXPECT_EQ(memory.OpenDescriptors(), 0);
}

// One test for each entry of Cases.
INSTANTIATE_TEST_SUITE_P(MemoryFileSystem, MemoryFileSystemCases, ::testing::ValuesIn(Cases));

}  // namespace
