// import: a CSV table as a record file, all or nothing.
#include <cstddef>
#include <memory>
#include <optional>

#include "checkedfile.h"
#include "command.h"
#include "csvtable.h"
#include "nfc.h"

using namespace stopdata;

namespace tool {

namespace {

// Far more than 500 rows of stops can take; a larger file is refused before
// it is read into memory, a pipe once it has given one byte more.
constexpr std::size_t MaxCsvBytes = 64 << 20;

// Reads the table from a file, a pipe, or standard input ("-" or a name of
// it, such as /dev/stdin), refusing a terminal there: the tool would wait
// for a table to be typed.  Nothing when it is larger than MaxCsvBytes.
std::optional<std::string> ReadTable(const std::string& source, std::string& sourceName)
{
    const bool standardInput = source == StandardStream || NamesOpenFile(SystemFileSystem(), source, StandardInput());
    sourceName = standardInput ? StandardInputName : source;
    if (standardInput && IsTerminal(SystemFileSystem(), StandardInput()))
        throw Failure{"Standardeingabe ist ein Terminal; bitte eine Datei oder eine Pipe angeben"};
    return On(sourceName, [&] {
        if (standardInput)
            return ReadAtMost(SystemFileSystem(), StandardInput(), sourceName, MaxCsvBytes);
        Descriptor file = OpenStreamToRead(SystemFileSystem(), source);
        std::optional<std::string> bytes = ReadAtMost(SystemFileSystem(), file.Get(), source, MaxCsvBytes);
        file.Close();
        return bytes;
    });
}

int Import(const Call& call)
{
    call.ExpectOperands(2, 2);
    const std::string& source = call.Operands()[0];
    const std::string& target = call.Operands()[1];
    RefuseSameFile(source, target);
    RefuseTerminalForRecords(target);
    std::string sourceName;
    const std::optional<std::string> csv = ReadTable(source, sourceName);
    if (!csv) {
        Report(sourceName, "größer als 64 MB, keine Tabelle von höchstens 500 Haltestellen; nichts geschrieben");
        return Found;
    }

    // Each line as it is found: a table of many bad rows is not kept twice.
    const auto table = std::make_unique<TDatensaetze>();
    const CsvReadResult read = ReadCsv(*csv, {ComposeNfc, call.Has("kuerzen"), Tell, Tell}, *table);
    if (read.problems > 0)
        return RefusedFor(read.problems, read.tooLong);
    WriteRecords(*table, read.count, target);
    TellWritten(read.cuts, read.count, target);
    return Clean;
}

}  // namespace

const Command ImportCommand{
    "import",
    "  haltestellen-datei import [--kuerzen] QUELLE.csv DATEI\n",
    "  import    schreibt eine CSV-Tabelle als Haltestellen-Datei oder nennt\n"
    "            jeden Fehler darin; „-“ als QUELLE.csv liest die Standardeingabe,\n"
    "            „-“ als DATEI schreibt die Datensätze auf die Standardausgabe;\n"
    "            kein Terminal, unter keinem Namen\n"
    "  --kuerzen speichert zu lange Texte gekürzt, wie „Ändern“ im Fenster,\n"
    "            statt die Tabelle abzulehnen\n",
    {{"kuerzen"}},
    Import,
};

}  // namespace tool
