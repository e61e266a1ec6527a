/*
 * Implements the FileSystem interface with direct Win32 calls. Every path-taking method first
 * converts its UTF-8 path with Utf16. If that conversion fails, the method returns failure without
 * calling the system, and GetLastError reports ERROR_INVALID_NAME. Sizes and offsets arrive as
 * std::int64_t and are split into the LARGE_INTEGER or OVERLAPPED form each call expects.
 * SystemFileSystem hands out one shared instance.
 */
#include "filesystem.h"

#include <optional>

namespace stopdata {

namespace {

// The UTF-16 path the system takes; nothing, with ERROR_INVALID_NAME, for
// bytes that are not UTF-8.
std::optional<std::wstring> Utf16(const std::string& path)
{
    // A zero length would make the size query return 0, which would read as an invalid name. The
    // empty path instead reaches the system call, which reports its own error.
    if (path.empty())
        return std::wstring();
    // The first call only measures the output. MB_ERR_INVALID_CHARS makes invalid UTF-8 fail
    // instead of being replaced with U+FFFD.
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (size <= 0) {
        ::SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    // The input length is explicit, so size counts no terminator; c_str supplies one.
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(),
                          size);
    return wide;
}

class WindowsFileSystem final : public FileSystem {
public:
    HANDLE CreateFileW(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       SECURITY_ATTRIBUTES* security) override
    {
        const std::optional<std::wstring> wide = Utf16(path);
        if (!wide)
            return INVALID_HANDLE_VALUE;
        return ::CreateFileW(wide->c_str(), access, share, security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    BOOL GetFileAttributesExW(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) override
    {
        const std::optional<std::wstring> wide = Utf16(path);
        // The && short-circuits, so a failed conversion returns FALSE with the error Utf16 set.
        return wide && ::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data);
    }
    BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) override
    {
        return ::GetFileInformationByHandle(file, &info);
    }
    BOOL GetFileSecurityW(const std::string& path, SECURITY_INFORMATION information,
                          std::vector<unsigned char>& descriptor) override
    {
        const std::optional<std::wstring> wide = Utf16(path);
        if (!wide)
            return FALSE;
        // Asked again with the size it needs, should it grow in between.
        for (;;) {
            DWORD needed = 0;
            // On the first pass the vector may be empty. The call then fails with
            // ERROR_INSUFFICIENT_BUFFER and reports the size needed.
            if (::GetFileSecurityW(wide->c_str(), information, descriptor.data(),
                                   static_cast<DWORD>(descriptor.size()), &needed))
                return TRUE;
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return FALSE;
            descriptor.resize(needed);
        }
    }
    DWORD GetFileType(HANDLE file) override { return ::GetFileType(file); }
    BOOL GetFileSizeEx(HANDLE file, std::int64_t& size) override
    {
        LARGE_INTEGER s{};
        if (!::GetFileSizeEx(file, &s))
            return FALSE;
        size = s.QuadPart;
        return TRUE;
    }
    BOOL GetConsoleMode(HANDLE file) override
    {
        DWORD mode = 0;
        // The mode itself is discarded; callers only use whether the call succeeds, which tells a
        // console from other character devices.
        return ::GetConsoleMode(file, &mode);
    }
    BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD& read) override
    {
        return ::ReadFile(file, buffer, size, &read, nullptr);
    }
    BOOL ReadFileAt(HANDLE file, void* buffer, DWORD size, std::int64_t offset, DWORD& read) override
    {
        OVERLAPPED at{};
        // The offset is split into low and high halves. For 0x100000010, Offset is 0x10 and
        // OffsetHigh is 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        return ::ReadFile(file, buffer, size, &read, &at);
    }
    BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD& written) override
    {
        return ::WriteFile(file, buffer, size, &written, nullptr);
    }
    BOOL FlushFileBuffers(HANDLE file) override { return ::FlushFileBuffers(file); }
    BOOL SetEndOfFile(HANDLE file, std::int64_t length) override
    {
        FILE_END_OF_FILE_INFO info{};
        info.EndOfFile.QuadPart = length;
        // Sets the end of file without moving the file pointer.
        return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &info, sizeof info);
    }
    BOOL SetAllocationSize(HANDLE file, std::int64_t size) override
    {
        FILE_ALLOCATION_INFO info{};
        info.AllocationSize.QuadPart = size;
        return ::SetFileInformationByHandle(file, FileAllocationInfo, &info, sizeof info);
    }
    BOOL ReplaceFileW(const std::string& replaced, const std::string& replacement, const std::string& backup) override
    {
        // All three paths are converted before the call, and any failed conversion makes the
        // method return FALSE.
        const std::optional<std::wstring> wideReplaced = Utf16(replaced), wideReplacement = Utf16(replacement),
                                          wideBackup = Utf16(backup);
        return wideReplaced && wideReplacement && wideBackup &&
               ::ReplaceFileW(wideReplaced->c_str(), wideReplacement->c_str(), wideBackup->c_str(), 0, nullptr,
                              nullptr);
    }
    BOOL MoveFileExW(const std::string& from, const std::string& to, DWORD flags) override
    {
        const std::optional<std::wstring> wideFrom = Utf16(from), wideTo = Utf16(to);
        return wideFrom && wideTo && ::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), flags);
    }
    BOOL DeleteFileW(const std::string& path) override
    {
        const std::optional<std::wstring> wide = Utf16(path);
        return wide && ::DeleteFileW(wide->c_str());
    }
    BOOL CloseHandle(HANDLE file) override { return ::CloseHandle(file); }
    BOOL LockFileEx(HANDLE file, DWORD flags, std::int64_t offset) override
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        // Locks a single byte (length low 1, high 0) at offset; flags choose exclusive or shared
        // and whether to wait.
        return ::LockFileEx(file, flags, 0, 1, 0, &at);
    }
    BOOL SetFilePointerEx(HANDLE file, std::int64_t offset) override
    {
        LARGE_INTEGER to{};
        to.QuadPart = offset;
        // Measured from FILE_BEGIN; the resulting position is not returned.
        return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
    }
    BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) override
    {
        return ::SetConsoleCtrlHandler(routine, add);
    }
    void ExitProcess(UINT code) override { ::ExitProcess(code); }
};

}  // namespace

FileSystem& SystemFileSystem()
{
    // A function-local static is built on the first call, with thread-safe initialisation, and the
    // same object is returned every time.
    static WindowsFileSystem fs;
    return fs;
}

}  // namespace stopdata
