// The real Windows file system, except that chosen calls fail: the nth call
// of a step, with a chosen error code, or (for reads and writes) by moving
// fewer bytes than asked.  Every call is logged, so that a test can first
// count the calls of an operation and then fail each of them in turn.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "filesystem.h"
#include "testfiles.h"

namespace testfiles {

enum class Step { CreateFileW, GetFileAttributesExW, GetFileType, GetFileSizeEx, GetConsoleMode, ReadFile, WriteFile, FlushFileBuffers, SetEndOfFile, SetAllocationSize, ReplaceFileW, MoveFileExW, DeleteFileW, CloseHandle };

inline const char* NameOf(Step step)
{
    switch (step) {
    case Step::CreateFileW: return "CreateFileW";
    case Step::GetFileAttributesExW: return "GetFileAttributesExW";
    case Step::GetFileType: return "GetFileType";
    case Step::GetFileSizeEx: return "GetFileSizeEx";
    case Step::GetConsoleMode: return "GetConsoleMode";
    case Step::ReadFile: return "ReadFile";
    case Step::WriteFile: return "WriteFile";
    case Step::FlushFileBuffers: return "FlushFileBuffers";
    case Step::SetEndOfFile: return "SetEndOfFile";
    case Step::SetAllocationSize: return "SetAllocationSize";
    case Step::ReplaceFileW: return "ReplaceFileW";
    case Step::MoveFileExW: return "MoveFileExW";
    case Step::DeleteFileW: return "DeleteFileW";
    case Step::CloseHandle: return "CloseHandle";
    }
    return "";
}

struct Fault {
    Step step;
    int nth = 1;                        // which call of that step fails, counted from 1
    DWORD error = ERROR_GEN_FAILURE;    // GetLastError of the failure
    bool shortCount = false;            // a read or write that moves one byte less instead
};

// One call as it was made: its step, which call of that step it was, the
// path it concerned (for a call on a handle, the path opened) and whether
// a fault made it fail.
struct Call {
    Step step;
    int nth;
    std::string path;
    bool failed;
};

class FaultyFileSystem final : public stopdata::FileSystem {
public:
    explicit FaultyFileSystem(std::vector<Fault> faults = {})
        : faults_(std::move(faults)), fired_(faults_.size(), false)
    {
    }

    // Whether the given fault (by its place in the list) was met.
    bool Fired(std::size_t fault = 0) const { return fired_.at(fault); }
    const std::vector<Call>& Calls() const { return calls_; }
    int OpenHandles() const { return static_cast<int>(opened_.size()); }

    HANDLE CreateFileW(const std::string& path, DWORD access, DWORD share, DWORD disposition) override
    {
        if (Fails(Step::CreateFileW, path))
            return INVALID_HANDLE_VALUE;
        const HANDLE file = real_.CreateFileW(path, access, share, disposition);
        if (file != INVALID_HANDLE_VALUE)
            opened_[file] = path;
        return file;
    }
    BOOL GetFileAttributesExW(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) override
    {
        return !Fails(Step::GetFileAttributesExW, path) && real_.GetFileAttributesExW(path, data);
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

private:
    std::string PathOf(HANDLE file) const
    {
        const auto it = opened_.find(file);
        return it == opened_.end() ? std::string() : it->second;
    }

    // Logs the call; the fault it meets, with the error set, or null.
    const Fault* Fails(Step step, const std::string& path)
    {
        const int nth = ++counts_[step];
        for (std::size_t k = 0; k < faults_.size(); ++k) {
            if (faults_[k].step == step && faults_[k].nth == nth) {
                calls_.push_back({step, nth, path, true});
                fired_[k] = true;
                ::SetLastError(faults_[k].error);
                return &faults_[k];
            }
        }
        calls_.push_back({step, nth, path, false});
        return nullptr;
    }

    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    stopdata::FileSystem& real_ = stopdata::SystemFileSystem();
    std::map<Step, int> counts_;
    std::vector<Call> calls_;
    std::map<HANDLE, std::string> opened_;
};

}  // namespace testfiles
