/*
 * Reads one CSV file of a feed through a stopdata::CsvReader that pulls its bytes from a FeedFile,
 * stopping at end_ so that a second FeedTable, built from the first one's header, can read a later
 * part of the same file. The constructor reads the header, strips a byte-order mark, and maps each
 * requested Column to its position, refusing the file when a needed one is missing. Next returns
 * only rows with the header's cell count and tallies the others in a shared SkipTally, which
 * merges skips by file and reason. Text cells fed to CheckText decide the file's encoding, which
 * Windows1252, Text and EncodingNote report once the file has been read.
 */
#include "table.h"

#include <algorithm>

#include "codepage.h"
#include "fields.h"

namespace gtfs {

namespace {

// A header wider than this is no feed file's; the reader keeps the cells
// of a row up to it, and only so many as the row has.
constexpr std::size_t MaxColumns = 4096;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The reader's buffer: a file's size when that is small, as most files of
// a feed are, and 1 MB for the large ones.
std::size_t BufferFor(const FeedFile& file)
{
    // clamp keeps the buffer between 16 KiB and CsvBufferBytes: a 3000-byte file gets 16384 bytes,
    // and a size below 16 KiB, even a negative one, also gets 16384.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(file.Size() + 1, 16 << 10, stopdata::CsvBufferBytes));
}

std::string Lines(std::uint64_t count)
{
    // German singular and plural: "1 Zeile", "12 Zeilen".
    return std::to_string(count) + (count == 1 ? " Zeile" : " Zeilen");
}

std::string_view Why(Skip why)
{
    switch (why) {
    case Skip::FieldCount: return "mit einer anderen Zahl von Feldern als die Kopfzeile";
    case Skip::RepeatedId: return "deren ID schon in einer früheren Zeile steht (die erste gilt)";
    case Skip::UnknownRoute: return "deren route_id in routes.txt fehlt";
    case Skip::UnknownTrip: return "deren trip_id in trips.txt fehlt";
    case Skip::UnknownStop: return "deren stop_id in stops.txt fehlt";
    case Skip::NoStop: return "deren stop_id eine Station, ein Eingang oder ein Knoten ist, kein Halt";
    case Skip::BadValue: return "mit einem Datum oder einer Zahl, die keine ist";
    }
    return {};
}

}  // namespace

std::string Describe(const SkippedRows& rows)
{
    return rows.file + ": " + Lines(rows.count) + " übersprungen, " + std::string(Why(rows.why)) +
           " (die erste: Zeile " + std::to_string(rows.firstLine) + ")";
}

void SkipTally::Add(const std::string& file, Skip why, std::uint64_t line)
{
    // One row is a SkippedRows with a count of 1 that starts at its own line.
    Add({file, why, 1, line});
}

void SkipTally::Add(const SkippedRows& rows)
{
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const SkippedRows& r) { return r.why == rows.why && r.file == rows.file; });
    if (it != rows_.end()) {
        it->count += rows.count;
        it->firstLine = std::min(it->firstLine, rows.firstLine);
        return;
    }
    // A new reason goes before the first entry of the same file with a later first line, or at the
    // end when there is none, so the reasons of one file are ordered by where they first occurred.
    const auto later = std::find_if(rows_.begin(), rows_.end(), [&](const SkippedRows& r) {
        return r.file == rows.file && r.firstLine > rows.firstLine;
    });
    rows_.insert(later, rows);
}

// reader_ is initialised by Reader(), whose Pull uses file_, pulled_ and end_; these are declared
// before reader_, so they are already set when it is built.
FeedTable::FeedTable(std::unique_ptr<FeedFile> file, std::string name, std::span<const Column> columns,
                     SkipTally& skipped)
    : file_(std::move(file)),
      name_(std::move(name)),
      skipped_(skipped),
      reader_(Reader())
{
    // The first row is the header, so an empty file is refused.
    if (!reader_.Next())
        throw EFeedUnreadable(name_ + ": leer, ohne Kopfzeile");
    RefuseFault();
    if (reader_.CellCount() > MaxColumns)
        throw EFeedUnreadable(name_ + ": mehr als " + std::to_string(MaxColumns) + " Spalten in der Kopfzeile");
    // Only the first header cell can carry the byte-order mark; each name is trimmed, so "
    // stop_id" still matches.
    for (std::string_view cell : reader_.Cells())
        header_.emplace_back(Trimmed(header_.empty() && cell.starts_with(ByteOrderMark)
                                         ? cell.substr(ByteOrderMark.size())
                                         : cell));
    for (const Column& column : columns) {
        // If the header names a column twice, the first one is used.
        const auto it = std::find(header_.begin(), header_.end(), column.name);
        columns_.push_back(column);
        positions_.push_back(it == header_.end() ? std::string_view::npos
                                                 : static_cast<std::size_t>(it - header_.begin()));
        // positions_ has just grown, so size() - 1 is this column's index.
        if (column.needed)
            Need(positions_.size() - 1);
    }
    // Called only after the header has been read, so the header itself is never shortened.
    ReadRows();
}

void FeedTable::Need(std::size_t k) const
{
    if (positions_[k] == std::string_view::npos)
        throw EFeedUnreadable(name_ + ": Spalte „" + std::string(columns_[k].name) + "“ fehlt in der Kopfzeile");
}

// Example: positions {0, 3, npos} keep 4 cells; with every column missing, 1 is still kept so that
// Next can recognise a blank line.
void FeedTable::ReadRows()
{
    // Only the cells up to the last column asked for are kept; a blank
    // line is told by its first.
    std::size_t kept = 1;
    for (std::size_t at : positions_)
        if (at != std::string_view::npos)
            kept = std::max(kept, at + 1);
    reader_.SetKeptCells(kept);
    reader_.SetLineEnd(stopdata::CsvLineEnd::LfOrCrlf);
}

// Reads no header, so the file must start at a row; the header, columns and positions are copied
// from the table given.
FeedTable::FeedTable(std::unique_ptr<FeedFile> file, const FeedTable& header, SkipTally& skipped)
    : file_(std::move(file)),
      name_(header.name_),
      skipped_(skipped),
      reader_(Reader()),
      header_(header.header_),
      columns_(header.columns_),
      positions_(header.positions_)
{
    ReadRows();
}

// Blanks after a closing quote are passed over, as feeds have them
// (`"https://www.wmata.com/fares/" `) and their readers take them.
stopdata::CsvReader FeedTable::Reader()
{
    // The lambda captures this; FeedTable cannot be copied or moved, so the pointer stays valid
    // for the reader's life.
    return stopdata::CsvReader([this](char* buffer, std::size_t size) { return Pull(buffer, size); }, ',',
                               MaxColumns, MaxCellBytes, BufferFor(*file_), stopdata::CsvAfterQuote::Blanks);
}

std::size_t FeedTable::Pull(char* buffer, std::size_t size)
{
    // Example: with end_ 1000, pulled_ 900 and a 4096-byte buffer, at most 100 bytes are read;
    // once pulled_ reaches end_, 0 is returned.
    const std::size_t n = pulled_ < end_ ? file_->Read(buffer, std::min<std::uint64_t>(size, end_ - pulled_)) : 0;
    pulled_ += n;
    return n;
}

bool FeedTable::EndAt(std::uint64_t offset)
{
    // pulled_ counts bytes already taken into the buffer, which may be ahead of the rows parsed so
    // far; an offset equal to pulled_ is still accepted.
    if (pulled_ > offset)
        return false;
    end_ = offset;
    return true;
}

void FeedTable::RefuseFault() const
{
    if (!reader_.Fault())
        return;
    const std::size_t column = reader_.FaultColumn();
    // The column's name, at most 40 bytes of it, is added when the header has a non-empty name
    // there; column + 1 counts columns from 1.
    const std::string caption = column < header_.size() && !header_[column].empty()
                                    ? " (" + header_[column].substr(0, 40) + ")"
                                    : "";
    throw EFeedUnreadable(name_ + ", Zeile " + std::to_string(reader_.Line()) + ", Spalte " +
                          std::to_string(column + 1) + caption + ": " + reader_.Fault());
}

bool FeedTable::Next()
{
    while (reader_.Next()) {
        // A quoting fault is refused before the row's cell count is checked.
        RefuseFault();
        if (reader_.CellCount() == header_.size())
            return true;
        // A blank line reads as one empty cell and is passed over without being counted as
        // skipped.
        if (reader_.CellCount() == 1 && reader_.Cells()[0].empty())
            continue;  // a blank line
        // Counted at the reader's current line.
        Skip(Skip::FieldCount);
    }
    return false;
}

void FeedTable::CheckText(std::string_view cell)
{
    // A cut cell is MaxCellBytes + 1 bytes long and may end inside a multi-byte character, so its
    // last character is dropped before the check.
    encoding_.Feed(Cut(cell) ? stopdata::WithoutLastCharacter(cell) : cell, reader_.Line());
}

std::string FeedTable::Text(std::string_view raw) const
{
    return Windows1252() ? stopdata::Win1252ToUtf8(raw) : std::string(raw);
}

bool FeedTable::Windows1252() const
{
    switch (encoding_.Result()) {
    case stopdata::EncodingCheck::Encoding::Utf8: return false;
    case stopdata::EncodingCheck::Encoding::Windows1252: return true;
    case stopdata::EncodingCheck::Encoding::Mixed: break;
    }
    const std::uint64_t utf8 = encoding_.FirstUtf8(), other = encoding_.FirstNotUtf8();
    throw EFeedUnreadable(name_ + ": " +
                          (utf8 == other ? "Zeile " + std::to_string(utf8) + " ist teils UTF-8, teils nicht"
                                         : "Zeile " + std::to_string(utf8) + " ist UTF-8, Zeile " +
                                               std::to_string(other) + " nicht") +
                          ": die Datei mischt zwei Zeichensätze; bitte als UTF-8 speichern");
}

std::optional<std::string> FeedTable::EncodingNote() const
{
    // Files read as UTF-8, and mixed files (which Windows1252 refuses), get no note.
    if (encoding_.Result() != stopdata::EncodingCheck::Encoding::Windows1252)
        return std::nullopt;
    return "Hinweis: " + name_ + ", Zeile " + std::to_string(encoding_.FirstNotUtf8()) +
           " ist kein gültiges UTF-8; die Datei wird darum als Windows-1252 gelesen";
}

std::unique_ptr<FeedTable> OpenTable(FeedFiles& feed, const std::string& name, std::span<const Column> columns,
                                     SkipTally& skipped)
{
    std::unique_ptr<FeedFile> file = feed.Open(name);
    return file ? std::make_unique<FeedTable>(std::move(file), name, columns, skipped) : nullptr;
}

std::unique_ptr<FeedTable> NeedTable(FeedFiles& feed, const std::string& name, std::span<const Column> columns,
                                     SkipTally& skipped)
{
    std::unique_ptr<FeedTable> table = OpenTable(feed, name, columns, skipped);
    // Turns OpenTable's null result for a missing file into an error.
    if (!table)
        throw EFeedUnreadable(name + " fehlt");
    return table;
}

void NoteEncoding(const FeedTable& table, std::vector<std::string>& notes)
{
    if (std::optional<std::string> note = table.EncodingNote())
        notes.push_back(std::move(*note));
}

}  // namespace gtfs
