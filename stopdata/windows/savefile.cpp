// Saving a file on Windows, and the messages of its errors.
#include "checkedfile.h"
#include "recordfile.h"
#include "systemfile.h"

#include <bcrypt.h>  // after windows.h, which filesystem.h includes

namespace stopdata {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr int DiskQuotaExceeded = 1295;

}  // namespace

// A missing file only counts as "not found" when its folder exists;
// otherwise the path itself is wrong.
EInOutError SystemError(FileSystem& fs, int err, const std::string& path)
{
    using Cause = EInOutError::Cause;
    switch (err) {
    case ERROR_FILE_NOT_FOUND: {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const std::string folder = Split(path).folder;
        const bool folderExists = fs.GetFileAttributesExW(folder.empty() ? "." : folder, data) &&
                                  (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        return EInOutError(folderExists ? Cause::FileNotFound : Cause::InvalidFileName);
    }
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME: return EInOutError(Cause::InvalidFileName);
    case ERROR_TOO_MANY_OPEN_FILES: return EInOutError(Cause::TooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_READ_ONLY: return EInOutError(Cause::AccessDenied);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case DiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return EInOutError(Cause::DiskFull);
    case ERROR_HANDLE_EOF: return EInOutError(Cause::ReadBeyondEnd);
    default: return EInOutError::Other(err);
    }
}

namespace {

void FlushChecked(FileSystem& fs, const Descriptor& file)
{
    if (!fs.FlushFileBuffers(file.Get()))
        ThrowSystemError(fs, file.Path());
}

// A new file beside the target, created exclusively under a random name
// (".NAME.XXXXXX") so that it is never mistaken for the target or another
// file.  INVALID_HANDLE_VALUE, with the error, on failure.
HANDLE CreateTemporary(FileSystem& fs, const std::string& target, std::string& name)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const SplitPath split = Split(target);
    // Short enough that the name stays within the file system's limit.
    const std::string base = split.name.substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            ::SetLastError(ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        name = split.folder + "." + base + ".";
        for (const unsigned char r : random)
            name += Letters[r % (sizeof Letters - 1)];
        const HANDLE file = fs.CreateFileW(name, GENERIC_WRITE, 0, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Whether a save that the folder refused (creating the new file, or letting
// it replace the target) may write the target in place instead: the folder
// may not be written, or another program holds the target open without
// letting it be removed.
bool MayWriteInPlace(bool exists, DWORD err)
{
    return exists &&
           (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_UNABLE_TO_REMOVE_REPLACED);
}

// Replaces the target by the complete new file, which takes over the
// target's attributes and security.  The old file moves to a backup name
// of ours on the way: ReplaceFileW without one leaves no old file after
// ERROR_UNABLE_TO_MOVE_REPLACEMENT.  With it, every failure leaves both
// files under their own names, but for ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
// after which the old file is moved back.  NO_ERROR, or the error.
DWORD Replace(FileSystem& fs, const std::string& target, const std::string& replacement)
{
    std::string backup;
    const HANDLE file = CreateTemporary(fs, target, backup);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    if (!fs.CloseHandle(file)) {
        const DWORD err = ::GetLastError();
        fs.DeleteFileW(backup);
        return err;
    }
    if (fs.ReplaceFileW(target, replacement, backup)) {
        // The save is done; an old file that cannot be removed stays beside it.
        fs.DeleteFileW(backup);
        return NO_ERROR;
    }
    const DWORD err = ::GetLastError();
    // If the old file cannot be moved back, it stays under the backup name.
    if (err != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || fs.MoveFileExW(backup, target, MOVEFILE_WRITE_THROUGH))
        fs.DeleteFileW(backup);
    return err;
}

// Sets aside the disk space of size bytes, so that the write does not run
// out of space half-way.  A file system that cannot do so is written all
// the same.
void Reserve(FileSystem& fs, const Descriptor& file, std::size_t size)
{
    if (!fs.SetAllocationSize(file.Get(), static_cast<std::int64_t>(size))) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION &&
            err != ERROR_CALL_NOT_IMPLEMENTED)
            ThrowSystemError(fs, file.Path());
    }
}

// The largest file that is written over in place, as it is kept in memory
// meanwhile: far more than any record file or table of ours.
constexpr std::int64_t MaxKeptBytes = 64 << 20;

// While the target is written in place, others may read it but not write.
Descriptor OpenToWrite(FileSystem& fs, const std::string& target)
{
    return OpenChecked(fs, target, GENERIC_WRITE, FILE_SHARE_READ);
}

// Writes bytes over a file just opened for writing, sets its end only
// then, flushes it and closes it.
void Overwrite(FileSystem& fs, Descriptor& file, std::string_view bytes)
{
    WriteAll(fs, file.Get(), file.Path(), bytes);
    if (!fs.SetEndOfFile(file.Get(), static_cast<std::int64_t>(bytes.size())))
        ThrowSystemError(fs, file.Path());
    FlushChecked(fs, file);
    file.Close();
}

// Puts the old bytes of the target back after a failed write in place.
// Its own failure is not reported: the user is told of the failure that
// came first, and the target may then hold part of the new bytes.
void PutBack(FileSystem& fs, const std::string& target, std::string_view old)
{
    try {
        Descriptor file = OpenToWrite(fs, target);
        Overwrite(fs, file, old);
    } catch (const EInOutError&) {
    }
}

// Writes over the target itself.  Its old bytes are read first, so that
// they can be put back if the write, setting the end, the flush or the
// close fails; the end is set only after all bytes are written, and space
// is set aside before the first one.
void WriteInPlace(FileSystem& fs, const std::string& target, std::string_view bytes)
{
    std::string old;
    {
        Descriptor file = OpenToRead(fs, target);
        const std::int64_t size = RegularSize(fs, file);
        if (size > MaxKeptBytes)
            throw EInOutError(EInOutError::Cause::AccessDenied);
        old.resize(static_cast<std::size_t>(size));
        ReadExactly(fs, file, old.data(), old.size());
        file.Close();
    }
    bool writing = false;
    try {
        Descriptor file = OpenToWrite(fs, target);
        // An allocation below the file's end would cut the file.
        if (bytes.size() > old.size())
            Reserve(fs, file, bytes.size());
        writing = true;
        Overwrite(fs, file, bytes);
    } catch (const EInOutError&) {
        // The file is closed by now, as the put-back opens it again.
        if (writing)
            PutBack(fs, target, old);
        throw;
    }
}

}  // namespace

void SaveFile(const std::string& path, std::string_view bytes, FileSystem& fs)
{
    const std::string& target = path;
    RefuseDevice(target);
    WIN32_FILE_ATTRIBUTE_DATA old{};
    const bool exists = fs.GetFileAttributesExW(target, old);
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        ThrowSystemError(fs, target);
    if (exists && (old.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        throw EInOutError(EInOutError::Cause::AccessDenied);

    std::string temporaryName;
    const HANDLE handle = CreateTemporary(fs, target, temporaryName);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (!MayWriteInPlace(exists, err))
            throw SystemError(fs, static_cast<int>(err), temporaryName);
        WriteInPlace(fs, target, bytes);
        return;
    }

    DWORD replaceError = NO_ERROR;
    try {
        Descriptor temporary(fs, handle, temporaryName);
        WriteAll(fs, temporary.Get(), temporaryName, bytes);
        FlushChecked(fs, temporary);
        temporary.Close();
        if (!exists) {
            // Without MOVEFILE_REPLACE_EXISTING: a file made meanwhile under
            // the name stays.
            if (!fs.MoveFileExW(temporaryName, target, MOVEFILE_WRITE_THROUGH))
                ThrowSystemError(fs, target);
            return;
        }
        replaceError = Replace(fs, target, temporaryName);
        if (replaceError != NO_ERROR && !MayWriteInPlace(exists, replaceError))
            throw SystemError(fs, static_cast<int>(replaceError), target);
    } catch (...) {
        fs.DeleteFileW(temporaryName);
        throw;
    }
    if (replaceError != NO_ERROR) {
        fs.DeleteFileW(temporaryName);
        WriteInPlace(fs, target, bytes);
    }
}

}  // namespace stopdata
