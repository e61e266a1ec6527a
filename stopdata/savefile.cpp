// Saving a file: what is written when, and what a failure leads to, on
// every system.  The steps are each system's own (systemfile.h).
//
// The promise is that a reported failure leaves every file as it was.  A
// save over "Linien.dat" in "/home/anna" goes like this:
//
//   1. "/home/anna" is held open, and "Linien.dat" looked at: a link is
//      followed to the file it names, a folder or device is refused, and a
//      file that may not be written or is larger than the process may write
//      is refused before anything changes.  The existing file is opened
//      and locked against other saves and loads of ours until the end; a
//      lock that another holds is waited for up to about two seconds, and
//      a name that by then leads to another file (another save renamed its
//      new file over it) is looked at again.  From here on a signal that
//      would end the program waits for the save's end (DeferredEnd).
//   2. A new file ".Linien.dat.x7Qa9Z" is made beside it, so that nobody
//      may open it at any moment whom the old file keeps out: for its owner
//      alone (Windows: with the old file's DACL).  It gets the old file's
//      owner and group, then its ACL (or none, where only the folder's
//      default gave it one) and only then its permission bits; then all the
//      bytes; it is synced and closed.  A new target is made as any new
//      file is, which is also what it ends with.
//   3. It is renamed over "Linien.dat" (Windows: ReplaceFileW), which takes
//      the place of the old file at once or not at all, and the folder is
//      synced so that the rename survives a loss of power.
//
// Any failure up to the rename removes the new file and leaves the old one.
// Once renamed, only the folder's sync can fail: that is reported, as the
// new file may not be on disk yet.
//
// Some targets are written in place instead, as a new file in their place
// would part them from what they share with others: a file with more than
// one name (a hard link), which a new file would replace under one name
// only; a file the folder does not let be replaced although it may be
// written (a sticky folder such as /tmp and someone else's file; Windows:
// another program holds the file open); a file bind-mounted on its own; and
// a file whose group or ACL the new file cannot carry.  Then the target's
// old bytes are read first, both old and new size are checked against the
// size limit, space is set aside, the new bytes written, the file cut to
// their length only then and synced, all through the locked descriptor;
// if any of that fails, the old bytes and length are put back through it.
// That path cannot survive a loss of power in the middle, nor a put-back
// that fails as well: docs/reliability.md names both.
//
// A target that names one of our own open files (/dev/stdout when standard
// output is a file) is written through that file, never replaced: the
// shell has opened it, perhaps to append.
#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "recordfile.h"
#include "systemfile.h"

namespace stopdata {

namespace {

// The largest file that is written over in place, as it is kept in memory
// meanwhile: far more than any record file or table of ours.
constexpr std::int64_t MaxKeptBytes = 64 << 20;

// ".NAME.XXXXXX", hidden and never mistaken for the target.  NAME is cut
// to 200 bytes, between two characters, so that the name stays within the
// file system's limit and is still UTF-8 where the old one was.
std::string HiddenName(const std::string& name)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t cut = std::min<std::size_t>(name.size(), 200);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    unsigned char random[6];
    RandomBytes(random, sizeof random);
    std::string hidden = ".";
    hidden.append(name, 0, cut).append(".");
    for (const unsigned char r : random)
        hidden += Letters[r % (sizeof Letters - 1)];
    return hidden;
}

// Writes bytes over the file from its start, cuts it to their length only
// then, and syncs it.
void Overwrite(FileSystem& fs, const Descriptor& file, std::string_view bytes)
{
    Rewind(fs, file);
    WriteAll(fs, file.Get(), file.Path(), bytes);
    CutTo(fs, file, static_cast<std::int64_t>(bytes.size()));
    Sync(fs, file);
}

// Puts the old bytes of the target back after a failed write in place.
// Its own failure is not reported: the user is told of the failure that
// came first, and the target may then hold part of the new bytes.
void PutBack(FileSystem& fs, const Descriptor& file, std::string_view old)
{
    try {
        Overwrite(fs, file, old);
    } catch (const EInOutError&) {
    }
}

// Written and put back through the one locked file, whose lock no other
// open or close of the target can drop.  Its close after the sync is not
// checked: the bytes are on disk by then, and a failed close could not be
// put back through it.
void WriteInPlace(FileSystem& fs, const Target& target, const Descriptor& file, std::string_view bytes)
{
    const std::int64_t size = RegularSize(fs, file);
    if (size > MaxKeptBytes)
        throw EInOutError(EInOutError::Cause::AccessDenied)
            .WithDetail("größer als " + std::to_string(MaxKeptBytes >> 20) +
                        " MB und damit zu groß, um an Ort und Stelle überschrieben zu werden");
    std::string old(static_cast<std::size_t>(size), '\0');
    ReadExactly(fs, file, old.data(), old.size());
    // The put-back may write the old bytes again.
    CheckSizeLimit(fs, target, static_cast<std::int64_t>(std::max(old.size(), bytes.size())));
    bool writing = false;
    try {
        Reserve(fs, file, static_cast<std::int64_t>(old.size()), static_cast<std::int64_t>(bytes.size()));
        writing = true;
        Overwrite(fs, file, bytes);
    } catch (const EInOutError&) {
        if (writing)
            PutBack(fs, file, old);
        throw;
    }
}

// How long a load or save waits for another one's lock.
constexpr auto LockWait = std::chrono::seconds(2);

// Locks what open gives (nothing: nothing to lock), and checks that its name
// still leads to it.  While another holds a lock that excludes this one, or
// keeps the file open so that open fails for now, it is tried again until
// LockWait has passed, then refused; a name that leads to another file by
// the time it is locked is looked at again at once, within the same wait.
template <typename Open>
std::optional<Descriptor> Locked(FileSystem& fs, LockKind kind, Open open)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + LockWait;
    for (;;) {
        bool locked = false;
        try {
            std::optional<Descriptor> file = open();
            if (!file)
                return file;
            locked = TryLock(fs, *file, kind);
            if (locked && StillNamed(fs, *file))
                return file;
        } catch (const EInOutError& e) {
            if (!HeldOpenByAnother(e.NativeCode()))
                throw;
        }
        if (Clock::now() >= until)
            throw EInOutError(EInOutError::Cause::Busy, "lock")
                .WithDetail("zwei Sekunden lang auf das Ende gewartet; bitte später noch einmal versuchen");
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

Descriptor CreateHidden(FileSystem& fs, const Target& target, std::string& name, Access access)
{
    for (int attempt = 1;; ++attempt) {
        name = HiddenName(target.name);
        try {
            return CreateNew(fs, target, name, access);
        } catch (const EInOutError& e) {
            if (!NameTaken(e.NativeCode()) || attempt == 100)
                throw;
        }
    }
}

void SaveFile(const std::string& path, std::string_view bytes, FileSystem& fs)
{
    // Ended last, once the lock is given up too.
    std::optional<DeferredEnd> deferred;
    std::optional<Target> found;
    // The existing target, locked from when it is looked at until it is
    // replaced or written in place.
    const std::optional<Descriptor> locked = Locked(fs, LockKind::Exclusive, [&]() -> std::optional<Descriptor> {
        found.emplace(FindTarget(fs, path));
        if (found->openFile || !found->exists)
            return std::nullopt;
        if (!found->regular)
            throw EInOutError(EInOutError::Cause::AccessDenied);
        CheckWritable(fs, *found);
        return OpenToLock(fs, *found);
    });
    const Target& target = *found;
    if (target.openFile) {
        WriteToOpen(fs, *target.openFile, path, bytes);
        return;
    }
    CheckSizeLimit(fs, target, static_cast<std::int64_t>(bytes.size()));
    // Nothing has changed so far; from here on a signal waits for the end.
    deferred.emplace(fs);
    // A new file would take the place of one of its names only, and the
    // others would keep the old bytes.
    if (target.exists && target.links > 1) {
        WriteInPlace(fs, target, *locked, bytes);
        return;
    }

    // The folder's refusal of the new file, or of its taking the target's
    // place, leads to writing in place; any other failure is reported.
    const auto refused = [&](const EInOutError& e) { return target.exists && RefusedByFolder(e.NativeCode()); };
    std::string name;
    std::optional<Descriptor> fresh;
    try {
        const Access access = target.exists ? Access::NoWiderThanTheTarget : Access::AsAnyNewFile;
        fresh.emplace(CreateHidden(fs, target, name, access));
    } catch (const EInOutError& e) {
        if (!refused(e))
            throw;
        WriteInPlace(fs, target, *locked, bytes);
        return;
    }
    bool inPlace = false;
    try {
        inPlace = target.exists && !CarryAttributes(fs, target, *fresh);
        if (!inPlace) {
            WriteAll(fs, fresh->Get(), fresh->Path(), bytes);
            Sync(fs, *fresh);
            fresh->Close();
            try {
                Replace(fs, target, name);
            } catch (const EInOutError& e) {
                if (!refused(e))
                    throw;
                inPlace = true;
            }
        }
    } catch (...) {
        fresh.reset();  // Windows removes no file that is open
        RemoveQuietly(fs, target, name);
        throw;
    }
    if (inPlace) {
        fresh.reset();
        RemoveQuietly(fs, target, name);
        // The removal is made durable first, so that nothing can fail after
        // the write in place.
        SyncFolder(fs, target);
        WriteInPlace(fs, target, *locked, bytes);
        return;
    }
    SyncFolder(fs, target);
}

Descriptor OpenToLoad(FileSystem& fs, const std::string& path)
{
    return *Locked(fs, LockKind::Shared, [&] { return std::optional<Descriptor>(OpenToRead(fs, path)); });
}

}  // namespace stopdata
