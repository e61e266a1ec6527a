// Records as a CSV table, the form in which spreadsheets take and give them.
//
// The table is UTF-8 with a byte-order mark, ";" between cells and CRLF after
// every row; a cell holding ";", '"', CR or LF is quoted, '"' doubled.  The
// header row names the 14 columns, then one row per record: the three texts,
// the ten line numbers as decimal numbers, the vehicle type as its name (or
// its number when no name exists for it).
//
// Reading is more lenient, as spreadsheets write CSV in more than one way:
// UTF-8 with or without the mark, UTF-16 with its mark or Windows-1252, LF
// or CRLF, "," or a tab instead of ";" when the header row uses it, and
// columns beyond the 14 that are empty in every row.  Every problem is
// reported with its row as a spreadsheet numbers it (the header is row 1).
// Memory grows only with the table itself: of each row only the 14 cells
// are kept, each up to 1 KB.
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

inline constexpr int MaxCsvProblems = 20;

struct CsvReadResult {
    int count = 0;                      // records read into slots 0 .. count-1
    std::vector<std::string> problems;  // the first MaxCsvProblems, in order
    int unlisted = 0;                   // problems found beyond those
};

// Reads a CSV table into table, which is zero-filled first, so the bytes
// after each text are zeros.  The records are only usable when no problem
// was found.
CsvReadResult ReadCsv(std::string_view csv, const ComposeUtf8& compose, TDatensaetze& table);

}  // namespace stopdata
