// Files opened, read, written and closed with every step checked: a failed
// step throws the EInOutError whose message the user sees.  The record file
// works through these, and so does every other program of ours that reads or
// writes a file with the same messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fileerror.h"
#include "filehandle.h"

namespace stopdata {

// The error for the system's last error (errno, GetLastError) after a
// failed call on path.
EInOutError LastSystemError(FileSystem& fs, const std::string& path, const char* call = "");

// An open file; closed unchecked when an error unwinds past it.
class Descriptor {
public:
    Descriptor(FileSystem& fs, FileHandle handle, std::string path)
        : fs_(fs), handle_(handle), path_(std::move(path))
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : fs_(other.fs_), handle_(other.handle_), open_(other.open_), path_(std::move(other.path_))
    {
        other.open_ = false;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    FileHandle Get() const { return handle_; }
    const std::string& Path() const { return path_; }

    void Close();

private:
    FileSystem& fs_;
    FileHandle handle_;
    bool open_ = true;
    std::string path_;
};

// Opens a file to read, read-only and non-blocking: a read-only file opens,
// and only a regular file is opened at all.  Its type is looked at before
// it is opened, since opening a socket or a device fails with errors of its
// own; anything else is refused with "Dateizugriff verweigert".  On
// Windows a device is refused by its name (NUL, COM1, "\\.\..."), and a
// file that another program holds open to write is refused as locked
// (OpenToLoad waits for it first).
Descriptor OpenToRead(FileSystem& fs, const std::string& path);

// Opens a record file to load it, as OpenToRead opens it, with a lock that
// other loads share and a save of ours excludes, so that a file half
// written in place is never read.  While another program of ours saves
// it, the end of that save is waited for up to about two seconds, then the
// file is refused ("Datei wird von einem anderen Programm gespeichert").
// The lock is advisory: programs that do not ask for it are not kept out.
Descriptor OpenToLoad(FileSystem& fs, const std::string& path);

// The size of an open file, which must still be a regular file: the name
// may have been replaced since it was looked at, and a named pipe put in
// its place is refused here instead of waiting forever.
std::int64_t RegularSize(FileSystem& fs, const Descriptor& file);

// Reads size bytes, in as many calls as it takes: some file systems (FUSE,
// network file systems) give fewer bytes than asked before the end.  An end
// of the file before size bytes is "Versuch hinter dem Dateiende zu lesen".
void ReadExactly(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size);

// Reads at most size bytes of an open regular file from offset on, where
// the file's own position does not matter: a zip is read where its
// directory says, a large file in parts.  Fewer bytes than asked are no
// end; 0 is the end of the file.
std::size_t ReadAt(FileSystem& fs, const Descriptor& file, void* buffer, std::size_t size, std::int64_t offset);

// Writes all bytes to the open file fd (named path in messages), going on
// after a write that took only part of them; the next write then gives the
// reason, such as a full disk.
void WriteAll(FileSystem& fs, FileHandle fd, const std::string& path, std::string_view bytes);

// Writes bytes to what path names, waiting as long as a reader takes: a
// regular file, or a missing one, is replaced as SaveFile replaces it; a
// pipe, a named pipe (which waits for its reader to come), a terminal or
// the null device gets the bytes; anything else, such as a socket or
// another device, is refused with "Dateizugriff verweigert", as reading
// refuses it, a device before it is opened.  The path is looked up as the
// save looks it up (FindTarget).  On Windows, where pipes and devices are named as devices,
// only a file, a missing one or NUL takes the bytes.
void WriteToPath(FileSystem& fs, const std::string& path, std::string_view bytes);

// The same for an open file, such as standard output, which may also be a
// regular file (the shell has then made it ready to be written, in append
// mode for ">>").  The null device takes the bytes and keeps none:
// /dev/null, known by its device number, and on Windows NUL, which also a
// path may name.  On Windows a console takes the bytes too.
void WriteToOpen(FileSystem& fs, FileHandle fd, const std::string& name, std::string_view bytes);

// The process's standard output, for WriteToOpen.
FileHandle StandardOutput();

// Whether path names the open file, as /dev/stdout names standard output;
// false when either cannot be looked at.  A device's name is not opened.
bool NamesOpenFile(FileSystem& fs, const std::string& path, FileHandle file);

// Whether path names a folder (links followed); throws when it cannot be
// looked at, as when it is missing.
bool IsFolder(FileSystem& fs, const std::string& path);

// Whether two paths name one file, also through links (POSIX: the same
// device and inode; Windows: the same volume and file index); false when
// either cannot be looked at.
bool SameFile(FileSystem& fs, const std::string& a, const std::string& b);

// The process's standard input, for ReadAtMost.  On Windows it is read as
// bytes, as ReadFile reads, never in the C runtime's text mode.
FileHandle StandardInput();

// The process's standard error, to ask whether it is a terminal, which
// then may show how far a long reading has come.
FileHandle StandardError();

// Whether an open file is a terminal (on Windows a console).
bool IsTerminal(FileSystem& fs, FileHandle file);

// Whether path names a terminal, by whatever name (/dev/tty, /dev/stderr),
// looked at without opening it: POSIX by its device numbers, or for a name
// of one of our own open files by asking that file.  Windows: false, as a
// console's names (CON, CONOUT$) are devices' names, which a save refuses.
bool NamesTerminal(FileSystem& fs, const std::string& path);

// Whether path names one of our own open files that is a terminal
// (/dev/stderr, /dev/fd/2 on a terminal), which a save would write through;
// any other terminal's name is no file a save writes.  Windows: false.
bool NamesOwnTerminal(FileSystem& fs, const std::string& path);

// Opens path to read it through ReadAtMost: a regular file as OpenToRead
// opens it, and a named pipe too, waiting for its writer, as /dev/fd/N of
// a shell's "<(...)" names a pipe.  Anything else is refused before it is
// opened, as OpenToRead refuses it.  On Windows, where pipes are named as
// devices, only what OpenToRead opens.
Descriptor OpenStreamToRead(FileSystem& fs, const std::string& path);

// Reads a regular file or a pipe from where it stands to its end, but no
// more than max bytes: nothing when it holds more.  A regular file is then
// not read at all; a pipe, whose size is known only at its end, up to one
// byte more than max, so that memory stays bounded.  The null device gives
// no bytes, as it gives none; anything else (a terminal, a socket, another
// device) is refused with "Dateizugriff verweigert".
std::optional<std::string> ReadAtMost(FileSystem& fs, FileHandle file, const std::string& name, std::size_t max);

}  // namespace stopdata
