// The system calls the stop data makes on Windows, behind one seam, so that
// tests can fail any step with a chosen error.  Every call behaves like its Win32
// namesake and reports a failure through GetLastError, but paths are UTF-8:
// the system's calls get them as UTF-16, and a path that is not UTF-8 fails
// with ERROR_INVALID_NAME.  Sizes are bytes as std::int64_t.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filehandle.h"  // FileHandle is a HANDLE

namespace stopdata {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // A null security, or one without a descriptor: what the folder passes on.
    virtual HANDLE CreateFileW(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                               SECURITY_ATTRIBUTES* security) = 0;
    virtual BOOL GetFileAttributesExW(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) = 0;
    virtual BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) = 0;
    // Fills descriptor, self-relative, as large as it needs.
    virtual BOOL GetFileSecurityW(const std::string& path, SECURITY_INFORMATION information,
                                  std::vector<unsigned char>& descriptor) = 0;
    virtual DWORD GetFileType(HANDLE file) = 0;
    virtual BOOL GetFileSizeEx(HANDLE file, std::int64_t& size) = 0;
    virtual BOOL GetConsoleMode(HANDLE file) = 0;
    virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD& read) = 0;
    // ReadFile at offset, through an OVERLAPPED that names it.
    virtual BOOL ReadFileAt(HANDLE file, void* buffer, DWORD size, std::int64_t offset, DWORD& read) = 0;
    virtual BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD& written) = 0;
    virtual BOOL FlushFileBuffers(HANDLE file) = 0;
    // SetFileInformationByHandle with FileEndOfFileInfo and with
    // FileAllocationInfo.
    virtual BOOL SetEndOfFile(HANDLE file, std::int64_t length) = 0;
    virtual BOOL SetAllocationSize(HANDLE file, std::int64_t size) = 0;
    virtual BOOL ReplaceFileW(const std::string& replaced, const std::string& replacement,
                              const std::string& backup) = 0;
    virtual BOOL MoveFileExW(const std::string& from, const std::string& to, DWORD flags) = 0;
    virtual BOOL DeleteFileW(const std::string& path) = 0;
    virtual BOOL CloseHandle(HANDLE file) = 0;
    // LockFileEx of the one byte at offset, through an OVERLAPPED that names
    // it; a failure to lock at once is ERROR_LOCK_VIOLATION.
    virtual BOOL LockFileEx(HANDLE file, DWORD flags, std::int64_t offset) = 0;
    // SetFilePointerEx to offset from the start.
    virtual BOOL SetFilePointerEx(HANDLE file, std::int64_t offset) = 0;
    virtual BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) = 0;
    virtual void ExitProcess(UINT code) = 0;
};

}  // namespace stopdata
