// The steps of reading and saving on Windows (systemfile.h), and the
// messages of their errors.
#include "systemfile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>
#include <winternl.h>
#include <winioctl.h>

#include "filesystem.h"
#include "recordfile.h"

#include <bcrypt.h>  // after windows.h, which filesystem.h includes

namespace stopdata {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr int DiskQuotaExceeded = 1295;

// Reads and writes go in parts the calls' DWORD sizes can hold.
constexpr std::size_t MaxPart = 1u << 30;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path's last name, and what comes before it: its folder with the
// separator ("C:\Daten\", "C:\", "C:"), or nothing.
struct SplitPath {
    std::string folder;
    std::string name;
};

SplitPath Split(const std::string& path)
{
    std::size_t name = path.find_last_of("\\/");
    if (name != std::string::npos)
        ++name;
    else  // "C:name" stands in the drive's current folder
        name = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    return {path.substr(0, name), path.substr(name)};
}

// Whether name, a path's last part, is one of the names that Windows takes
// for a device wherever it stands: the part before the first dot (or
// colon, "COM1:"), without trailing spaces, compared without case.
bool IsDeviceName(std::string name)
{
    name = name.substr(0, name.find_first_of(".:"));
    name.erase(name.find_last_not_of(' ') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (name == device)
            return true;
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '0' &&
           name[3] <= '9';
}

// Refuses, before anything is opened, a path that names a device instead
// of a file: opening one may act on it (a serial port, a printer), and
// NUL, CON, COM1 or LPT1 name a device in any folder and with any
// extension ("nul.txt"); "\\.\" names devices and pipes directly.
void RefuseDevice(const std::string& path)
{
    // "\\?\" is followed by a drive or a network share, anything else by a
    // device's name.
    const bool deviceSpace = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                             (path[2] == '.' || path[2] == '?') && IsSeparator(path[3]);
    const bool longFilePath = deviceSpace && path[2] == '?' &&
                              ((path.size() >= 6 && path[5] == ':') || path.compare(4, 4, "UNC\\") == 0);
    if ((deviceSpace && !longFilePath) || IsDeviceName(Split(path).name))
        throw EInOutError(EInOutError::Cause::AccessDenied);
}

// Whether path names NUL, the null device, in any folder or as "\\.\NUL";
// "\\?\" passes a name to the file system as it stands, where NUL is a
// file's name.
bool NamesNullDevice(const std::string& path)
{
    std::string name = Split(path).name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool asItStands = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == '?' &&
                            IsSeparator(path[3]);
    return name == "NUL" && !asItStands;
}

// Whether an open file is the null device, by the type of device the
// system gives it (FILE_DEVICE_NULL), whatever name it was opened by.
bool IsNullDevice(HANDLE file)
{
    IO_STATUS_BLOCK status{};
    FILE_FS_DEVICE_INFORMATION device{};
    return ::NtQueryVolumeInformationFile(file, &status, &device, sizeof device, FileFsDeviceInformation) >= 0 &&
           device.DeviceType == FILE_DEVICE_NULL;
}

// The type of an open file.  A failure gives FILE_TYPE_UNKNOWN too, told
// apart by its error.
DWORD TypeOf(FileSystem& fs, HANDLE file, const std::string& path)
{
    ::SetLastError(NO_ERROR);
    const DWORD type = fs.GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        ThrowSystemError(fs, path, "GetFileType");
    return type;
}

// Opens an existing path with CreateFileW and makes sure it is a file on a
// disk: anything else is refused with "Dateizugriff verweigert".
Descriptor OpenChecked(FileSystem& fs, const std::string& path, DWORD access, DWORD share)
{
    const HANDLE handle = fs.CreateFileW(path, access, share, OPEN_EXISTING, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowSystemError(fs, path, "CreateFileW");
    Descriptor file(fs, handle, path);
    if (TypeOf(fs, handle, path) != FILE_TYPE_DISK)
        throw EInOutError(EInOutError::Cause::AccessDenied, "GetFileType");
    return file;
}

// The old file moves to a backup name of ours on its way out: ReplaceFileW
// without one leaves no old file after ERROR_UNABLE_TO_MOVE_REPLACEMENT.
// With it, every failure leaves both files under their own names, but for
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, after which the old file is moved
// back.  Gives the error, or NO_ERROR.
DWORD ReplaceWithBackup(FileSystem& fs, const Target& target, const std::string& replacement)
{
    std::string name;
    std::optional<Descriptor> file;
    try {
        file.emplace(CreateHidden(fs, target, name, Access::AsAnyNewFile));
    } catch (const EInOutError& e) {
        return static_cast<DWORD>(e.NativeCode());
    }
    const std::string backup = target.folder + name;
    try {
        file->Close();
    } catch (const EInOutError& e) {
        fs.DeleteFileW(backup);
        return static_cast<DWORD>(e.NativeCode());
    }
    if (fs.ReplaceFileW(target.path, replacement, backup)) {
        // The save is done; an old file that cannot be removed stays beside it.
        fs.DeleteFileW(backup);
        return NO_ERROR;
    }
    const DWORD err = ::GetLastError();
    // If the old file cannot be moved back, it stays under the backup name.
    if (err != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || fs.MoveFileExW(backup, target.path, MOVEFILE_WRITE_THROUGH))
        fs.DeleteFileW(backup);
    return err;
}

// Reads a file's security of the kind asked for; none (empty) on a volume
// that keeps none (FAT).
void ReadSecurity(FileSystem& fs, const std::string& path, SECURITY_INFORMATION information,
                  std::vector<unsigned char>& security)
{
    if (!fs.GetFileSecurityW(path, information, security)) {
        if (::GetLastError() != ERROR_NOT_SUPPORTED && ::GetLastError() != ERROR_INVALID_FUNCTION)
            ThrowSystemError(fs, path, "GetFileSecurityW");
        security.clear();
    }
}

// Whether a security descriptor read with its owner names sid as the owner.
bool OwnedBy(const std::vector<unsigned char>& security, PSID sid)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return !security.empty() &&
           ::GetSecurityDescriptorOwner(const_cast<unsigned char*>(security.data()), &owner, &defaulted) && owner &&
           sid && ::EqualSid(owner, sid);
}

PSID OwnerOf(const std::vector<unsigned char>& security)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return !security.empty() &&
                   ::GetSecurityDescriptorOwner(const_cast<unsigned char*>(security.data()), &owner, &defaulted)
               ? owner
               : nullptr;
}

}  // namespace

EInOutError LastSystemError(FileSystem& fs, const std::string& path, const char* call)
{
    const DWORD err = ::GetLastError();
    return SystemError(fs, static_cast<int>(err), path, call);
}

EInOutError SystemError(FileSystem& fs, int err, const std::string& path, const char* call)
{
    using Cause = EInOutError::Cause;
    switch (err) {
    case ERROR_FILE_NOT_FOUND: {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const std::string folder = Split(path).folder;
        const bool folderExists = fs.GetFileAttributesExW(folder.empty() ? "." : folder, data) &&
                                  (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        return EInOutError(folderExists ? Cause::FileNotFound : Cause::InvalidFileName, call, err);
    }
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME: return EInOutError(Cause::InvalidFileName, call, err);
    case ERROR_TOO_MANY_OPEN_FILES: return EInOutError(Cause::TooManyOpenFiles, call, err);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_READ_ONLY: return EInOutError(Cause::AccessDenied, call, err);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case DiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return EInOutError(Cause::DiskFull, call, err);
    case ERROR_HANDLE_EOF: return EInOutError(Cause::ReadBeyondEnd, call, err);
    case ERROR_INVALID_HANDLE: return EInOutError(Cause::NotOpen, call, err);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EInOutError(Cause::PipeClosed, call, err);
    default: return EInOutError::Other(err, call);
    }
}

// Another program may read the file meanwhile, or replace it, but not
// write to it: a file that is being written is refused as locked.
Descriptor OpenToRead(FileSystem& fs, const std::string& path)
{
    RefuseDevice(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!fs.GetFileAttributesExW(path, data))
        ThrowSystemError(fs, path, "GetFileAttributesExW");
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw EInOutError(EInOutError::Cause::AccessDenied, "GetFileAttributesExW");
    return OpenChecked(fs, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

std::int64_t RegularSize(FileSystem& fs, const Descriptor& file)
{
    std::int64_t size = 0;
    if (!fs.GetFileSizeEx(file.Get(), size))
        ThrowSystemError(fs, file.Path(), "GetFileSizeEx");
    return size;
}

// NUL keeps nothing: nothing to write.  Other devices' names are refused by
// the save's FindTarget.
void WriteToPath(FileSystem& fs, const std::string& path, std::string_view bytes)
{
    if (NamesNullDevice(path))
        return;
    SaveFile(path, bytes, fs);
}

FileHandle StandardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

FileHandle StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

FileHandle StandardError() { return ::GetStdHandle(STD_ERROR_HANDLE); }

bool IsTerminal(FileSystem& fs, FileHandle file)
{
    return fs.GetFileType(file) == FILE_TYPE_CHAR && fs.GetConsoleMode(file);
}

bool NamesTerminal(FileSystem&, const std::string&) { return false; }

bool NamesOwnTerminal(FileSystem&, const std::string&) { return false; }

Descriptor OpenStreamToRead(FileSystem& fs, const std::string& path) { return OpenToRead(fs, path); }

namespace {

// Opens path only to look at the file, or gives INVALID_HANDLE_VALUE; a
// device's name is not opened.
HANDLE OpenToLookAt(FileSystem& fs, const std::string& path)
{
    try {
        RefuseDevice(path);
    } catch (const EInOutError&) {
        return INVALID_HANDLE_VALUE;
    }
    return fs.CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, nullptr);
}

}  // namespace

// A file is known by its volume and its index on that volume.
bool NamesOpenFile(FileSystem& fs, const std::string& path, FileHandle file)
{
    const HANDLE named = OpenToLookAt(fs, path);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    const bool same = fs.GetFileInformationByHandle(named, a) && fs.GetFileInformationByHandle(file, b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    fs.CloseHandle(named);
    return same;
}

bool IsFolder(FileSystem& fs, const std::string& path)
{
    RefuseDevice(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!fs.GetFileAttributesExW(path, data))
        ThrowSystemError(fs, path, "GetFileAttributesExW");
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(FileSystem& fs, const std::string& a, const std::string& b)
{
    const HANDLE named = OpenToLookAt(fs, b);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = NamesOpenFile(fs, a, named);
    fs.CloseHandle(named);
    return same;
}

// Links are not followed by hand: the system's own calls follow them.
Target FindTarget(FileSystem& fs, const std::string& path)
{
    RefuseDevice(path);
    Target target;
    target.path = path;
    const SplitPath split = Split(path);
    target.folder = split.folder;
    target.name = split.name;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    target.exists = fs.GetFileAttributesExW(path, data);
    if (!target.exists && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        ThrowSystemError(fs, path, "GetFileAttributesExW");
    target.regular = target.exists && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (target.regular) {
        const HANDLE handle = OpenToLookAt(fs, path);
        if (handle == INVALID_HANDLE_VALUE)
            ThrowSystemError(fs, path, "CreateFileW");
        Descriptor file(fs, handle, path);
        BY_HANDLE_FILE_INFORMATION info {};
        if (!fs.GetFileInformationByHandle(handle, info))
            ThrowSystemError(fs, path, "GetFileInformationByHandle");
        file.Close();
        target.links = info.nNumberOfLinks;
        ReadSecurity(fs, path, DACL_SECURITY_INFORMATION, target.security);
        ReadSecurity(fs, path, OWNER_SECURITY_INFORMATION, target.owner);
    }
    return target;
}

// A file marked read-only, which ReplaceFileW would refuse too.
void CheckWritable(FileSystem& fs, const Target& target)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!fs.GetFileAttributesExW(target.path, data))
        ThrowSystemError(fs, target.path, "GetFileAttributesExW");
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        throw EInOutError(EInOutError::Cause::AccessDenied, "GetFileAttributesExW", ERROR_FILE_READ_ONLY);
}

void CheckSizeLimit(FileSystem&, const Target&, std::int64_t) {}

void RandomBytes(unsigned char* bytes, std::size_t count)
{
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw EInOutError::Other(ERROR_GEN_FAILURE, "BCryptGenRandom");
}

// A new file that is to replace the target is made with the target's DACL,
// not merged with what the folder passes on, so that nobody may open it
// whom the old file keeps out.  ReplaceFileW later gives it that DACL as
// the target has it, inherited entries marked as such.
Descriptor CreateNew(FileSystem& fs, const Target& target, const std::string& name, Access access)
{
    const std::string path = target.folder + name;
    std::vector<unsigned char> security;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (access == Access::NoWiderThanTheTarget && !target.security.empty()) {
        security = target.security;
        ::SetSecurityDescriptorControl(security.data(), SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes.lpSecurityDescriptor = security.data();
    }
    const HANDLE file = fs.CreateFileW(path, GENERIC_WRITE, 0, CREATE_NEW, &attributes);
    if (file == INVALID_HANDLE_VALUE)
        ThrowSystemError(fs, path, "CreateFileW");
    return Descriptor(fs, file, path);
}

// ReplaceFileW carries the old file's security and attributes, but the new
// file keeps the owner it was made with, the user's (an elevated
// administrator's: the Administrators group).
bool CarryAttributes(FileSystem& fs, const Target& target, const Descriptor& fresh, Owner owner)
{
    if (owner == Owner::WhereItCanBeGiven || target.owner.empty())
        return true;
    std::vector<unsigned char> made;
    ReadSecurity(fs, fresh.Path(), OWNER_SECURITY_INFORMATION, made);
    return made.empty() || OwnedBy(made, OwnerOf(target.owner));
}

// An existing target is replaced with ReplaceFileW, which keeps its
// attributes, security and creation time; a missing one is the new file
// renamed, without MOVEFILE_REPLACE_EXISTING: a file made meanwhile under
// the name stays.
void Replace(FileSystem& fs, const Target& target, const std::string& name)
{
    const std::string replacement = target.folder + name;
    if (!target.exists) {
        if (!fs.MoveFileExW(replacement, target.path, MOVEFILE_WRITE_THROUGH))
            ThrowSystemError(fs, target.path, "MoveFileExW");
        return;
    }
    if (const DWORD err = ReplaceWithBackup(fs, target, replacement); err != NO_ERROR)
        throw SystemError(fs, static_cast<int>(err), target.path, "ReplaceFileW");
}

void RemoveQuietly(FileSystem& fs, const Target& target, const std::string& name)
{
    fs.DeleteFileW(target.folder + name);
}

void Rename(FileSystem& fs, const Target& target, const std::string& from, const std::string& to)
{
    if (!fs.MoveFileExW(target.folder + from, target.folder + to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowSystemError(fs, target.folder + to, "MoveFileExW");
}

void Remove(FileSystem& fs, const Target& target, const std::string& name)
{
    if (!fs.DeleteFileW(target.folder + name))
        ThrowSystemError(fs, target.folder + name, "DeleteFileW");
}

// The user's own files are those that get the owner the process gives new
// files (TokenOwner).
std::optional<Descriptor> OpenOwnFile(FileSystem& fs, const Target& target, const std::string& name)
{
    const std::string path = target.folder + name;
    const HANDLE handle = fs.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        ThrowSystemError(fs, path, "CreateFileW");
    }
    Descriptor file(fs, handle, path);
    if (TypeOf(fs, handle, path) != FILE_TYPE_DISK)
        return std::nullopt;
    std::vector<unsigned char> security;
    ReadSecurity(fs, path, OWNER_SECURITY_INFORMATION, security);
    if (security.empty())  // a volume without owners
        return file;
    if (OwnedBy(security, OwnerOf(target.owner)))
        return file;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        ThrowSystemError(fs, path, "OpenProcessToken");
    DWORD size = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<unsigned char> owner(size);
    const bool known = size > 0 && ::GetTokenInformation(token, TokenOwner, owner.data(), size, &size);
    ::CloseHandle(token);
    if (!known)
        ThrowSystemError(fs, path, "GetTokenInformation");
    if (!OwnedBy(security, reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner))
        return std::nullopt;
    return file;
}

void SyncFolder(FileSystem&, const Target&) {}

// The folder may not be written, or another program holds the target open
// without letting it be removed.
bool RefusedByFolder(int nativeError)
{
    return nativeError == ERROR_ACCESS_DENIED || nativeError == ERROR_SHARING_VIOLATION ||
           nativeError == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

bool NameTaken(int nativeError) { return nativeError == ERROR_FILE_EXISTS; }

// Sharing writing too: a handle of ours that keeps others from writing
// would keep out the next save's or load's open while it waits for the lock.
Descriptor OpenToLock(FileSystem& fs, const Target& target)
{
    return OpenChecked(fs, target.path, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

namespace {

// The byte that is locked: far past the end of any file, so that no read or
// write of the file meets the lock, which Windows enforces on every handle.
constexpr std::int64_t LockedByte = 0x7FFFFFFFFFFFFFFE;

}  // namespace

bool TryLock(FileSystem& fs, const Descriptor& file, LockKind kind)
{
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (fs.LockFileEx(file.Get(), flags, LockedByte))
        return true;
    const DWORD err = ::GetLastError();
    if (err == ERROR_LOCK_VIOLATION)
        return false;
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION)  // a file system without locks
        return true;
    ThrowSystemError(fs, file.Path(), "LockFileEx");
}

bool HeldOpenByAnother(int nativeError) { return nativeError == ERROR_SHARING_VIOLATION; }

bool StillNamed(FileSystem& fs, const Descriptor& file)
{
    const HANDLE named = OpenToLookAt(fs, file.Path());
    if (named == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return false;
        ThrowSystemError(fs, file.Path(), "CreateFileW");
    }
    Descriptor look(fs, named, file.Path());
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    if (!fs.GetFileInformationByHandle(named, a) || !fs.GetFileInformationByHandle(file.Get(), b))
        ThrowSystemError(fs, file.Path(), "GetFileInformationByHandle");
    look.Close();
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

void Rewind(FileSystem& fs, const Descriptor& file)
{
    if (!fs.SetFilePointerEx(file.Get(), 0))
        ThrowSystemError(fs, file.Path(), "SetFilePointerEx");
}

namespace {

// While a save is under way: its file system, and an event set at its end.
// A console event waits for it on the system's own thread for such events.
FileSystem* deferring = nullptr;
int saving = 0;
HANDLE saveEnded = nullptr;
std::atomic<bool> eventCame = false;

BOOL WINAPI WaitForTheSave(DWORD)
{
    eventCame = true;
    ::WaitForSingleObject(saveEnded, INFINITE);
    return FALSE;  // the system's own handling ends the program
}

}  // namespace

// Not checked: a program without a console (the window) has no events to
// hold back.
DeferredEnd::DeferredEnd(FileSystem& fs)
{
    if (saving++ > 0)
        return;
    if (!saveEnded)
        saveEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ResetEvent(saveEnded);
    eventCame = false;
    deferring = &fs;
    fs.SetConsoleCtrlHandler(WaitForTheSave, TRUE);
}

// The program then ends as the system ends it after such an event, also
// when this thread would otherwise be first to end it in its own way.
DeferredEnd::~DeferredEnd()
{
    if (--saving > 0)
        return;
    deferring->SetConsoleCtrlHandler(WaitForTheSave, FALSE);
    ::SetEvent(saveEnded);
    if (eventCame)
        deferring->ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void Reserve(FileSystem& fs, const Descriptor& file, std::int64_t oldSize, std::int64_t newSize)
{
    if (newSize <= oldSize || fs.SetAllocationSize(file.Get(), newSize))
        return;
    const DWORD err = ::GetLastError();
    if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION &&
        err != ERROR_CALL_NOT_IMPLEMENTED)
        ThrowSystemError(fs, file.Path(), "SetFileInformationByHandle");
}

void CutTo(FileSystem& fs, const Descriptor& file, std::int64_t length)
{
    if (!fs.SetEndOfFile(file.Get(), length))
        ThrowSystemError(fs, file.Path(), "SetFileInformationByHandle");
}

void Sync(FileSystem& fs, const Descriptor& file)
{
    if (!fs.FlushFileBuffers(file.Get()))
        ThrowSystemError(fs, file.Path(), "FlushFileBuffers");
}

// Read with ReadFile, as bytes: CR LF stays CR LF, and Ctrl-Z ends nothing.
std::size_t ReadSome(FileSystem& fs, FileHandle file, const std::string& path, void* buffer, std::size_t size)
{
    DWORD n = 0;
    if (!fs.ReadFile(file, buffer, static_cast<DWORD>(std::min(size, MaxPart)), n)) {
        // The end of a pipe whose writer has closed it.
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        ThrowSystemError(fs, path, "ReadFile");
    }
    return n;
}

std::size_t ReadAt(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size, std::int64_t offset)
{
    DWORD n = 0;
    if (!fs.ReadFileAt(file.Get(), buffer, static_cast<DWORD>(std::min(size, MaxPart)), offset, n)) {
        // A read that starts at or beyond the end.
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        ThrowSystemError(fs, file.Path(), "ReadFile");
    }
    return n;
}

std::optional<std::int64_t> StreamSize(FileSystem& fs, FileHandle file, const std::string& name)
{
    const DWORD type = TypeOf(fs, file, name);
    if (type == FILE_TYPE_PIPE)
        return std::nullopt;
    if (type == FILE_TYPE_CHAR && IsNullDevice(file))
        return 0;
    if (type != FILE_TYPE_DISK)
        throw EInOutError(EInOutError::Cause::AccessDenied, "GetFileType");
    std::int64_t size = 0;
    if (!fs.GetFileSizeEx(file, size))
        ThrowSystemError(fs, name, "GetFileSizeEx");
    return size;
}

std::size_t WriteSome(FileSystem& fs, FileHandle fd, const std::string& path, const void* bytes, std::size_t size)
{
    DWORD n = 0;
    if (!fs.WriteFile(fd, bytes, static_cast<DWORD>(std::min(size, MaxPart)), n))
        ThrowSystemError(fs, path, "WriteFile");
    if (n == 0)
        throw EInOutError(EInOutError::Cause::DiskFull, "WriteFile");
    return n;
}

// A console or NUL, but no other character device.
bool TakesBytes(FileSystem& fs, FileHandle fd, const std::string& name)
{
    const DWORD type = TypeOf(fs, fd, name);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE ||
           (type == FILE_TYPE_CHAR && (fs.GetConsoleMode(fd) || IsNullDevice(fd)));
}

bool CloseHandle(FileSystem& fs, FileHandle handle) { return fs.CloseHandle(handle); }

}  // namespace stopdata
