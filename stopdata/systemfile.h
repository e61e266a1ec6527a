// What each system supplies to the shared reading and saving
// (checkedfile.cpp, savefile.cpp): small steps, each checked, each failure
// thrown as the EInOutError that the system's error maps to.  The decisions
// (which step comes when, and what a failure leads to) are not made here
// but in savefile.cpp.  posix/systemfile.cpp and windows/systemfile.cpp
// define them over the calls of their FileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checkedfile.h"

namespace stopdata {

// The error for a failed call on path, with the system's error code err
// (errno, GetLastError).  A missing file only counts as "not found" when
// its folder exists; otherwise the path itself is wrong.
EInOutError SystemError(FileSystem& fs, int err, const std::string& path, const char* call);

// Throws LastSystemError for the call that just failed.
[[noreturn]] void ThrowSystemError(FileSystem& fs, const std::string& path, const char* call);

// The file that a save writes, as found before anything is written.
struct Target {
    std::string path;    // the file itself, symbolic links followed
    std::string folder;  // its folder
    std::string name;    // its last name
    // Held open on POSIX systems, so that the new file is made, renamed and
    // removed relative to it: those names stay short however long the
    // folder's path is.  Windows has no such calls and uses the paths.  It
    // is only read, so closing it cannot lose anything: that is unchecked.
    std::optional<Descriptor> folderHandle;
    bool folderSyncable = false;  // false for a folder that may not be read
    // Set when path names one of our own open files (/dev/stdout,
    // /dev/fd/3), which is then written through, never replaced.
    std::optional<FileHandle> openFile;
    bool exists = false;
    bool regular = false;
    // POSIX: a named pipe, a terminal or the null device, which WriteToPath
    // writes as it is.
    bool stream = false;
    // The names the file has (hard links), 1 for a missing one.
    std::uint64_t links = 1;
    // Windows: the file's DACL as a self-relative security descriptor, for
    // the new file that is to replace it; empty where the volume keeps
    // none (FAT).
    std::vector<unsigned char> security;
    // Windows: the file's owner, likewise, which a new file in its place
    // must have too; empty where the volume keeps none.
    std::vector<unsigned char> owner;
};

// Looks the target up: follows symbolic links, counts a regular file's
// names and reads its DACL and owner (Windows).  POSIX: the path is walked
// a part at a time from the folders actually reached (".." too); in a
// sticky folder that everyone may write (/tmp) a link, folders' included,
// is followed and a file or named pipe taken only if the user or the
// folder's owner owns it, as the kernel's protected_symlinks and
// protected_regular do; a device other than the null device or a terminal
// is refused, unopened, with words for what it is.  Windows: devices'
// names are refused.
Target FindTarget(FileSystem& fs, const std::string& path);

// Refuses an existing target that the user may not write.
void CheckWritable(FileSystem& fs, const Target& target);

// Refuses, before anything is written, a file larger than the process may
// write (POSIX: ulimit -f); writing it would end the process (SIGXFSZ) or
// fail half-way.  Windows has no such limit.
void CheckSizeLimit(FileSystem& fs, const Target& target, std::int64_t size);

// Random bytes for the new file's name, straight from the system:
// std::random_device costs more than the whole save on some machines.
void RandomBytes(unsigned char* bytes, std::size_t count);

// Who may open a new file: whoever the folder lets open any new file in it
// (POSIX: mode 0666 less the umask, and the folder's default ACL; Windows:
// the security the folder passes on), or nobody whom the target it is to
// replace keeps out (POSIX: its owner alone, mode 0600, until
// CarryAttributes gives it the target's permissions; Windows: the target's
// DACL).
enum class Access { AsAnyNewFile, NoWiderThanTheTarget };

// Creates a new file beside the target, exclusively, under a name of
// its own (".NAME.XXXXXX", given in name), to write; savefile.cpp, for
// the new file and for Windows' backup of the old one.
Descriptor CreateHidden(FileSystem& fs, const Target& target, std::string& name, Access access);

// Creates the new file name in the target's folder, exclusively, to write.
Descriptor CreateNew(FileSystem& fs, const Target& target, const std::string& name, Access access);

// Whether a file made beside the target must have its owner: the new file
// that is to replace it must, the copy of its old bytes only where the
// system lets the user give it away.
enum class Owner { Required, WhereItCanBeGiven };

// Gives the new file, made for its owner alone, what the old one had that
// others rely on: owner and group first, then the POSIX ACL (an ACL that
// the folder's default gave the new file is removed where the old file had
// none) and user.* attributes, and only then the permission bits, so that
// the new file is at no moment open to more than the old one.  False when
// the new file cannot carry the owner (where required: fchown fails with
// EPERM, or EINVAL for an owner outside a user namespace), the group, the
// ACL or the attributes; it then stays for its owner alone.  Windows: false
// where the new file's owner differs from the old one's and the owner is
// required, as the replacement carries the rest.
bool CarryAttributes(FileSystem& fs, const Target& target, const Descriptor& fresh, Owner owner);

// Puts the complete new file name in the target's place.
void Replace(FileSystem& fs, const Target& target, const std::string& name);

// Removes the new file name, unchecked: the save has failed already.
void RemoveQuietly(FileSystem& fs, const Target& target, const std::string& name);

// Renames a file beside the target from one name of its own to another,
// replacing what that names.
void Rename(FileSystem& fs, const Target& target, const std::string& from, const std::string& to);

// Removes the file name beside the target.
void Remove(FileSystem& fs, const Target& target, const std::string& name);

// Opens the file name beside the target to read it, if there is one, it is
// a regular file (POSIX: not a link) and the user or the target's owner
// owns it; anything else there is none of ours.
std::optional<Descriptor> OpenOwnFile(FileSystem& fs, const Target& target, const std::string& name);

// Makes the folder's entries durable (POSIX: fsync of the folder, where it
// may be read and the file system can).  Windows: nothing, as MoveFileExW
// and ReplaceFileW write through.
void SyncFolder(FileSystem& fs, const Target& target);

// Whether an error of creating or replacing the new file is the folder's
// refusal, after which the target itself may still be written in place.
bool RefusedByFolder(int nativeError);

// Whether an error of creating the new file says that its name is taken.
bool NameTaken(int nativeError);

// Opens the existing target to lock it for the save and to write it in
// place through it: to read and write, still a regular file and not a link
// (POSIX: relative to its folder), and sharing reading, writing and
// deletion (Windows), so that ReplaceFileW still replaces it.
Descriptor OpenToLock(FileSystem& fs, const Target& target);

// How a file is locked against the other loads and saves of ours: a load
// shares its lock with other loads, a save holds its lock alone.
enum class LockKind { Shared, Exclusive };

// Takes an advisory lock on an open file without waiting (POSIX: flock, whose
// lock belongs to the open file, not to the process, so that no other
// descriptor's close can drop it; Windows: LockFileEx on one byte far past
// any file's end, so that no read or write of the file meets it).  False
// when another holds a lock that excludes it.  True, with no lock, where
// the file system cannot lock (ENOLCK: NFS mounted with nolock, some FUSE
// file systems).
bool TryLock(FileSystem& fs, const Descriptor& file, LockKind kind);

// Whether an error of opening a file to lock it says that another program
// holds it open in a way that keeps this open out for now (Windows: a
// sharing violation, as loads and saves of ours cause each other), so that
// it is tried again while the lock is waited for.
bool HeldOpenByAnother(int nativeError);

// Whether the name a file was opened by still leads to that file; false
// when it leads to another (a save has renamed its new file over it) or to
// none.
bool StillNamed(FileSystem& fs, const Descriptor& file);

// Sets an open file's position back to its start.
void Rewind(FileSystem& fs, const Descriptor& file);

// Holds back, from its making to its end, what would end the program in
// the middle of a save: on POSIX systems SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, for which a handler of the whole process is set (SA_RESTART, so
// that no call fails with EINTR) that only notes the first of them: every
// thread may take a signal, not only the one that saves.  At the end the
// actions before are set again, and a signal noted meanwhile is raised
// again, so that the program now ends of it as it would have.  Windows: the
// console's Ctrl-C, Ctrl-Break and close events, through a handler that
// waits for the save's end before the system's own handling ends the
// program.  Within another (a save in a save) it does nothing: the outer
// one ends it.  Saves run on one thread at a time.
class DeferredEnd {
public:
    explicit DeferredEnd(FileSystem& fs);
    ~DeferredEnd();
    DeferredEnd(const DeferredEnd&) = delete;
    DeferredEnd& operator=(const DeferredEnd&) = delete;
};

// Sets aside the disk space of newSize bytes without changing the file, so
// that writing does not run out of space half-way; a file system that
// cannot is written all the same.  Windows only when the file grows, since
// an allocation below its end would cut it.
void Reserve(FileSystem& fs, const Descriptor& file, std::int64_t oldSize, std::int64_t newSize);

// Cuts or extends the file to length bytes.
void CutTo(FileSystem& fs, const Descriptor& file, std::int64_t length);

// Makes the file's bytes durable.
void Sync(FileSystem& fs, const Descriptor& file);

// Reads at most size bytes; 0 at the end of the file (or of a pipe).
std::size_t ReadSome(FileSystem& fs, FileHandle file, const std::string& path, void* buffer, std::size_t size);

// The size of an open file to be read to its end: a regular file's, 0 for
// the null device, or nothing for a pipe, whose size is known only at its
// end.  Anything else is refused with "Dateizugriff verweigert".
std::optional<std::int64_t> StreamSize(FileSystem& fs, FileHandle file, const std::string& name);

// Writes at most size bytes (at least one, or throws).
std::size_t WriteSome(FileSystem& fs, FileHandle fd, const std::string& path, const void* bytes, std::size_t size);

// Whether an open file takes bytes written to it: a regular file, a pipe, a
// terminal (console) or the null device, not a socket or another device.
bool TakesBytes(FileSystem& fs, FileHandle fd, const std::string& name);

// Closes a file; false, with the system's error, on failure.
bool CloseHandle(FileSystem& fs, FileHandle handle);

}  // namespace stopdata
