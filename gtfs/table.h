// One file of a feed as a table: CSV as the GTFS reference has it ("," between
// cells, quotes as RFC 4180, blanks and tabs after a closing quote passed
// over, CRLF or LF, an optional byte-order mark), its
// columns found by the header's names in any order, other columns ignored.
// Rows with another number of cells than the header are skipped, and so is
// any row that its reader finds wanting (an unknown trip, a repeated id):
// each counted per file and kind, with the first line, and told once at
// the end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csvreader.h"
#include "feedfiles.h"
#include "textcheck.h"

namespace gtfs {

// Why rows were skipped.
enum class Skip {
    FieldCount,    // another number of cells than the header
    RepeatedId,    // an id that an earlier row has: the first row counts
    UnknownRoute,  // a route_id that routes.txt lacks
    UnknownTrip,   // a trip_id that trips.txt lacks (or skipped)
    UnknownStop,   // a stop_id that stops.txt lacks
    NoStop,        // a stop_id of a station, an entrance or a node: no vehicle stops there
    BadValue,      // a date or a number that is none
};

// How many rows of a file were skipped for a reason, and the first.
struct SkippedRows {
    std::string file;
    Skip why;
    std::uint64_t count = 0;
    std::uint64_t firstLine = 0;
};

// What the user is told: "stop_times.txt: 12 Zeilen übersprungen, deren
// trip_id in trips.txt fehlt (die erste: Zeile 5)".
std::string Describe(const SkippedRows& rows);

// The skipped rows of every file, in the order their kinds first came: a
// file's kinds by their first lines, so that rows may be told a little out
// of order.
class SkipTally {
public:
    void Add(const std::string& file, Skip why, std::uint64_t line);
    // Adds rows of a kind, such as those of another part of the file.
    void Add(const SkippedRows& rows);
    const std::vector<SkippedRows>& Rows() const { return rows_; }

private:
    std::vector<SkippedRows> rows_;
};

// A column a reader takes: a needed one refuses the file when the header
// lacks it; another one then reads as empty.
struct Column {
    std::string_view name;
    bool needed = true;
};

// The columns a reader takes, in the reader's own file, and the number by
// which a row's cell of each is read, found from its name when compiled:
//
//     constexpr Columns columns{Column{"stop_id"}, Column{"stop_name"}};
//     constexpr std::size_t Name = columns["stop_name"];  // 1: table[Name]
//
// A name that is not among them does not compile.
template <std::size_t N>
struct Columns {
    std::array<Column, N> list;

    consteval std::size_t operator[](std::string_view name) const
    {
        for (std::size_t k = 0; k < N; ++k)
            if (list[k].name == name)
                return k;
        throw "no such column";  // no constant: the build fails
    }
};
template <typename... Each>
Columns(Each...) -> Columns<sizeof...(Each)>;

class FeedTable {
public:
    // Reads the header of file, which the feed names name.  Throws
    // EFeedUnreadable when a needed column is missing.
    FeedTable(std::unique_ptr<FeedFile> file, std::string name, std::span<const Column> columns, SkipTally& skipped);
    // The rows of the same file from where file reads on, a row's start,
    // with the columns of header; lines counted from there.
    FeedTable(std::unique_ptr<FeedFile> file, const FeedTable& header, SkipTally& skipped);
    FeedTable(const FeedTable&) = delete;
    FeedTable& operator=(const FeedTable&) = delete;

    // Reads nothing from offset on: the rows after it are another reader's.
    // False when it has read beyond already.
    bool EndAt(std::uint64_t offset);

    // Reads the next row that has the header's number of cells; false at
    // the end.  Blank lines are passed over.  Throws EFeedUnreadable for a
    // quote left open or text after a closing quote.
    bool Next();
    // The cell of column k, counted in the order they were asked for; empty
    // for a column the file lacks.  A cell longer than MaxCellBytes is cut
    // to one byte more (Cut tells).
    std::string_view operator[](std::size_t k) const
    {
        const std::size_t at = positions_[k];
        return at < reader_.Cells().size() ? reader_.Cells()[at] : std::string_view();
    }
    static bool Cut(std::string_view cell) { return cell.size() > MaxCellBytes; }
    // Throws EFeedUnreadable when the header lacks column k, as for a
    // needed column: for one that only some calls need.
    void Need(std::size_t k) const;
    // Takes the cell, which the reader will decode as a text, into the
    // file's encoding: UTF-8, or Windows-1252 when the file holds no
    // UTF-8 at all.  Ids are compared as bytes and not taken.
    void CheckText(std::string_view cell);
    // A text of the file in UTF-8, decoded as the file's encoding has it,
    // once the file has been read to its end.  Throws EFeedUnreadable for
    // a file that mixes the two.
    std::string Text(std::string_view raw) const;
    // Whether the file's texts are Windows-1252, once the file has been
    // read to its end; throws as Text does.
    bool Windows1252() const;
    // The note on a file read as Windows-1252, or nothing.
    std::optional<std::string> EncodingNote() const;
    // Counts the row as skipped, or the row of line read before.
    void Skip(gtfs::Skip why) { Skip(why, reader_.Line()); }
    void Skip(gtfs::Skip why, std::uint64_t line) { skipped_.Add(name_, why, line); }

    const std::string& Name() const { return name_; }
    std::uint64_t Line() const { return reader_.Line(); }
    // How far the file has been read, and its size as known before.
    std::uint64_t BytesRead() const { return reader_.RowEnd(); }
    std::int64_t Size() const { return file_->Size(); }
    const FeedFile& File() const { return *file_; }

    // No id, number or text of any field comes near it.
    static constexpr std::size_t MaxCellBytes = 1024;

private:
    // Throws EFeedUnreadable for the row's quoting fault, if it has one.
    void RefuseFault() const;
    // Sets the reader up for the rows after the header.
    void ReadRows();

    // The reader of file_'s rows.
    stopdata::CsvReader Reader();
    std::size_t Pull(char* buffer, std::size_t size);

    std::unique_ptr<FeedFile> file_;
    std::uint64_t pulled_ = 0;  // bytes taken from the file
    std::uint64_t end_ = UINT64_MAX;
    std::string name_;
    SkipTally& skipped_;
    stopdata::CsvReader reader_;
    stopdata::EncodingCheck encoding_;
    std::vector<std::string> header_;     // the columns' names
    std::vector<Column> columns_;         // asked for
    std::vector<std::size_t> positions_;  // of each column asked for in the row; npos when missing
};

// The file name of the feed as a table, or null when the feed lacks it;
// NeedTable refuses a feed that lacks it.
std::unique_ptr<FeedTable> OpenTable(FeedFiles& feed, const std::string& name, std::span<const Column> columns,
                                     SkipTally& skipped);
std::unique_ptr<FeedTable> NeedTable(FeedFiles& feed, const std::string& name, std::span<const Column> columns,
                                     SkipTally& skipped);

// A file's note on being read as Windows-1252, added to notes.
void NoteEncoding(const FeedTable& table, std::vector<std::string>& notes);

}  // namespace gtfs
