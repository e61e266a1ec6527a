// Records as a CSV table, the form in which spreadsheets take and give them.
//
// The table is UTF-8 with a byte-order mark, ";" between cells and CRLF after
// every row; a cell holding ";", '"', CR or LF is quoted, '"' doubled.  The
// header row names the 14 columns, then one row per record: the three texts,
// the ten line numbers as decimal numbers, the vehicle type as its name (or
// its number when no name exists for it).  A text that a spreadsheet would
// run as a formula, one beginning with "=", "+", "-" or "@" (after any
// apostrophes), is written with an apostrophe before it, as spreadsheets
// mark a text; reading removes that one apostrophe again.
//
// Reading is more lenient, as spreadsheets write CSV in more than one way:
// UTF-8 with or without the mark, UTF-16 with its mark or Windows-1252
// (not both UTF-8 and Windows-1252 in one table: see EncodingCheck); LF,
// CRLF or CR alone, as the header row ends; "," or a tab instead of ";" when
// the header row uses it; and columns beyond the 14 that are empty in every
// row.  Every problem of the first 500 records is told as it is found, with
// its row as a spreadsheet numbers it (the header is row 1), its column by
// letter and caption, and the cell's text; rows beyond those are only
// counted.  Memory grows only with the table itself: of each row only the
// 14 cells are kept, each up to 1 KB, and problems are not kept at all.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "haltestelle.h"

namespace stopdata {

inline constexpr int CsvSpaltenAnzahl = 14;
extern const std::array<std::string_view, CsvSpaltenAnzahl> CsvSpalten;

// Records 0 .. count-1 as CSV.  Texts are written as the window shows them,
// cut to their fields.
std::string WriteCsv(const TDatensaetze& table, int count);

// Composes a valid UTF-8 text (Unicode form NFC), so that a letter and a
// combining mark become the one letter the code page holds.
using ComposeUtf8 = std::function<std::string(std::string_view)>;

// Takes one line of what reading finds.
using CsvTell = std::function<void(const std::string&)>;

struct CsvReadOptions {
    ComposeUtf8 compose;
    // A text longer than its field is stored as its first 30 or 100
    // characters, as the window's "Ändern" stores it, instead of being a
    // problem.
    bool cutLongTexts = false;
    CsvTell problem;  // each problem, in row order, "Zeile N…"
    CsvTell note;     // what is no problem but worth knowing, "Hinweis: …"
};

struct CsvReadResult {
    int count = 0;                  // records read into slots 0 .. count-1
    int problems = 0;               // how many were told
    int tooLong = 0;                // texts refused as longer than their field
    std::vector<std::string> cuts;  // each text cut, its old and new text
};

// Reads a CSV table into table, which is zero-filled first, so the bytes
// after each text are zeros.  The records are only usable when no problem
// was found.
CsvReadResult ReadCsv(std::string_view csv, const CsvReadOptions& options, TDatensaetze& table);

}  // namespace stopdata
