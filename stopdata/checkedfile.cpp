// What reading and writing do alike on every system; the steps themselves
// are each system's own (systemfile.h).
#include "checkedfile.h"

#include <algorithm>

#include "systemfile.h"

namespace stopdata {

Descriptor::~Descriptor()
{
    if (open_)
        CloseHandle(fs_, handle_);
}

void Descriptor::Close()
{
    // Cleared first, so the destructor never closes the handle a second time, even when this close
    // fails and throws.
    open_ = false;
    if (!CloseHandle(fs_, handle_))
        ThrowSystemError(fs_, path_, "close");
}

void ThrowSystemError(FileSystem& fs, const std::string& path, const char* call)
{
    throw LastSystemError(fs, path, call);
}

void ReadExactly(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size)
{
    for (auto* at = static_cast<char*>(buffer); size > 0;) {
        const std::size_t n = ReadSome(fs, file.Get(), file.Path(), at, size);
        // A read of zero bytes is the end of the file, reached before size bytes arrived.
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
    // A handle that TakesBytes rejects is refused before any byte is written.
    if (!TakesBytes(fs, fd, name))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    WriteAll(fs, fd, name, bytes);
}

std::optional<std::string> ReadAtMost(FileSystem& fs, FileHandle file, const std::string& name, std::size_t max)
{
    const std::optional<std::int64_t> size = StreamSize(fs, file, name);
    char part[1 << 16];
    std::string bytes;
    if (size) {
        // A size known in advance above max returns nothing without reading a byte.
        if (static_cast<std::uint64_t>(*size) > max)
            return std::nullopt;
        bytes.reserve(static_cast<std::size_t>(*size));
    } else {
        bytes.reserve(sizeof part);  // then doubled: at most max rounded up to a power of two
    }
    for (;;) {
        // Asks for at most max + 1 minus what is held, so bytes never grows past max + 1: with max
        // 10 and 8 held, a read asks for at most 3, and 11 bytes return nothing.
        const std::size_t n = ReadSome(fs, file, name, part, std::min(sizeof part, max + 1 - bytes.size()));
        if (n == 0)
            return bytes;
        bytes.append(part, n);
        if (bytes.size() > max)
            return std::nullopt;
    }
}

}  // namespace stopdata
