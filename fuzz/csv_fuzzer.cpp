// Fuzz target for the CSV table: arbitrary bytes are read as a CSV table,
// with the composition the command-line tool uses, once as they are and
// once with long texts cut.  Either the reader refuses them, every problem
// naming its row, in row order, or the table it gives, written as CSV and
// read again, gives the same table and the same CSV.
//
// The same bytes are split into rows by the CSV reader from one piece into
// a large buffer and from small pieces into a small one: the rows are the
// same.  They are split with and without blanks passed over after closing
// quotes: the rows that have no fault without are the same with.
//
// The same bytes are also taken as a record file (its first 500 whole
// records): written as CSV and read back, every record keeps its texts as
// loading shows them, its lines and its type.  A failed check aborts, which
// the fuzzer reports as a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "csvreader.h"
#include "csvtable.h"
#include "nfc.h"

using namespace stopdata;

namespace {

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The row N that a line names, "Zeile N: ...", "Zeile N, Spalte ...: ..."
// or "Zeile N ist ..." (a table of two encodings), or of a note "Hinweis:
// Zeile N ...", N from 1 on; 0 when none.
long RowNamed(std::string_view line, std::string_view prefix)
{
    if (line.substr(0, prefix.size()) != prefix)
        return 0;
    line.remove_prefix(prefix.size());
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 9 || line[0] == '0')
        return 0;
    const long row = std::stol(std::string(line.substr(0, digits)));
    line.remove_prefix(digits);
    const bool followed = prefix == "Hinweis: Zeile " ? line.substr(0, 1) == " "
                                                      : line.substr(0, 2) == ": " || line.substr(0, 9) == ", Spalte " ||
                                                            line.substr(0, 5) == " ist ";
    return followed ? row : 0;
}

template <std::size_t N>
bool OnlyZerosAfter(const TShortString<N>& text)
{
    return text.Length <= N && std::all_of(text.Chars + text.Length, text.Chars + N, [](char c) { return c == 0; });
}

bool WrittenAsImportWrites(const THaltestelle& r)
{
    return OnlyZerosAfter(r.Haltestelle) && OnlyZerosAfter(r.Stadtteil) && OnlyZerosAfter(r.Werbung);
}

bool SameMeaning(const THaltestelle& a, const THaltestelle& b)
{
    return TextOf(a.Haltestelle) == TextOf(b.Haltestelle) && TextOf(a.Stadtteil) == TextOf(b.Stadtteil) &&
           TextOf(a.Werbung) == TextOf(b.Werbung) && std::memcmp(a.Linien, b.Linien, sizeof a.Linien) == 0 &&
           a.Fahrzeugtyp == b.Fahrzeugtyp;
}

// Two tables for every run: fresh ones on the heap would cost more than
// the run itself.
TDatensaetze first;
TDatensaetze second;

// Every problem of the first 500 records, at most 14 cells each and the
// three texts twice, then the rows beyond and a broken end.
constexpr int MaxProblems = MaxDatensaetze * (CsvSpaltenAnzahl + 3) + 2;

// Reads input into table, checking how problems and notes are told.
CsvReadResult Read(std::string_view input, bool cutLongTexts, TDatensaetze& table)
{
    long lastRow = 0;
    const CsvReadResult read = ReadCsv(input,
                                       {ComposeNfc, cutLongTexts,
                                        [&](const std::string& problem) {
                                            const long row = RowNamed(problem, "Zeile ");
                                            Require(row > 0, "every problem names its row");
                                            Require(row >= lastRow, "problems come in row order");
                                            lastRow = row;
                                        },
                                        [&](const std::string& note) {
                                            Require(RowNamed(note, "Hinweis: Zeile ") > 0, "a note names its row");
                                        }},
                                       table);
    Require(read.problems <= MaxProblems, "problems only of the first 500 records");
    Require(read.count >= 0 && read.count <= MaxDatensaetze, "at most 500 records are read");
    Require(cutLongTexts || read.cuts.empty(), "texts are cut only when asked");
    Require(read.tooLong <= read.problems && (!cutLongTexts || read.tooLong == 0),
            "texts refused as too long are problems, and none when cutting");
    return read;
}

void CheckCsv(std::string_view input)
{
    const CsvReadResult read = Read(input, false, first);
    const CsvReadResult cut = Read(input, true, second);
    Require(cut.problems <= read.problems, "cutting takes problems away, adds none");
    if (read.problems == 0) {
        Require(cut.problems == 0 && cut.cuts.empty(), "a table that fits has nothing to cut");
        Require(std::memcmp(first.data(), second.data(), sizeof first) == 0, "cutting changes no fitting table");
    }
    if (cut.problems > 0)
        return;
    // The table as written: with its texts cut when the table needed it.
    for (const THaltestelle& r : second)
        Require(WrittenAsImportWrites(r), "after each text come zeros");
    const std::string csv = WriteCsv(second, cut.count);
    const CsvReadResult again = Read(csv, false, first);
    Require(again.problems == 0, "an exported table reads back");
    Require(again.count == cut.count, "an exported table keeps its rows");
    Require(std::memcmp(first.data(), second.data(), sizeof first) == 0, "an exported table reads back the same");
    Require(WriteCsv(first, again.count) == csv, "an exported table exports the same");
}

// Every row the reader gives, with all it tells of it.
std::vector<std::string> RowsOf(std::string_view input, char separator, CsvLineEnd lineEnd, CsvAfterQuote afterQuote,
                                std::size_t piece, std::size_t buffer)
{
    const auto source = [input, piece](char* to, std::size_t size) mutable {
        const std::size_t n = std::min({size, piece, input.size()});
        std::memcpy(to, input.data(), n);
        input.remove_prefix(n);
        return n;
    };
    CsvReader reader(source, separator, 3, 8, buffer, afterQuote);
    std::vector<std::string> rows;
    while (reader.Next()) {
        std::string& row = rows.emplace_back();
        for (std::string_view cell : reader.Cells())
            row += std::string(cell) + '\0';
        row += std::to_string(reader.CellCount()) + ' ' + std::to_string(reader.FirstFilledBeyond()) + ' ' +
                (reader.Fault() ? reader.Fault() : "-") + ' ' + std::to_string(reader.FaultColumn()) + ' ' +
                std::to_string(static_cast<int>(reader.Ending())) + ' ' + std::to_string(reader.StrayLineBreak()) +
                ' ' + std::to_string(reader.Line()) + ' ' + std::to_string(reader.RowBegin()) + ' ' +
                std::to_string(reader.RowEnd());
        Require(reader.RowEnd() <= input.size(), "a row ends within the text");
        reader.SetLineEnd(lineEnd);
    }
    Require(reader.RowEnd() == input.size(), "the reader reads the whole text");
    return rows;
}

void CheckReader(std::string_view input)
{
    const unsigned char choice = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    const char separator = ";,\t"[choice % 3];
    const CsvLineEnd lineEnd = choice / 3 % 2 ? CsvLineEnd::CrAlone : CsvLineEnd::LfOrCrlf;
    const auto whole = [&](CsvAfterQuote afterQuote) {
        return RowsOf(input, separator, lineEnd, afterQuote, input.size() + 1, input.size() + 1);
    };
    const std::vector<std::string> strict = whole(CsvAfterQuote::Nothing);
    const std::vector<std::string> blanks = whole(CsvAfterQuote::Blanks);
    // The small pieces cost the most: they are read by one rule.
    const CsvAfterQuote afterQuote = choice / 6 % 2 ? CsvAfterQuote::Blanks : CsvAfterQuote::Nothing;
    Require(RowsOf(input, separator, lineEnd, afterQuote, 1 + choice % 5, 1 + choice % 7) ==
                (afterQuote == CsvAfterQuote::Blanks ? blanks : strict),
            "the reader gives the same rows from pieces as from the whole");
    Require(strict.size() == blanks.size(), "blanks after quotes end no row");
    for (std::size_t k = 0; k < strict.size(); ++k)
        Require(strict[k].find(CsvTextAfterQuote) != std::string::npos || strict[k] == blanks[k],
                "a row without text after a quote reads the same with blanks passed over");
}

void CheckRecords(std::string_view input)
{
    const int count = static_cast<int>(std::min<std::size_t>(input.size() / RecordSize, MaxDatensaetze));
    first.fill(THaltestelle{});
    std::memcpy(first.data(), input.data(), static_cast<std::size_t>(count) * RecordSize);
    const CsvReadResult read = Read(WriteCsv(first, count), false, second);
    Require(read.problems == 0, "exported records read back");
    Require(read.count == count, "exported records keep their number");
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        Require(SameMeaning(first[i], second[i]), "exported records keep their meaningful bytes");
        Require(WrittenAsImportWrites(second[i]), "after each text come zeros");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckCsv(input);
    CheckReader(input);
    CheckRecords(input);
    return 0;
}
