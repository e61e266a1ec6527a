// Saving to targets that a plain rename cannot serve: our own open files,
// files shared through their group or ACL, bind-mounted files, long paths,
// the size limit, and links planted in shared folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "faultyfilesystem.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

const std::string NewBytes = FileOfCount(2);

// The message of a failed save, empty on success.
std::string Save(const std::string& path, FileSystem& fs = SystemFileSystem())
{
    try {
        SaveFile(path, NewBytes, fs);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

#define SKIP_UNLESS_ROOT()                                                           \
    if (!IsRoot())                                                                   \
    GTEST_SKIP() << "needs root: other users' files and groups are set up with chown"

// A name for one of our open files is written through it, in its own mode:
// a file opened to append keeps what it held, and nothing replaces it.
TEST(SaveTargets, NamesOfOurOpenFilesAreWrittenThroughThem)
{
    TempDir dir;
    const std::string old = "alt 1\nalt 2\n";
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        WriteAll(dir / "o.txt", old);
        const ino_t inode = InodeOf(dir / "o.txt");
        const int fd = ::open((dir / "o.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Save(prefix + std::to_string(fd)), "");
        ::close(fd);
        EXPECT_EQ(ReadAll(dir / "o.txt"), old + NewBytes);
        EXPECT_EQ(InodeOf(dir / "o.txt"), inode);
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"o.txt"});
    }
}

// A member of a shared file's group who does not own it keeps the group,
// the mode, the ACL and the user's attributes; one who is not a member
// cannot give the new file that group, so the file is written in place and
// stays the group's.
TEST(SaveTargets, AGroupsSharedFileStaysShared)
{
    SKIP_UNLESS_ROOT();
    constexpr gid_t Users = 100;
    // An ACL in the kernel's form: version 2, then (tag, permissions, id)
    // for the owner, user 1234, the group, the mask and the others.
    const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        return std::string(reinterpret_cast<const char*>(&tag), 2) + std::string(reinterpret_cast<const char*>(&perm), 2) +
               std::string(reinterpret_cast<const char*>(&id), 4);
    };
    const std::uint32_t version = 2;
    const std::string acl = std::string(reinterpret_cast<const char*>(&version), 4) + entry(0x01, 6, ~0u) +
                            entry(0x02, 6, 1234) + entry(0x04, 6, ~0u) + entry(0x10, 6, ~0u) + entry(0x20, 4, ~0u);
    struct Case {
        const char* what;
        std::vector<unsigned> groups;
        bool inPlace;
    };
    for (const Case& c : {Case{"a member of the group", {Users}, false}, Case{"not a member", {}, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "shared", target = dir / "shared/f";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), 0, Users), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        ::chmod(dir.Path().c_str(), 0755);
        WriteAll(target, FileOfCount(3));
        ASSERT_EQ(::chown(target.c_str(), 0, Users), 0);
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"system.posix_acl_access", acl},
                                          {"user.herkunft", "Verbund"}}) {
            const int set = ::setxattr(target.c_str(), name, value.data(), value.size(), 0);
            if (set != 0 && errno == EOPNOTSUPP)
                GTEST_SKIP() << "the file system under " << dir.Path() << " keeps no " << name;
            ASSERT_EQ(set, 0) << name << ": " << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // the ACL's mask and others: rw-, rw-
        const ino_t inode = InodeOf(target);
        std::string aclBefore(200, '\0');
        aclBefore.resize(static_cast<std::size_t>(
            ::getxattr(target.c_str(), "system.posix_acl_access", aclBefore.data(), aclBefore.size())));

        EXPECT_EQ(RunUnprivileged([&] { return Save(target).empty() ? 0 : 1; }, c.groups), 0);

        EXPECT_EQ(ReadAll(target), NewBytes);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, Users);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(st.st_ino == inode, c.inPlace);
        std::string aclAfter(200, '\0');
        aclAfter.resize(static_cast<std::size_t>(
            ::getxattr(target.c_str(), "system.posix_acl_access", aclAfter.data(), aclAfter.size())));
        EXPECT_EQ(aclAfter, aclBefore);
        char value[16] = {};
        EXPECT_EQ(::getxattr(target.c_str(), "user.herkunft", value, sizeof value), 7);
        EXPECT_STREQ(value, "Verbund");
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>{"f"});
    }
}

// A single file bind-mounted into a folder, as containers mount data
// files, cannot be renamed over (EBUSY) but can be written.
TEST(SaveTargets, ABindMountedFileIsWrittenInPlace)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    WriteAll(dir / "source", FileOfCount(3));
    WriteAll(dir / "mounted", "");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((dir / "source").c_str(), (dir / "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        ::_exit(Save(dir / "mounted").empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine lets no test make a mount namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(dir / "source"), NewBytes);
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"mounted", "source"}));
}

// Written in place under ulimit -f, a put-back could be cut by the limit
// where the old file is the larger: such a save is refused before the
// first byte changes.
TEST(SaveTargets, InPlaceTheSizeLimitCoversTheOldBytesToo)
{
    TempDir dir;
    const std::string old = FileOfCount(20);  // 3,480 bytes
    WriteAll(dir / "f", old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // No new file in the folder, and a sync that would fail after the write.
        FaultyFileSystem fs({{Step::OpenAt, 1, EACCES}, {Step::Fsync, 1, EIO}});
        try {
            SaveFile(dir / "f", FileOfCount(1), fs);
        } catch (const EInOutError& e) {
            ::_exit(std::string(e.what()) == "Zu wenig Speicherplatz" && e.NativeCode() == EFBIG ? 0 : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(dir / "f"), old);
}

// Wherever a file can be loaded, it can be saved: the new file's longer
// name is made relative to the folder.
TEST(SaveTargets, AnAbsolutePathOf4092BytesIsSaved)
{
    TempDir dir;
    std::string folder = dir.Path();
    const std::string name = "Linien.dat";
    while (folder.size() + 1 + 200 + 1 + name.size() < 4092) {
        folder += "/" + std::string(200, 'o');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::size_t last = 4092 - folder.size() - 1 - 1 - name.size();
    folder += "/" + std::string(last, 'o');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/" + name;
    ASSERT_EQ(target.size(), 4092u);
    EXPECT_EQ(Save(target), "") << "a new file";
    EXPECT_EQ(Save(target), "") << "over the file";
    Window w;
    EXPECT_EQ(LoadRecords(w.table, w.indices, Choose(target)), 2);
    EXPECT_EQ(FolderContents(folder), std::vector<std::string>{name});
}

// Sandboxes and some FUSE and network file systems cannot set space aside
// (ENOSYS, EINVAL, EOPNOTSUPP): the file is written all the same.
TEST(SaveTargets, InPlaceWithoutReservingSpace)
{
    for (const int error : {ENOSYS, EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        TempDir dir;
        WriteAll(dir / "f", FileOfCount(3));
        FaultyFileSystem fs({{Step::OpenAt, 1, EACCES}, {Step::Fallocate, 1, error}});
        EXPECT_EQ(Save(dir / "f", fs), "");
        EXPECT_TRUE(fs.Fired(1));
        EXPECT_EQ(ReadAll(dir / "f"), NewBytes);
    }
}

// The new file's hidden name keeps at most 200 bytes of the target's
// name, cut between characters: a file system that insists on UTF-8 names
// would refuse half a character.
TEST(SaveTargets, TheHiddenNameIsCutBetweenCharacters)
{
    TempDir dir;
    std::string name = "x";
    while (name.size() + 2 <= 255)
        name += "ä";  // two bytes each; byte 200 falls inside one
    FaultyFileSystem fs;
    EXPECT_EQ(Save(dir / name, fs), "");
    std::string hidden;
    for (const Call& c : fs.Calls())
        if (c.step == Step::OpenAt)
            hidden = std::filesystem::path(c.path).filename().string();
    ASSERT_FALSE(hidden.empty());
    // "." + 199 bytes of the name (an "x" and 99 "ä") + "." + 6 letters.
    EXPECT_EQ(hidden.size(), 1 + 199 + 1 + 6u);
    EXPECT_EQ(hidden.substr(0, 200), "." + name.substr(0, 199));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{name});
}

// In a sticky folder that everyone may write (/tmp), a link that another
// user planted is not followed: saving through it would replace a file of
// the user's elsewhere.  The user's own links, and the folder owner's, are.
TEST(SaveTargets, ALinkPlantedByAnotherUserInASharedFolderIsRefused)
{
    SKIP_UNLESS_ROOT();
    constexpr uid_t Nobody = 65534;
    struct Case {
        const char* what;
        uid_t linkOwner;
        uid_t folderOwner;
        bool followed;
    };
    for (const Case& c : {Case{"planted by another user", Nobody, 0, false},
                          Case{"the user's own", 0, 0, true},
                          Case{"the folder owner's", Nobody, Nobody, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "home");
        std::filesystem::create_directory(dir / "tmp");
        ASSERT_EQ(::chmod((dir / "tmp").c_str(), 01777), 0);
        ASSERT_EQ(::chown((dir / "tmp").c_str(), c.folderOwner, 0), 0);
        WriteAll(dir / "home/wichtig.dat", FileOfCount(3));
        std::filesystem::create_symlink(dir / "home/wichtig.dat", dir / "tmp/haltestellen.dat");
        ASSERT_EQ(::lchown((dir / "tmp/haltestellen.dat").c_str(), c.linkOwner, 0), 0);

        EXPECT_EQ(Save(dir / "tmp/haltestellen.dat"), c.followed ? "" : "Dateizugriff verweigert");
        EXPECT_EQ(ReadAll(dir / "home/wichtig.dat"), c.followed ? NewBytes : FileOfCount(3));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "tmp/haltestellen.dat"));
        EXPECT_EQ(FolderContents(dir / "tmp"), std::vector<std::string>{"haltestellen.dat"});
    }
}

}  // namespace
