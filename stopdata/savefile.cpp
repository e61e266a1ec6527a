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
//   2. A copy that a write in place left beside it, see below
//      (".Linien.dat.alte-daten"), is looked for: one beside a whole
//      target is removed, a torn target refused with words on putting the
//      old bytes back.
//   3. A new file ".Linien.dat.x7Qa9Z" is made beside it, so that nobody
//      may open it at any moment whom the old file keeps out: for its owner
//      alone (Windows: with the old file's DACL).  It gets the old file's
//      owner and group, then its ACL (or none, where only the folder's
//      default gave it one) and only then its permission bits; then all the
//      bytes; it is synced and closed.  A new target is made as any new
//      file is, which is also what it ends with.
//   4. It is renamed over "Linien.dat" (Windows: ReplaceFileW), which takes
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
// a file whose owner, group or ACL the new file cannot carry: whether it
// can is the system's to say (fchown succeeds), not who saves, so that
// another user's file stays theirs.  Then the target's old bytes are read
// first, both old and new size are checked against the size limit, and the
// old bytes kept in a copy beside the target, made as the new file is, with
// the new bytes' length and checksum; it is durable under its own name
// before the target changes.  Space is set aside, the new bytes written,
// the file cut to their length only then and synced, all through the
// locked descriptor; if any of that fails, the old bytes and length are put
// back through it.  The copy is removed
// after, durably.  A loss of power in the middle leaves a torn target
// beside its copy, which the next save refuses; only where the folder takes
// no new file is there no copy, and that, like a put-back that fails as
// well, is what docs/reliability.md names.
//
// A target that names one of our own open files (/dev/stdout when standard
// output is a file) is written through that file, never replaced: the
// shell has opened it, perhaps to append.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "recordfile.h"
#include "systemfile.h"

namespace stopdata {

namespace {

// The largest file that is written over in place, as it is kept in memory
// meanwhile: far more than any record file or table of ours.
constexpr std::int64_t MaxKeptBytes = 64 << 20;

// NAME cut to 200 bytes, between two characters, so that a name made of it
// stays within the file system's limit and is still UTF-8 where the old
// one was.
std::string CutName(const std::string& name)
{
    std::size_t cut = std::min<std::size_t>(name.size(), 200);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// ".NAME.XXXXXX", hidden and never mistaken for the target.
std::string HiddenName(const std::string& name)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    RandomBytes(random, sizeof random);
    std::string hidden = ".";
    hidden += CutName(name);
    hidden += ".";
    for (const unsigned char r : random)
        hidden += Letters[r % (sizeof Letters - 1)];
    return hidden;
}

// The copy of the old bytes that a write in place keeps beside the target
// until the new ones are whole: ".NAME.alte-daten", which no hidden new
// file's name can be.  It holds the old bytes and then a line of its own:
// "haltestellen alte-daten" and, as 16 hex digits each, the old bytes'
// length and checksum, the new bytes' length and checksum, and the
// checksum of the target's whole name, which NAME may be cut from.
std::string CopyName(const std::string& name)
{
    std::string copy = ".";
    copy += CutName(name);
    return copy += ".alte-daten";
}

constexpr std::string_view CopyMark = "haltestellen alte-daten";
constexpr std::size_t CopyLineSize = CopyMark.size() + 5 * 17 + 1;

// FNV-1a, 64 bits: enough to tell a torn file from a whole one.
std::uint64_t Checksum(std::string_view bytes)
{
    std::uint64_t sum = 0xcbf29ce484222325;
    for (const unsigned char b : bytes)
        sum = (sum ^ b) * 0x100000001b3;
    return sum;
}

std::string CopyLine(const std::string& name, std::string_view old, std::string_view bytes)
{
    std::string line(CopyMark);
    for (const std::uint64_t field : {static_cast<std::uint64_t>(old.size()), Checksum(old),
                                      static_cast<std::uint64_t>(bytes.size()), Checksum(bytes), Checksum(name)}) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(field));
        line.append(" ").append(hex);
    }
    return line + "\n";
}

// What a copy's own line says: the new bytes' length and checksum, where
// the line is whole and the old bytes before it are too.
struct CopyRecord {
    std::uint64_t newSize;
    std::uint64_t newSum;
};

std::optional<CopyRecord> ReadCopyLine(std::string_view copy, const std::string& name)
{
    if (copy.size() < CopyLineSize)
        return std::nullopt;
    const std::string_view old = copy.substr(0, copy.size() - CopyLineSize);
    const std::string_view line = copy.substr(old.size());
    if (!line.starts_with(CopyMark) || !line.ends_with('\n'))
        return std::nullopt;
    std::uint64_t fields[5];
    const char* at = line.data() + CopyMark.size();
    for (std::uint64_t& field : fields) {
        if (*at++ != ' ')
            return std::nullopt;
        const auto [end, ec] = std::from_chars(at, at + 16, field, 16);
        if (ec != std::errc() || end != at + 16)
            return std::nullopt;
        at = end;
    }
    if (fields[0] != old.size() || fields[1] != Checksum(old) || fields[4] != Checksum(name))
        return std::nullopt;
    return CopyRecord{fields[2], fields[3]};
}

// A word for the shell: as it stands where it holds nothing the shell
// reads, in single quotes otherwise.
std::string ShellWord(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+,") ==
                             std::string::npos && word.front() != '-')
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What the user is told of a target that a write in place left torn, by
// the save and by pruefen alike.
std::string TornWords(const Target& target, std::size_t oldSize)
{
    const std::string copy = CopyName(target.name);
    const std::string size = std::to_string(oldSize);
    return "Datei nur zum Teil geschrieben; eine Kopie ihrer alten Daten liegt daneben: die ersten " + size +
           " Bytes von „" + copy + "“; zurücklegen mit „head -c " + size + " " + ShellWord(copy) + " > " +
           ShellWord(target.name) + "“ im Ordner der Datei, dann die Kopie löschen";
}

// Reads an open file whole from its start, up to max bytes; nothing when
// it is larger.
std::optional<std::string> ReadWhole(FileSystem& fs, const Descriptor& file, std::int64_t max)
{
    const std::int64_t size = RegularSize(fs, file);
    if (size > max)
        return std::nullopt;
    Rewind(fs, file);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ReadExactly(fs, file, bytes.data(), bytes.size());
    return bytes;
}

// A copy beside the target that counts: whether the target is torn (a
// whole copy, and the target neither its old bytes nor the new ones), and
// the old bytes' length.
struct FoundCopy {
    bool torn;
    std::size_t oldSize;
};

std::optional<FoundCopy> LookAtCopy(FileSystem& fs, const Target& target, const Descriptor& targetFile)
{
    std::optional<Descriptor> file = OpenOwnFile(fs, target, CopyName(target.name));
    if (!file)
        return std::nullopt;
    const std::optional<std::string> copy = ReadWhole(fs, *file, MaxKeptBytes + static_cast<std::int64_t>(CopyLineSize));
    file->Close();
    const std::optional<CopyRecord> record = copy ? ReadCopyLine(*copy, target.name) : std::nullopt;
    if (!record)  // cut before it was whole, so before the target was touched
        return FoundCopy{false, 0};
    const std::size_t oldSize = copy->size() - CopyLineSize;
    const std::optional<std::string> bytes = ReadWhole(fs, targetFile, MaxKeptBytes);
    const bool old = bytes && std::string_view(*bytes) == std::string_view(*copy).substr(0, oldSize);
    const bool fresh = bytes && bytes->size() == record->newSize && Checksum(*bytes) == record->newSum;
    return FoundCopy{!old && !fresh, oldSize};
}

// A copy left by a save that a loss of power cut: refuses the save of a
// torn target, and removes any other copy, durably, before anything else
// changes (it would make a later save take a whole target for a torn one).
void SettleCopy(FileSystem& fs, const Target& target, const Descriptor& targetFile)
{
    const std::optional<FoundCopy> found = LookAtCopy(fs, target, targetFile);
    if (!found)
        return;
    if (found->torn)
        throw EInOutError::Explained(EInOutError::Cause::AccessDenied,
                                     TornWords(target, found->oldSize) + "; nichts geschrieben");
    Remove(fs, target, CopyName(target.name));
    SyncFolder(fs, target);
}

// Keeps the old bytes in their copy beside the target, made as the new
// file of a replacing save is (the owner only where it can be given), and
// durable under its own name before the target changes.  False where the
// folder refuses it: the target is then written in place without one.
bool KeepCopy(FileSystem& fs, const Target& target, std::string_view old, std::string_view bytes)
{
    std::string name;
    std::optional<Descriptor> file;
    try {
        file.emplace(CreateHidden(fs, target, name, Access::NoWiderThanTheTarget));
    } catch (const EInOutError& e) {
        if (!RefusedByFolder(e.NativeCode()))
            throw;
        return false;
    }
    const std::string copy = CopyName(target.name);
    try {
        // One that cannot carry the group or the ACL stays its owner's alone.
        CarryAttributes(fs, target, *file, Owner::WhereItCanBeGiven);
        std::string content(old);
        content += CopyLine(target.name, old, bytes);
        WriteAll(fs, file->Get(), file->Path(), content);
        Sync(fs, *file);
        file->Close();
        try {
            Rename(fs, target, name, copy);
        } catch (const EInOutError& e) {
            // Someone else's file under the copy's name in a sticky folder.
            if (!RefusedByFolder(e.NativeCode()))
                throw;
            RemoveQuietly(fs, target, name);
            return false;
        }
    } catch (...) {
        file.reset();  // Windows removes no file that is open
        RemoveQuietly(fs, target, name);
        throw;
    }
    try {
        SyncFolder(fs, target);
    } catch (const EInOutError&) {
        RemoveQuietly(fs, target, copy);
        throw;
    }
    return true;
}

// Removes the copy once the target is whole again, new or old, and makes
// that durable; a failure of either is not reported, as a copy beside a
// whole target is removed by the next save without a word.
void DropCopy(FileSystem& fs, const Target& target)
{
    RemoveQuietly(fs, target, CopyName(target.name));
    try {
        SyncFolder(fs, target);
    } catch (const EInOutError&) {
    }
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
// came first, and the target may then hold part of the new bytes.  Gives
// whether the old bytes are back.
bool PutBack(FileSystem& fs, const Descriptor& file, std::string_view old)
{
    try {
        Overwrite(fs, file, old);
        return true;
    } catch (const EInOutError&) {
        return false;
    }
}

// Written and put back through the one locked file, whose lock no other
// open or close of the target can drop.  Its close after the sync is not
// checked: the bytes are on disk by then, and a failed close could not be
// put back through it.
void WriteInPlace(FileSystem& fs, const Target& target, const Descriptor& file, std::string_view bytes)
{
    const std::optional<std::string> old = ReadWhole(fs, file, MaxKeptBytes);
    if (!old)
        throw EInOutError(EInOutError::Cause::AccessDenied)
            .WithDetail("größer als " + std::to_string(MaxKeptBytes >> 20) +
                        " MB und damit zu groß, um an Ort und Stelle überschrieben zu werden");
    // The put-back may write the old bytes again, and the copy holds them
    // with its line.
    CheckSizeLimit(fs, target, static_cast<std::int64_t>(std::max(old->size() + CopyLineSize, bytes.size())));
    const bool copied = KeepCopy(fs, target, *old, bytes);
    bool writing = false;
    try {
        Reserve(fs, file, static_cast<std::int64_t>(old->size()), static_cast<std::int64_t>(bytes.size()));
        writing = true;
        Overwrite(fs, file, bytes);
    } catch (const EInOutError&) {
        // A target that could not be put back keeps its copy.
        if ((!writing || PutBack(fs, file, *old)) && copied)
            DropCopy(fs, target);
        throw;
    }
    if (copied)
        DropCopy(fs, target);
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
    // Nothing has changed so far; from here on a signal waits for the end.
    deferred.emplace(fs);
    if (locked)
        SettleCopy(fs, target, *locked);
    CheckSizeLimit(fs, target, static_cast<std::int64_t>(bytes.size()));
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
        inPlace = target.exists && !CarryAttributes(fs, target, *fresh, Owner::Required);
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

std::optional<std::string> TornFileNote(const std::string& path, FileSystem& fs)
{
    const Target target = FindTarget(fs, path);
    if (target.openFile || !target.regular)
        return std::nullopt;
    const Descriptor file = OpenToRead(fs, target.path);
    const std::optional<FoundCopy> found = LookAtCopy(fs, target, file);
    if (!found || !found->torn)
        return std::nullopt;
    return TornWords(target, found->oldSize);
}

Descriptor OpenToLoad(FileSystem& fs, const std::string& path)
{
    return *Locked(fs, LockKind::Shared, [&] { return std::optional<Descriptor>(OpenToRead(fs, path)); });
}

}  // namespace stopdata
