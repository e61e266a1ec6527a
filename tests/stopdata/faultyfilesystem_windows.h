// The real Windows file system, except that chosen calls fail: the nth call
// of a step, with a chosen error code, or (for reads and writes) by moving
// fewer bytes than asked.  Every call is logged, so that a test can first
// count the calls of an operation and then fail each of them in turn.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faultinjection.h"
#include "filesystem.h"
#include "testfiles.h"

namespace testfiles {

// Every call of the Windows FileSystem, one row each.
#define WINDOWS_FILE_STEPS(X)                                                                             \
    X(CreateFileW) X(GetFileAttributesExW) X(GetFileInformationByHandle) X(GetFileSecurityW) X(GetFileType) \
        X(ReadFileAt)                                                                                     \
        X(GetFileSizeEx) X(GetConsoleMode) X(ReadFile) X(WriteFile) X(FlushFileBuffers) X(SetEndOfFile)      \
            X(SetAllocationSize) X(ReplaceFileW) X(MoveFileExW) X(DeleteFileW) X(CloseHandle) X(LockFileEx) \
                X(SetFilePointerEx) X(SetConsoleCtrlHandler) X(ExitProcess)
FAULT_STEPS(WINDOWS_FILE_STEPS)

using Fault = BasicFault<Step, DWORD>;  // the error is GetLastError's
using Call = BasicCall<Step>;

class FaultyFileSystem final : public stopdata::FileSystem {
public:
    explicit FaultyFileSystem(std::vector<Fault> faults = {}) : log_(std::move(faults)) {}

    // Whether the given fault (by its place in the list) was met.
    bool Fired(std::size_t fault = 0) const { return log_.Fired(fault); }
    const std::vector<Call>& Calls() const { return log_.Calls(); }
    int OpenHandles() const { return static_cast<int>(opened_.size()); }
    void BeforeEachCall(std::function<void()> look) { log_.BeforeEachCall(std::move(look)); }
    void During(Step step, int nth, std::function<void()> act) { log_.During(step, nth, std::move(act)); }

    HANDLE CreateFileW(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       SECURITY_ATTRIBUTES* security) override
    {
        if (Fails(Step::CreateFileW, path))
            return INVALID_HANDLE_VALUE;
        const HANDLE file = real_.CreateFileW(path, access, share, disposition, security);
        if (file != INVALID_HANDLE_VALUE)
            opened_[file] = path;
        return file;
    }
    BOOL GetFileAttributesExW(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) override
    {
        return !Fails(Step::GetFileAttributesExW, path) && real_.GetFileAttributesExW(path, data);
    }
    BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) override
    {
        return !Fails(Step::GetFileInformationByHandle, PathOf(file)) && real_.GetFileInformationByHandle(file, info);
    }
    BOOL GetFileSecurityW(const std::string& path, SECURITY_INFORMATION information,
                          std::vector<unsigned char>& descriptor) override
    {
        return !Fails(Step::GetFileSecurityW, path) && real_.GetFileSecurityW(path, information, descriptor);
    }
    DWORD GetFileType(HANDLE file) override
    {
        return Fails(Step::GetFileType, PathOf(file)) ? FILE_TYPE_UNKNOWN : real_.GetFileType(file);
    }
    BOOL GetFileSizeEx(HANDLE file, std::int64_t& size) override
    {
        return !Fails(Step::GetFileSizeEx, PathOf(file)) && real_.GetFileSizeEx(file, size);
    }
    BOOL GetConsoleMode(HANDLE file) override
    {
        return !Fails(Step::GetConsoleMode, PathOf(file)) && real_.GetConsoleMode(file);
    }
    BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD& read) override
    {
        if (const Fault* fault = Fails(Step::ReadFile, PathOf(file)))
            return fault->shortCount && real_.ReadFile(file, buffer, size - 1, read);
        return real_.ReadFile(file, buffer, size, read);
    }
    BOOL ReadFileAt(HANDLE file, void* buffer, DWORD size, std::int64_t offset, DWORD& read) override
    {
        if (const Fault* fault = Fails(Step::ReadFileAt, PathOf(file)))
            return fault->shortCount && real_.ReadFileAt(file, buffer, size - 1, offset, read);
        return real_.ReadFileAt(file, buffer, size, offset, read);
    }
    BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD& written) override
    {
        if (const Fault* fault = Fails(Step::WriteFile, PathOf(file)))
            return fault->shortCount && real_.WriteFile(file, buffer, size - 1, written);
        return real_.WriteFile(file, buffer, size, written);
    }
    BOOL FlushFileBuffers(HANDLE file) override
    {
        return !Fails(Step::FlushFileBuffers, PathOf(file)) && real_.FlushFileBuffers(file);
    }
    BOOL SetEndOfFile(HANDLE file, std::int64_t length) override
    {
        return !Fails(Step::SetEndOfFile, PathOf(file)) && real_.SetEndOfFile(file, length);
    }
    BOOL SetAllocationSize(HANDLE file, std::int64_t size) override
    {
        return !Fails(Step::SetAllocationSize, PathOf(file)) && real_.SetAllocationSize(file, size);
    }
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves what ReplaceFileW leaves
    // then: the old file under the backup name, the new one under its own.
    BOOL ReplaceFileW(const std::string& replaced, const std::string& replacement, const std::string& backup) override
    {
        if (const Fault* fault = Fails(Step::ReplaceFileW, replaced)) {
            if (fault->error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                real_.MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
                ::SetLastError(fault->error);
            }
            return FALSE;
        }
        return real_.ReplaceFileW(replaced, replacement, backup);
    }
    BOOL MoveFileExW(const std::string& from, const std::string& to, DWORD flags) override
    {
        return !Fails(Step::MoveFileExW, to) && real_.MoveFileExW(from, to, flags);
    }
    BOOL DeleteFileW(const std::string& path) override
    {
        return !Fails(Step::DeleteFileW, path) && real_.DeleteFileW(path);
    }
    // A failing close still releases the handle.
    BOOL CloseHandle(HANDLE file) override
    {
        const Fault* fault = Fails(Step::CloseHandle, PathOf(file));
        const BOOL result = real_.CloseHandle(file);
        opened_.erase(file);
        if (fault)
            ::SetLastError(fault->error);
        return fault ? FALSE : result;
    }

    BOOL LockFileEx(HANDLE file, DWORD flags, std::int64_t offset) override
    {
        return !Fails(Step::LockFileEx, PathOf(file)) && real_.LockFileEx(file, flags, offset);
    }
    BOOL SetFilePointerEx(HANDLE file, std::int64_t offset) override
    {
        return !Fails(Step::SetFilePointerEx, PathOf(file)) && real_.SetFilePointerEx(file, offset);
    }
    // The routine last added, for a test to call as the system would.
    BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) override
    {
        if (add)
            ctrlHandler = routine;
        return !Fails(Step::SetConsoleCtrlHandler, "") && real_.SetConsoleCtrlHandler(routine, add);
    }
    // The test process goes on: the code is kept instead.
    void ExitProcess(UINT code) override
    {
        Fails(Step::ExitProcess, "");
        exitCode = code;
    }

    PHANDLER_ROUTINE ctrlHandler = nullptr;
    std::optional<UINT> exitCode;

private:
    std::string PathOf(HANDLE file) const
    {
        const auto it = opened_.find(file);
        return it == opened_.end() ? std::string() : it->second;
    }

    // Logs the call; the fault it meets, with the error set, or null.
    const Fault* Fails(Step step, const std::string& path)
    {
        const Fault* fault = log_.Meet(step, path);
        if (fault)
            ::SetLastError(fault->error);
        return fault;
    }

    FaultLog<Step, DWORD> log_;
    stopdata::FileSystem& real_ = stopdata::SystemFileSystem();
    std::map<HANDLE, std::string> opened_;
};

}  // namespace testfiles
