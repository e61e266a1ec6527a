#include "checkedfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "recordfile.h"

namespace stopdata {

[[noreturn]] void ThrowSystemError(FileSystem& fs, const std::string& path)
{
    const int err = errno;
    throw SystemError(fs, err, path);
}

void Descriptor::Close()
{
    const int fd = fd_;
    fd_ = -1;
    if (fs_.Close(fd) != 0)
        ThrowSystemError(fs_, path_);
}

Descriptor OpenChecked(FileSystem& fs, const std::string& path, int flags, mode_t mode)
{
    const int fd = fs.Open(path, flags | O_NOCTTY, mode);
    if (fd < 0)
        ThrowSystemError(fs, path);
    return Descriptor(fs, fd, path);
}

Descriptor OpenToRead(FileSystem& fs, const std::string& path)
{
    struct stat st {};
    if (fs.Stat(path, st) != 0)
        ThrowSystemError(fs, path);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    return OpenChecked(fs, path, O_RDONLY | O_NONBLOCK);
}

off_t RegularSize(FileSystem& fs, const Descriptor& file)
{
    struct stat st {};
    if (fs.Fstat(file.Get(), st) != 0)
        ThrowSystemError(fs, file.Path());
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EInOutError::Cause::AccessDenied);
    return st.st_size;
}

}  // namespace stopdata
