// Saving to targets that a plain rename cannot serve: our own open files,
// files shared through their group or ACL or by more than one name,
// bind-mounted files, long paths, the size limit, and links planted in
// shared folders; and who may open the new file while it is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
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
std::string Save(const std::string& path, FileSystem& fs = SystemFileSystem(), std::string_view bytes = NewBytes)
{
    try {
        SaveFile(path, bytes, fs);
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

// An ACL in the kernel's form, as system.posix_acl_access and
// system.posix_acl_default hold it: version 2, then (tag, permissions, id)
// for each entry.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id = ~0u;
};
constexpr std::uint16_t Owner = 0x01, NamedUser = 0x02, OwningGroup = 0x04, Mask = 0x10, Others = 0x20;
constexpr std::uint32_t Nobody = 65534;
constexpr char AccessAcl[] = "system.posix_acl_access";
constexpr char DefaultAcl[] = "system.posix_acl_default";

std::string Acl(std::initializer_list<AclEntry> entries)
{
    const std::uint32_t version = 2;
    std::string acl(reinterpret_cast<const char*>(&version), 4);
    for (const AclEntry& e : entries) {
        acl.append(reinterpret_cast<const char*>(&e.tag), 2);
        acl.append(reinterpret_cast<const char*>(&e.permissions), 2);
        acl.append(reinterpret_cast<const char*>(&e.id), 4);
    }
    return acl;
}

// An attribute's value, or nothing where the file has none.
std::optional<std::string> AttributeOf(const std::string& path, const char* name)
{
    std::string value(1024, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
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

// Who saves a file in the test below.
enum class Saver {
    Nobody,         // an unprivileged user, in the groups the case gives
    Root,           // who may give any file away
    RootNamespace,  // root in a user namespace that maps root alone
};

// Whoever saves a file, it stays its owner's: the new file replaces the old
// one only where it can be given the old file's owner, group, mode and ACL
// (fchown succeeds), and the target is written in place otherwise, so that
// it keeps all four, and its user.* attributes.  Before, the new file was
// given the group alone and replaced the target: bob's file became
// anna's, and an owner outside a user namespace's mapping (EINVAL) failed
// the save.
TEST(SaveTargets, AnotherUsersFileStaysTheirs)
{
    SKIP_UNLESS_ROOT();
    constexpr uid_t Bob = 4321;
    constexpr gid_t Proj = 4242, Users = 100;
    const std::string annasEntry = Acl({{Owner, 6}, {NamedUser, 6, Nobody}, {OwningGroup, 4}, {Mask, 6}, {Others, 0}});
    const std::string rootsAcl = Acl({{Owner, 6}, {NamedUser, 6, 1234}, {OwningGroup, 6}, {Mask, 6}, {Others, 4}});
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string acl;  // none where empty
        bool attribute;   // user.herkunft
        mode_t folderMode;
        uid_t folderOwner;
        Saver saver;
        std::vector<unsigned> groups;
        bool inPlace;
        // The copy of the old bytes ends with the target's owner (where the
        // saver may give it), group, mode and ACL, or stays the saver's
        // alone where it cannot have the group.
        bool copyPrivate = false;
        bool secondName = false;  // h2.dat, which makes root write in place too
    };
    // Bob's 0640 with anna's entry reads 0660: the group bits show the mask.
    const Case cases[] = {
        {"bob's file with an ACL entry for anna, saved by anna in the setgid project folder", Bob, Proj, 0660,
         annasEntry, false, 02775, Bob, Saver::Nobody, {Proj}, true},
        {"bob's file shared through the group alone, saved by anna", Bob, Proj, 0664, "", false, 02775, Bob,
         Saver::Nobody, {Proj}, true},
        {"root's file of group 100, saved by a member of it", 0, Users, 0666, rootsAcl, true, 0777, 0, Saver::Nobody,
         {Users}, true},
        {"root's file of group 100, saved by another user", 0, Users, 0666, rootsAcl, true, 0777, 0, Saver::Nobody,
         {}, true, true},
        {"bob's file saved by root", Bob, Proj, 0660, annasEntry, true, 02775, Bob, Saver::Root, {}, false},
        {"bob's file with a second name saved by root", Bob, Proj, 0660, annasEntry, true, 02775, Bob, Saver::Root, {},
         true, false, true},
        {"bob's file saved by root in a user namespace", Bob, Proj, 0666, "", false, 0755, 0, Saver::RootNamespace,
         {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "proj", target = dir / "proj/h.dat";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : Proj), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ::chmod(dir.Path().c_str(), 0755);
        WriteAll(target, FileOfCount(3));
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        if (c.secondName) {
            ASSERT_EQ(::link(target.c_str(), (folder + "/h2.dat").c_str()), 0);
        }
        std::vector<std::pair<const char*, std::string>> attributes;
        if (!c.acl.empty())
            attributes.push_back({AccessAcl, c.acl});
        if (c.attribute)
            attributes.push_back({"user.herkunft", "Verbund"});
        for (const auto& [name, value] : attributes) {
            const int set = ::setxattr(target.c_str(), name, value.data(), value.size(), 0);
            if (set != 0 && errno == EOPNOTSUPP)
                GTEST_SKIP() << "the file system under " << dir.Path() << " keeps no " << name;
            ASSERT_EQ(set, 0) << name << ": " << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);  // an ACL's mask: the group bits
        const ino_t inode = InodeOf(target);
        const std::optional<std::string> aclBefore = AttributeOf(target, AccessAcl);

        // The files the save makes beside the target, looked at before each
        // of its calls, are at no moment open to more than the target (no
        // bit that its mode lacks, and no group bits for another group);
        // the copy's last state is kept.  0 when the save succeeded and the
        // saver may not take the file over afterwards either.
        const std::string copy = folder + "/.h.dat.alte-daten";
        struct stat lastCopy {};
        std::optional<std::string> lastCopyAcl;
        const auto save = [&] {
            FaultyFileSystem fs;
            bool wider = false;
            fs.BeforeEachCall([&] {
                for (const std::string& name : Hidden(FolderContents(folder))) {
                    struct stat st {};
                    if (::lstat((folder + "/" + name).c_str(), &st) != 0)
                        continue;
                    wider = wider || (st.st_mode & 0777 & ~c.mode) != 0 ||
                            (st.st_gid != c.group && (st.st_mode & 0070) != 0);
                    if (name == ".h.dat.alte-daten") {
                        lastCopy = st;
                        lastCopyAcl = AttributeOf(copy, AccessAcl);
                    }
                }
            });
            if (!Save(target, fs).empty())
                return 1;
            if (wider)
                return 3;
            if (c.inPlace != (lastCopy.st_ino != 0))
                return 4;
            const bool carried = lastCopy.st_gid == c.group && (lastCopy.st_mode & 07777) == c.mode &&
                                 lastCopyAcl == AttributeOf(target, AccessAcl);
            const bool alone = (lastCopy.st_mode & 07777) == 0600 && lastCopy.st_uid == ::geteuid();
            const uid_t copyOwner = c.saver == Saver::Root ? c.owner : ::geteuid();
            if (c.inPlace && !(c.copyPrivate ? alone : carried && lastCopy.st_uid == copyOwner))
                return 5;
            return c.saver != Saver::Root && ::chmod(target.c_str(), 0666) == 0 ? 2 : 0;
        };
        switch (c.saver) {
        case Saver::Nobody: EXPECT_EQ(RunUnprivileged(save, c.groups), 0); break;
        case Saver::Root: EXPECT_EQ(save(), 0); break;
        case Saver::RootNamespace: {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const auto write = [](const char* file, const char* text) {
                    const int fd = ::open(file, O_WRONLY);
                    const bool written = fd >= 0 && ::write(fd, text, std::strlen(text)) > 0;
                    ::close(fd);
                    return written;
                };
                if (::unshare(CLONE_NEWUSER) != 0 || !write("/proc/self/setgroups", "deny") ||
                    !write("/proc/self/uid_map", "0 0 1") || !write("/proc/self/gid_map", "0 0 1"))
                    ::_exit(77);
                ::_exit(save());
            }
            const int status = WaitForChild(pid);
            if (status == 77)
                GTEST_SKIP() << "this machine lets no test make a user namespace of its own";
            EXPECT_EQ(status, 0);
            break;
        }
        }

        EXPECT_EQ(ReadAll(target), NewBytes);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_ino == inode, c.inPlace);
        EXPECT_EQ(AttributeOf(target, AccessAcl), aclBefore);
        EXPECT_EQ(AttributeOf(target, "user.herkunft"),
                  c.attribute ? std::optional<std::string>("Verbund") : std::nullopt);
        const std::vector<std::string> names = {"h.dat", "h2.dat"};
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>(names.begin(), names.begin() + (c.secondName ? 2 : 1)));
    }
}

// A save written in place and cut short (killed, or the power lost) leaves
// the copy of the old bytes beside the target.  The next save, the
// window's as the tool's, removes it where the target is whole, old or
// new, and refuses a torn target, saying how to put the old bytes back;
// after that, it saves.  A copy that is not whole itself, or that neither
// the user nor the target's owner owns, is none of the save's.
TEST(SaveTargets, ACopyLeftBesideTheTargetIsSettledByTheNextSave)
{
    const std::string old = FileOfCount(20);  // 3,480 bytes, longer than the new ones
    const Window cut(1);                      // other records than the old ones
    const std::string cutBytes = FileOf({cut.table[0], cut.table[1]});
    const std::string torn = cutBytes + old.substr(cutBytes.size());
    const std::string refused =
        "Datei nur zum Teil geschrieben; eine Kopie ihrer alten Daten liegt daneben: die ersten 3480 Bytes von "
        "„.f.alte-daten“; zurücklegen mit „head -c 3480 .f.alte-daten > f“ im Ordner der Datei, dann die Kopie "
        "löschen; nichts geschrieben";
    struct Case {
        const char* what;
        Step cutAfter;  // the call, on the target or the copy
        const char* on;
        std::string left;      // what the target holds after the cut
        bool copyCut;          // the copy is then cut by a byte
        bool othersCopy;       // and given to another user
        std::string message;   // of the next save
    };
    const Case cases[] = {
        {"cut before the target changed", Step::RenameAt, ".f.alte-daten", old, false, false, ""},
        {"cut after the target was whole", Step::Ftruncate, "f", cutBytes, false, false, ""},
        {"cut in the middle of the write", Step::Write, "f", torn, false, false, refused},
        {"the copy not whole", Step::RenameAt, ".f.alte-daten", old, true, false, ""},
        {"another user's copy beside a torn target", Step::Write, "f", torn, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.othersCopy && !IsRoot())
            continue;  // only root may give the copy away
        TempDir dir;
        const std::string target = dir / "f", copy = dir / ".f.alte-daten";
        WriteAll(target, old);
        LeaveSaveCut(target, cutBytes, [&](Step call, const std::string& name) {
            return call == c.cutAfter && name == c.on;
        });
        ASSERT_EQ(Describe(ReadAll(target), old, cutBytes), Describe(c.left, old, cutBytes));
        ASSERT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{".f.alte-daten", "f"}));
        ASSERT_EQ(ReadAll(copy).substr(0, old.size()), old);
        if (c.copyCut)
            std::filesystem::resize_file(copy, std::filesystem::file_size(copy) - 1);
        if (c.othersCopy) {
            ASSERT_EQ(::chown(copy.c_str(), 4321, 4321), 0);
        }
        const std::string copyBefore = ReadAll(copy);

        const Window w(2);
        const std::string saved = FileOf({w.table[0], w.table[1], w.table[2]});
        std::string message;
        try {
            SaveRecords(w.table, w.indices, Choose(target));
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        if (!c.message.empty()) {
            EXPECT_EQ(ReadAll(target), c.left) << "nothing written";
            EXPECT_EQ(ReadAll(copy), copyBefore);
            // As the message says.
            ShellOutput("cd " + dir.Path() + " && head -c 3480 .f.alte-daten > f && rm .f.alte-daten");
            EXPECT_EQ(Describe(ReadAll(target), old, saved), "the old records");
            EXPECT_EQ(Save(target, SystemFileSystem(), saved), "");
        }
        EXPECT_EQ(Describe(ReadAll(target), old, saved), "the new records");
        if (c.othersCopy) {
            EXPECT_EQ(ReadAll(copy), copyBefore) << "another user's file stays";
        } else {
            EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
        }
    }
}

// A file with two names (ln a.dat b.dat) is written in place, as editors
// that keep links do, whatever the folder allows: a new file would take the
// place of one name only, and the other would keep the old records.  So it
// is through a symbolic link, and for a name in another folder.
TEST(SaveTargets, AFileWithTwoNamesIsWrittenInPlaceUnderBoth)
{
    struct Case {
        const char* what;
        std::string chosen;  // relative to the folder
        std::string second;
    };
    for (const Case& c : {Case{"the first name", "a.dat", "b.dat"}, Case{"the second name", "b.dat", "b.dat"},
                          Case{"through a symbolic link", "link", "b.dat"}, Case{"a name in another folder", "a.dat", "sub/b.dat"}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        WriteAll(dir / "a.dat", FileOfCount(3));
        ASSERT_EQ(::chmod((dir / "a.dat").c_str(), 0640), 0);
        ASSERT_EQ(::link((dir / "a.dat").c_str(), (dir / c.second).c_str()), 0);
        std::filesystem::create_symlink("a.dat", dir / "link");
        const ino_t inode = InodeOf(dir / "a.dat");

        EXPECT_EQ(Save(dir / c.chosen), "");

        for (const std::string& name : {std::string("a.dat"), c.second}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadAll(dir / name), NewBytes);
            EXPECT_EQ(InodeOf(dir / name), inode);
        }
        struct stat st {};
        ASSERT_EQ(::stat((dir / "a.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Hidden(FolderContents(dir.Path())), std::vector<std::string>{});
        EXPECT_EQ(Hidden(FolderContents(dir / "sub")), std::vector<std::string>{});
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
        FaultyFileSystem fs({{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}, {Step::Fsync, 1, EIO}});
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
        FaultyFileSystem fs({{Step::OpenAt, 3, EACCES}, {Step::OpenAt, 4, EACCES}, {Step::Fallocate, 1, error}});
        EXPECT_EQ(Save(dir / "f", fs), "");
        EXPECT_TRUE(fs.Fired(2));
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

// The message of a failed save with the detail that the tool adds to it.
std::string SaveInFull(const std::string& path)
{
    try {
        SaveFile(path, NewBytes);
    } catch (const EInOutError& e) {
        return e.what() + (e.Detail().empty() ? "" : ": " + e.Detail());
    }
    return "";
}

// The same holds for every part of the path, folders too, and for every
// link that a link leads to: bob ("nobody") links his name in the shared
// folder to a private folder of the user's, which a save through it would
// write.  The path is walked a part at a time, and ".." after a link goes
// up from the folder the link led to.
TEST(SaveTargets, ALinkOfAnotherUserOnAnyPartOfThePathIsRefused)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    const std::string priv = dir / "home/anna/priv", shared = dir / "shared";
    std::filesystem::create_directories(priv);
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 4711, 0), 0);  // as /tmp belongs to neither user
    WriteAll(priv + "/h.dat", FileOfCount(3));
    std::filesystem::create_symlink(priv, shared + "/dir");
    ASSERT_EQ(::lchown((shared + "/dir").c_str(), Nobody, Nobody), 0);
    std::filesystem::create_symlink("dir/h.dat", shared + "/mine");  // the user's, through bob's
    std::filesystem::create_symlink(priv, shared + "/own");
    const std::string refused = "Dateizugriff verweigert: der symbolische Link „" + shared +
                                "/dir“ gehört einem anderen Benutzer (nobody) und liegt in einem Ordner, in den alle "
                                "schreiben dürfen (wie /tmp); er wird nicht verfolgt, bitte das Ziel des Links selbst "
                                "angeben";
    struct Case {
        std::string chosen;
        std::string message;
        std::string written;  // the file the save writes, if it may
    };
    const Case cases[] = {
        {shared + "/dir/h.dat", refused, ""},
        {shared + "/dir/../anna/h.dat", refused, ""},
        {shared + "/mine", refused, ""},
        {shared + "/own/h.dat", "", priv + "/h.dat"},
        {shared + "/own/../x.dat", "", dir / "home/anna/x.dat"},
        {shared + "/own/../priv/../../anna/priv/h.dat", "", priv + "/h.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        WriteAll(priv + "/h.dat", FileOfCount(3));
        std::filesystem::remove(dir / "home/anna/x.dat");
        EXPECT_EQ(SaveInFull(c.chosen), c.message);
        EXPECT_EQ(ReadAll(priv + "/h.dat"), c.written == priv + "/h.dat" ? NewBytes : FileOfCount(3));
        if (!c.written.empty()) {
            EXPECT_EQ(ReadAll(c.written), NewBytes);
        }
        EXPECT_EQ(FolderContents(shared), (std::vector<std::string>{"dir", "mine", "own"}));
        EXPECT_EQ(FolderContents(priv), std::vector<std::string>{"h.dat"});
    }
}

// The walk along the path ends where the system's own lookup would: links
// with "..", a trailing "/" or a "." in their text, a link to a link, a
// folder as the target, and the paths that name nothing.
TEST(SaveTargets, ThePathIsWalkedToWhereTheSystemWouldLeadIt)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "d/sub");
    WriteAll(dir / "d/f", FileOfCount(3));
    std::filesystem::create_symlink("sub/", dir / "d/slash");
    std::filesystem::create_symlink("../f", dir / "d/sub/up");
    std::filesystem::create_symlink("./sub/./up", dir / "d/dots");
    std::filesystem::create_symlink(dir / "d/dots", dir / "chain");
    std::filesystem::create_symlink("loop", dir / "d/loop");
    struct Case {
        std::string chosen;
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        {dir / "d/slash/new.dat", "", dir / "d/sub/new.dat"},
        {dir / "d/sub/up", "", dir / "d/f"},
        {dir / "d/dots", "", dir / "d/f"},
        {dir / "chain", "", dir / "d/f"},
        {dir / "d/sub/../sub/./../f", "", dir / "d/f"},
        {dir / "d//sub///new.dat", "", dir / "d/sub/new.dat"},
        {dir / "d/sub/", "Dateizugriff verweigert", ""},
        {dir / "d/sub/..", "Dateizugriff verweigert", ""},
        {dir / "d/slash", "Dateizugriff verweigert", ""},
        {dir / "d/loop", "Ungültiger Dateiname", ""},
        {dir / "d/missing/f", "Ungültiger Dateiname", ""},
        {dir / "d/f/x", "Ungültiger Dateiname", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        WriteAll(dir / "d/f", FileOfCount(3));
        std::filesystem::remove(dir / "d/sub/new.dat");
        EXPECT_EQ(Save(c.chosen), c.message);
        EXPECT_EQ(ReadAll(dir / "d/f"), c.written == dir / "d/f" ? NewBytes : FileOfCount(3));
        if (!c.written.empty()) {
            EXPECT_EQ(ReadAll(c.written), NewBytes);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "d/dots"));
        EXPECT_EQ(Hidden(FolderContents(dir / "d")), std::vector<std::string>{});
    }
}

// A file or named pipe that another user made in a shared sticky folder
// before the user saves there would hand the records to him: it is refused
// before anything is written, saying whose it is, whatever
// fs.protected_regular says.  The user's own files there, and the folder
// owner's, are saved.
TEST(SaveTargets, AFileOfAnotherUserInASharedFolderIsRefused)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    const std::string shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 4711, 0), 0);
    const std::string whose = " gehört einem anderen Benutzer (nobody) und liegt in einem Ordner, in den alle "
                              "schreiben dürfen (wie /tmp); sie bekommt keine Daten, da ihr Besitzer sie lesen "
                              "könnte, bitte einen anderen Namen wählen";
    uid_t nameless = 4242;  // a user the system has no name for
    while (::getpwuid(nameless))
        ++nameless;
    struct Case {
        const char* name;
        uid_t owner;
        bool fifo;
        std::string message;
    };
    const Case cases[] = {
        {"bobs.dat", Nobody, false, "Dateizugriff verweigert: die Datei" + whose},
        {"bobs.fifo", Nobody, true, "Dateizugriff verweigert: die benannte Pipe" + whose},
        {"nameless.dat", nameless, false,
         "Dateizugriff verweigert: die Datei gehört einem anderen Benutzer (Benutzernummer " +
             std::to_string(nameless) +
             ") und liegt in einem Ordner, in den alle schreiben dürfen (wie /tmp); sie bekommt keine Daten, da ihr "
             "Besitzer sie lesen könnte, bitte einen anderen Namen wählen"},
        {"folder-owners.dat", 4711, false, ""},
        {"own.dat", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = shared + "/" + c.name;
        if (c.fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        else
            WriteAll(path, "");
        ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        EXPECT_EQ(SaveInFull(path), c.message);
        if (!c.fifo) {
            EXPECT_EQ(ReadAll(path), c.message.empty() ? NewBytes : "");
        }
    }
    EXPECT_EQ(Hidden(FolderContents(shared)), std::vector<std::string>{});
}

// The new file is made for its owner alone and gets the old file's ACL (or
// sheds the one the folder's default gave it) before the old file's
// permission bits: widening the mode of a file with an ACL widens its mask,
// and so what the ACL's named entries grant.  Looked at before every call
// of the save: the new file lets nobody in whom the old file keeps out, and
// it ends with exactly the old file's permissions.
TEST(SaveTargets, TheNewFileIsAtNoMomentOpenToMoreThanTheOldOne)
{
    // Lets "nobody" read and write every new file in the folder.
    const std::string folderDefault =
        Acl({{Owner, 7}, {NamedUser, 6, Nobody}, {OwningGroup, 5}, {Mask, 7}, {Others, 5}});
    const std::string ownAcl = Acl({{Owner, 6}, {NamedUser, 6, 1234}, {OwningGroup, 4}, {Mask, 6}, {Others, 0}});
    struct Case {
        const char* what;
        bool folderHasDefault;
        mode_t mode;
        std::optional<std::string> acl;
    };
    const Case cases[] = {
        {"a private file", false, 0600, std::nullopt},
        {"a file that others may read", false, 0644, std::nullopt},
        {"a private file, the folder's default ACL letting another user in", true, 0600, std::nullopt},
        {"a file its group may read, in that folder", true, 0640, std::nullopt},
        {"a file with an ACL of its own, in that folder", true, 0660, ownAcl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "d", target = dir / "d/f";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        if (c.folderHasDefault &&
            ::setxattr(folder.c_str(), DefaultAcl, folderDefault.data(), folderDefault.size(), 0) != 0) {
            if (errno == EOPNOTSUPP)
                GTEST_SKIP() << "the file system under " << dir.Path() << " keeps no ACL";
            FAIL() << std::strerror(errno);
        }
        WriteAll(target, FileOfCount(3));
        ::removexattr(target.c_str(), AccessAcl);  // what the folder's default gave it
        if (c.acl) {
            ASSERT_EQ(::setxattr(target.c_str(), AccessAcl, c.acl->data(), c.acl->size(), 0), 0);
        }
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        const std::optional<std::string> oldAcl = AttributeOf(target, AccessAcl);
        ASSERT_EQ(oldAcl.has_value(), c.acl.has_value());

        FaultyFileSystem fs;
        int looks = 0;
        fs.BeforeEachCall([&] {
            std::string fresh;
            for (const Call& call : fs.Calls())
                if (call.step == Step::OpenAt && !call.failed && IsTemporaryOf(call.path.substr(folder.size() + 1), "f"))
                    fresh = call.path;
            struct stat st {};
            if (fresh.empty() || ::stat(fresh.c_str(), &st) != 0)
                return;  // not made yet, or renamed by now
            ++looks;
            const mode_t mode = st.st_mode & 0777;
            EXPECT_EQ(mode & 077 & ~c.mode, 0u) << "mode " << std::oct << mode << " after call " << fs.Calls().size();
            // An ACL not the old file's grants nothing while its mask (the
            // group's bits) is empty.
            if (AttributeOf(fresh, AccessAcl) != oldAcl) {
                EXPECT_EQ(mode & 070, 0u) << "an ACL of the folder's, mode " << std::oct << mode << " after call "
                                          << fs.Calls().size();
            }
        });
        EXPECT_EQ(Save(target, fs), "");

        EXPECT_GT(looks, 3);
        EXPECT_EQ(ReadAll(target), NewBytes);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(AttributeOf(target, AccessAcl), oldAcl) << "the saved file has the old file's ACL, or none";
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>{"f"});
    }
}

// As it was seen: a private file in a folder that others may read, saved
// again and again while another user watches the folder and opens every
// new file in it the moment it appears, keeping what it opens to read it
// later.  It opens none of the save's new files, and so never reads the
// secret; a file of its own kind in the folder it does open.
TEST(SaveTargets, AnotherUserWatchingTheFolderOpensNoneOfTheNewFiles)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    const std::string folder = dir / "d", target = dir / "d/geheim.dat";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    WriteAll(target, "");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string secret = "GEHEIM PIN 4711";
    constexpr int Saves = 200;

    // What the watcher found: new files seen, the open one that anyone may
    // read, the save's files opened, and whether it read the secret.
    struct Found {
        int seen = 0;
        int openFileOpened = 0;
        int newFilesOpened = 0;
        int secretRead = 0;
    };
    int ready[2], stop[2], result[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(result), 0);
    const int watcher = StartUnprivileged([&] {
        // Only the test's own end of the stop pipe may keep it open.
        ::close(stop[1]);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
            return 3;
        if (::write(ready[1], "r", 1) != 1)
            return 4;
        Found found;
        std::vector<int> kept;
        for (bool stopping = false; !stopping;) {
            pollfd waits[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
            // A test that stops sending (a failed save) cannot leave it behind.
            if (::poll(waits, 2, 60000) <= 0)
                return 6;
            // Every file was made before the stop was sent: its event is
            // queued by then.
            stopping = waits[1].revents != 0;
            alignas(inotify_event) char events[4096];
            for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
                for (const char* at = events; at < events + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    at += sizeof(inotify_event) + event->len;
                    if (event->len == 0)
                        continue;
                    ++found.seen;
                    const std::string name = event->name;
                    const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    ++(name == "offen" ? found.openFileOpened : found.newFilesOpened);
                    kept.push_back(fd);
                }
            }
        }
        for (const int fd : kept) {
            std::string bytes;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(n));
            found.secretRead += bytes.find(secret) != std::string::npos;
        }
        return ::write(result[1], &found, sizeof found) == sizeof found ? 0 : 5;
    });
    ::close(ready[1]);
    ::close(stop[0]);
    ::close(result[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    const std::string records = secret + FileOfCount(2);
    std::string message;
    if (started) {
        WriteAll(folder + "/offen", secret);
        ::chmod((folder + "/offen").c_str(), 0644);  // the watcher may open it
        for (int k = 0; k < Saves && message.empty(); ++k)
            message = Save(target, SystemFileSystem(), records);
    }
    ::close(stop[1]);  // the watcher ends
    Found found;
    const bool reported = ::read(result[0], &found, sizeof found) == static_cast<ssize_t>(sizeof found);
    EXPECT_EQ(WaitForChild(watcher), 0);
    ::close(ready[0]);
    ::close(result[0]);
    ASSERT_TRUE(started) << "the watcher did not start";
    ASSERT_EQ(message, "");
    ASSERT_TRUE(reported);

    EXPECT_EQ(found.seen, Saves + 1) << "the watcher saw every new file";
    EXPECT_EQ(found.openFileOpened, 1) << "the watcher opens what it may";
    EXPECT_EQ(found.newFilesOpened, 0);
    EXPECT_EQ(found.secretRead, 1) << "only in the file it may read";
    EXPECT_EQ(ReadAll(target), records);
}

}  // namespace
