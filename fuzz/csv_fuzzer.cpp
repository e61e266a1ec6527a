// Fuzz target for the CSV table: arbitrary bytes are read as a CSV table,
// with the composition the command-line tool uses.  Either the reader
// refuses them, every problem naming its row, or the table it gives,
// written as CSV and read again, gives the same table and the same CSV.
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

// "Zeile N: ..." or "Zeile N, Spalte ...: ...", N from 1 on.
bool NamesItsRow(std::string_view problem)
{
    constexpr std::string_view Zeile = "Zeile ";
    if (problem.substr(0, Zeile.size()) != Zeile)
        return false;
    problem.remove_prefix(Zeile.size());
    const std::size_t digits = problem.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || problem[0] == '0')
        return false;
    problem.remove_prefix(digits);
    return problem.substr(0, 2) == ": " || problem.substr(0, 9) == ", Spalte ";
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

void CheckCsv(std::string_view input)
{
    const CsvReadResult read = ReadCsv(input, ComposeNfc, first);
    if (!read.problems.empty()) {
        Require(read.problems.size() <= MaxCsvProblems, "at most 20 problems are listed");
        for (const std::string& problem : read.problems)
            Require(NamesItsRow(problem), "every problem names its row");
        return;
    }
    Require(read.unlisted == 0, "no problem goes unlisted");
    Require(read.count >= 0 && read.count <= MaxDatensaetze, "at most 500 records are read");
    for (const THaltestelle& r : first)
        Require(WrittenAsImportWrites(r), "after each text come zeros");

    const std::string csv = WriteCsv(first, read.count);
    const CsvReadResult again = ReadCsv(csv, ComposeNfc, second);
    Require(again.problems.empty(), "an exported table reads back");
    Require(again.count == read.count, "an exported table keeps its rows");
    Require(std::memcmp(first.data(), second.data(), sizeof first) == 0, "an exported table reads back the same");
    Require(WriteCsv(second, again.count) == csv, "an exported table exports the same");
}

void CheckRecords(std::string_view input)
{
    const int count = static_cast<int>(std::min<std::size_t>(input.size() / RecordSize, MaxDatensaetze));
    first.fill(THaltestelle{});
    std::memcpy(first.data(), input.data(), static_cast<std::size_t>(count) * RecordSize);
    const CsvReadResult read = ReadCsv(WriteCsv(first, count), ComposeNfc, second);
    Require(read.problems.empty(), "exported records read back");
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
    CheckRecords(input);
    return 0;
}
