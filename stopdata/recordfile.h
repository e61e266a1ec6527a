// The record file: the records in use, 174 bytes each, back to back, with no
// header.  A trailing part shorter than a record is ignored.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fileerror.h"
#include "filehandle.h"
#include "haltestelle.h"
#include "recordindices.h"

namespace stopdata {

// A file that holds more records than the table has slots.
class ETooManyRecords : public std::runtime_error {
public:
    ETooManyRecords();
};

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

// The bytes of the first count records (0 to 500), as a record file holds
// them.
std::string_view RecordBytes(const TDatensaetze& table, int count);

// Saves bytes as the file path.
// Saving is all or nothing: a reported failure leaves every file byte for
// byte as it was.  The bytes go to a new file beside the target, which only
// those may open who may open the target, and which then replaces it; a
// target with more than one name (a hard link), one that may be written but
// not replaced, or one whose owner the new file cannot have (another user's
// file), is written in place, and its old bytes are put back on failure.
// Meanwhile a copy of the old bytes, ".NAME.alte-daten", lies beside it: a
// loss of power, a system crash or SIGKILL in the middle leaves the target
// torn beside that copy, and the next save refuses it, saying how to put the
// old bytes back.  Only where the folder takes no new file (no copy), or
// where a put-back fails too, can it be left partly written unsaid; while a
// file is replaced they can leave the hidden new file ".NAME.XXXXXX" beside
// it.  A failing folder sync after the replacement is reported although the
// new file is in place.
// The target is locked against other saves and loads of ours until it is
// replaced or written (a second one waits up to about two seconds, then is
// refused as EInOutError::Cause::Busy), and a signal that ends the program
// waits for the save's end.
// In full: docs/reliability.md, "What saving promises".
void SaveFile(const std::string& path, std::string_view bytes, FileSystem& fs = SystemFileSystem());

// For a file that a loss of power left partly written in place, beside the
// copy of its old bytes that the save kept: what the save refuses it with,
// saying how to put the old bytes back; nothing for any other file.
// Changes nothing.
std::optional<std::string> TornFileNote(const std::string& path, FileSystem& fs = SystemFileSystem());

}  // namespace stopdata
