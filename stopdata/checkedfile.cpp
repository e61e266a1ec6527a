// What reading and writing do alike on every system; the steps themselves
// are each system's own (systemfile.h).
#include "checkedfile.h"

#include "systemfile.h"

namespace stopdata {

Descriptor::~Descriptor()
{
    if (open_)
        CloseHandle(fs_, handle_);
}

void Descriptor::Close()
{
    open_ = false;
    if (!CloseHandle(fs_, handle_))
        throw LastSystemError(fs_, path_, "close");
}

void ReadExactly(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size)
{
    for (auto* at = static_cast<char*>(buffer); size > 0;) {
        const std::size_t n = ReadSome(fs, file, at, size);
        if (n == 0)
            throw EInOutError(EInOutError::Cause::ReadBeyondEnd, "read");
        at += n;
        size -= n;
    }
}

void WriteAll(FileSystem& fs, FileHandle fd, const std::string& path, std::string_view bytes)
{
    while (!bytes.empty())
        bytes.remove_prefix(WriteSome(fs, fd, path, bytes.data(), bytes.size()));
}

void WriteToOpen(FileSystem& fs, FileHandle fd, const std::string& name, std::string_view bytes)
{
    if (!TakesBytes(fs, fd, name))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    WriteAll(fs, fd, name, bytes);
}

}  // namespace stopdata
