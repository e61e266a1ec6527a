// The record file: the records in use, 174 bytes each, back to back, with no
// header.  A trailing part shorter than a record is ignored.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "filesystem.h"
#include "haltestelle.h"
#include "recordindices.h"

namespace stopdata {

// A file error, with the message the user sees.  The known causes carry
// their own code and message; any other system error n reads
// "E/A-Fehler n".
class EInOutError : public std::runtime_error {
public:
    enum class Cause {
        FileNotFound = 2,      // "Datei nicht gefunden"
        InvalidFileName = 3,   // "Ungültiger Dateiname"
        TooManyOpenFiles = 4,  // "Zu viele geöffnete Dateien"
        AccessDenied = 5,      // "Dateizugriff verweigert"
        ReadBeyondEnd = 100,   // "Versuch hinter dem Dateiende zu lesen"
        DiskFull = 101,        // "Zu wenig Speicherplatz"
    };

    explicit EInOutError(Cause cause);
    static EInOutError Other(int code);

    int ErrorCode() const { return code_; }

private:
    EInOutError(int code, const std::string& message);
    int code_;
};

// A file that holds more records than the table has slots.
class ETooManyRecords : public std::runtime_error {
public:
    ETooManyRecords();
};

// The error for a failed system call on path, with the system's error
// code err (errno, GetLastError), as loading and saving report it.
EInOutError SystemError(FileSystem& fs, int err, const std::string& path);

// Asks the user for a file: a path, or nothing when the user cancels.
using FileChooser = std::function<std::optional<std::string>()>;

// Replaces the records in use by those of a file, all or nothing: on any
// error the table and both indices stay exactly as they were.  On success
// the slots up to the old LastIndex are blank, the file's n records stand in
// slots 0 .. n-1 and LastIndex becomes n-1 (ignored for an empty file), which
// shows the record at CurrentIndex if CurrentIndex had to move.  Gives the
// number of records read, so an empty file is told from one of one record,
// or nothing when the user cancelled.
std::optional<int> LoadRecords(TDatensaetze& table, RecordIndices& indices, const FileChooser& choose,
                 FileSystem& fs = SystemFileSystem());

// Writes records 0 .. LastIndex, as SaveFile writes bytes.
void SaveRecords(const TDatensaetze& table, const RecordIndices& indices, const FileChooser& choose,
                 FileSystem& fs = SystemFileSystem());

// The same for the first count records (0 to 500): 0 writes an empty file.
void SaveRecords(const TDatensaetze& table, int count, const FileChooser& choose,
                 FileSystem& fs = SystemFileSystem());

// Saves bytes as the file path.  A failure leaves the old file as it was,
// but for the cases named at the end.  The bytes go to a hidden new file
// in the same folder that then replaces the target; a symbolic link keeps
// pointing to the replaced file.  Only when the folder refuses a new file,
// or refuses to let it replace the target (a sticky folder such as /tmp
// and a file of someone else's), but the target itself may be read and
// written, the target is written in place: a file larger than the process
// may write (ulimit -f) is refused before the first byte, space is set
// aside first where the file system can, the old bytes are read into
// memory first (a target of more than 64 MB is refused), the file is cut
// to its new length only after all bytes are written, and the old bytes
// are put back, with the old length, when a write, the cut, the sync or
// the close fails.  What cannot be kept whole: a loss of power or a crash
// of the system in the middle of writing in place, or a put-back that
// fails as well (a disk that gives way), can leave the target holding part
// of the new bytes.  And syncing the folder after the rename fails after
// the target was replaced; it is reported, as the new file may not be on
// disk yet.
// On Windows the new file replaces the target with ReplaceFileW, which
// keeps the target's attributes and security, or becomes a missing target
// with MoveFileExW; the target is written in place when the folder refuses
// the new file or the target's replacement (another program holds the
// target open without letting it be removed).  A read-only file is
// refused, and there is no size limit of the process.
void SaveFile(const std::string& path, std::string_view bytes, FileSystem& fs = SystemFileSystem());

}  // namespace stopdata
