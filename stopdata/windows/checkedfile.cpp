#include "checkedfile.h"

#include <algorithm>
#include <cctype>
#include <winternl.h>
#include <winioctl.h>

#include "recordfile.h"
#include "systemfile.h"

namespace stopdata {

namespace {

// Reads and writes go in parts the calls' DWORD sizes can hold.
constexpr std::size_t MaxPart = 1u << 30;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

}  // namespace

EInOutError LastSystemError(FileSystem& fs, const std::string& path)
{
    const DWORD err = ::GetLastError();
    return SystemError(fs, static_cast<int>(err), path);
}

[[noreturn]] void ThrowSystemError(FileSystem& fs, const std::string& path) { throw LastSystemError(fs, path); }

SplitPath Split(const std::string& path)
{
    std::size_t name = path.find_last_of("\\/");
    if (name != std::string::npos)
        ++name;
    else  // "C:name" stands in the drive's current folder
        name = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    return {path.substr(0, name), path.substr(name)};
}

namespace {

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

}  // namespace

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

namespace {

// The type of an open file.  A failure gives FILE_TYPE_UNKNOWN too, told
// apart by its error.
DWORD TypeOf(FileSystem& fs, HANDLE file, const std::string& path)
{
    ::SetLastError(NO_ERROR);
    const DWORD type = fs.GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        ThrowSystemError(fs, path);
    return type;
}

}  // namespace

Descriptor::~Descriptor()
{
    if (open_)
        fs_.CloseHandle(handle_);
}

void Descriptor::Close()
{
    open_ = false;
    if (!fs_.CloseHandle(handle_))
        ThrowSystemError(fs_, path_);
}

Descriptor OpenChecked(FileSystem& fs, const std::string& path, DWORD access, DWORD share)
{
    const HANDLE handle = fs.CreateFileW(path, access, share, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowSystemError(fs, path);
    DWORD type = FILE_TYPE_UNKNOWN;
    try {
        type = TypeOf(fs, handle, path);
    } catch (const EInOutError&) {
        fs.CloseHandle(handle);
        throw;
    }
    if (type != FILE_TYPE_DISK) {
        fs.CloseHandle(handle);
        throw EInOutError(EInOutError::Cause::AccessDenied);
    }
    return Descriptor(fs, handle, path);
}

// Another program may read the file meanwhile, or replace it, but not
// write to it: a file that is being written is refused as locked.
Descriptor OpenToRead(FileSystem& fs, const std::string& path)
{
    RefuseDevice(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!fs.GetFileAttributesExW(path, data))
        ThrowSystemError(fs, path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw EInOutError(EInOutError::Cause::AccessDenied);
    return OpenChecked(fs, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

std::int64_t RegularSize(FileSystem& fs, const Descriptor& file)
{
    std::int64_t size = 0;
    if (!fs.GetFileSizeEx(file.Get(), size))
        ThrowSystemError(fs, file.Path());
    return size;
}

void ReadExactly(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size)
{
    for (auto* at = static_cast<char*>(buffer); size > 0;) {
        DWORD n = 0;
        if (!fs.ReadFile(file.Get(), at, static_cast<DWORD>(std::min(size, MaxPart)), n))
            ThrowSystemError(fs, file.Path());
        if (n == 0)
            throw EInOutError(EInOutError::Cause::ReadBeyondEnd);
        at += n;
        size -= n;
    }
}

void WriteAll(FileSystem& fs, FileHandle fd, const std::string& path, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!fs.WriteFile(fd, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MaxPart)), n))
            ThrowSystemError(fs, path);
        if (n == 0)
            throw EInOutError(EInOutError::Cause::DiskFull);
        bytes.remove_prefix(n);
    }
}

// Pipes ("\\.\pipe\...") and other devices are refused by their names, so
// that only files and folders are left.  NUL keeps nothing: nothing to
// write.
void WriteToPath(FileSystem& fs, const std::string& path, std::string_view bytes)
{
    if (NamesNullDevice(path))
        return;
    RefuseDevice(path);
    SaveFile(path, bytes, fs);
}

void WriteToOpen(FileSystem& fs, FileHandle fd, const std::string& name, std::string_view bytes)
{
    const DWORD type = TypeOf(fs, fd, name);
    // A console or NUL, but no other character device.
    const bool takesBytes = type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE ||
                            (type == FILE_TYPE_CHAR && (fs.GetConsoleMode(fd) || IsNullDevice(fd)));
    if (!takesBytes)
        throw EInOutError(EInOutError::Cause::AccessDenied);
    WriteAll(fs, fd, name, bytes);
}

FileHandle StandardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// A file is known by its volume and its index on that volume.
bool NamesOpenFile(FileSystem& fs, const std::string& path, FileHandle file)
{
    try {
        RefuseDevice(path);
    } catch (const EInOutError&) {
        return false;
    }
    const HANDLE named = fs.CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    const bool same = ::GetFileInformationByHandle(named, &a) && ::GetFileInformationByHandle(file, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    fs.CloseHandle(named);
    return same;
}

FileHandle StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool IsTerminal(FileSystem& fs, FileHandle file)
{
    return fs.GetFileType(file) == FILE_TYPE_CHAR && fs.GetConsoleMode(file);
}

Descriptor OpenStreamToRead(FileSystem& fs, const std::string& path) { return OpenToRead(fs, path); }

// Read with ReadFile, as bytes: CR LF stays CR LF, and Ctrl-Z ends nothing.
std::optional<std::string> ReadAtMost(FileSystem& fs, FileHandle file, const std::string& name, std::size_t max)
{
    const DWORD type = TypeOf(fs, file, name);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)
        throw EInOutError(EInOutError::Cause::AccessDenied);
    char part[1 << 16];
    std::string bytes;
    if (type == FILE_TYPE_DISK) {
        std::int64_t size = 0;
        if (!fs.GetFileSizeEx(file, size))
            ThrowSystemError(fs, name);
        if (static_cast<std::uint64_t>(size) > max)
            return std::nullopt;
        bytes.reserve(static_cast<std::size_t>(size));
    } else {
        bytes.reserve(sizeof part);  // then doubled: at most max rounded up to a power of two
    }
    for (;;) {
        DWORD n = 0;
        if (!fs.ReadFile(file, part, static_cast<DWORD>(std::min(sizeof part, max + 1 - bytes.size())), n)) {
            // The end of a pipe whose writer has closed it.
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                return bytes;
            ThrowSystemError(fs, name);
        }
        if (n == 0)
            return bytes;
        bytes.append(part, n);
        if (bytes.size() > max)
            return std::nullopt;
    }
}

}  // namespace stopdata
