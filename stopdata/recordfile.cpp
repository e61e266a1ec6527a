/*
 * Moves records between the table and a chosen file as raw bytes. Loading reads the whole file
 * into a buffer of whole records first, then copies them into the table, blanks the leftover slots
 * and updates the indices. Saving refuses a terminal, then passes SaveFile a byte view of the
 * table's own storage.
 */
#include "recordfile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "checkedfile.h"

namespace stopdata {

ETooManyRecords::ETooManyRecords()
    : std::runtime_error("Die Datei enthält mehr als 500 Datensätze.")
{
}

std::optional<int> LoadRecords(TDatensaetze& table, RecordIndices& indices, const FileChooser& choose,
                               FileSystem& fs)
{
    const std::optional<std::string> path = choose();
    if (!path)
        return std::nullopt;

    Descriptor file = OpenToLoad(fs, *path);
    // Only whole records count: a 400-byte file gives 400 / 174 = 2 records, and its last 52 bytes
    // are never read.
    const auto count = static_cast<std::size_t>(RegularSize(fs, file)) / RecordSize;
    if (count > MaxDatensaetze)
        throw ETooManyRecords();

    // Everything is read and checked before the table changes.
    const auto records = std::make_unique_for_overwrite<THaltestelle[]>(count);
    ReadExactly(fs, file, records.get(), count * RecordSize);
    file.Close();

    // The slots up to the old LastIndex end up blank where no record of the
    // file replaces them.
    std::copy_n(records.get(), count, table.begin());
    // Starts at count, so only in-use slots that the file did not overwrite are blanked; the slot
    // bound keeps i inside the table.
    for (int i = static_cast<int>(count); i <= indices.LastIndex() && i < MaxDatensaetze; ++i)
        BlankRecord(table, i);
    indices.SetLastIndex(static_cast<int>(count) - 1);
    return static_cast<int>(count);
}

void SaveRecords(const TDatensaetze& table, const RecordIndices& indices, const FileChooser& choose,
                 FileSystem& fs)
{
    // LastIndex is never below 0, so this overload always writes at least record 0.
    SaveRecords(table, indices.LastIndex() + 1, choose, fs);
}

void SaveRecords(const TDatensaetze& table, int count, const FileChooser& choose, FileSystem& fs)
{
    const std::optional<std::string> path = choose();
    if (!path)
        return;
    // Their bytes would reach a terminal as its control sequences.
    if (NamesOwnTerminal(fs, *path))
        throw EInOutError(EInOutError::Cause::AccessDenied).WithDetail("ein Terminal; die Datensätze sind binär");
    SaveFile(*path, RecordBytes(table, count), fs);
}

std::string_view RecordBytes(const TDatensaetze& table, int count)
{
    // Out-of-range counts are clamped: -3 gives 0 bytes, and 600 gives 500 × 174 = 87000 bytes.
    const std::size_t bytes = static_cast<std::size_t>(std::clamp(count, 0, MaxDatensaetze)) * RecordSize;
    return std::string_view(reinterpret_cast<const char*>(table.data()), bytes);
}

}  // namespace stopdata
