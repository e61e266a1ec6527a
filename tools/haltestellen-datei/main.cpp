// haltestellen-datei: checks a record file, and exchanges it with
// spreadsheets as a CSV table.  See haltestellen-datei.1.in.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "checkedfile.h"
#include "commandline.h"
#include "csvtable.h"
#include "nfc.h"
#include "recordfile.h"

using namespace stopdata;

namespace {

constexpr int Clean = 0;
constexpr int Found = 1;   // findings in the file, or a refused CSV table
constexpr int Failed = 2;  // a file that cannot be read or written, too little memory, an unforeseen error, or wrong usage

// Far more than 500 rows of stops can take; a larger file is refused before
// it is read into memory, a pipe once it has given one byte more.
constexpr std::size_t MaxCsvBytes = 64 << 20;

const char* const Usage = R"(Aufruf:
  haltestellen-datei pruefen DATEI
  haltestellen-datei export DATEI [ZIEL.csv]
  haltestellen-datei import [--kuerzen] QUELLE.csv DATEI
  haltestellen-datei --help | --version
)";

const char* const Help = R"(
Prüft eine Haltestellen-Datei und tauscht sie als CSV-Tabelle mit einer
Tabellenkalkulation aus.

  pruefen   zeigt die Zahl der Datensätze und alles, was das Programm beim
            Laden nicht oder nur gekürzt lesen würde
  export    schreibt die Datensätze als CSV (UTF-8, Trennzeichen „;“) nach
            ZIEL.csv oder, ohne ZIEL.csv, auf die Standardausgabe; auch eine
            Pipe, eine benannte Pipe, ein Terminal oder /dev/null (NUL)
            bekommt alle Bytes
  import    schreibt eine CSV-Tabelle als Haltestellen-Datei oder nennt
            jeden Fehler darin; „-“ als QUELLE.csv liest die Standardeingabe
  --kuerzen speichert zu lange Texte gekürzt, wie „Ändern“ im Fenster,
            statt die Tabelle abzulehnen

„export“ in eine Datei und „import“ speichern wie das Fenster. Gespeichert
wird ganz oder gar nicht: Bei einem gemeldeten Fehler bleibt jede Datei
Byte für Byte, wie sie war. Geschrieben wird erst eine neue Datei neben
dem Ziel, die es dann ersetzt; lässt sich das Ziel beschreiben, aber nicht
ersetzen, wird es an Ort und Stelle überschrieben und bei einem Fehler
wiederhergestellt. Nur ein Stromausfall oder Systemabsturz mitten darin
oder ein Fehler auch beim Wiederherstellen kann es dann unvollständig
zurücklassen; schlägt erst das Synchronisieren des Ordners nach dem
Ersetzen fehl, wird das gemeldet, obwohl die neue Datei schon an ihrer
Stelle steht. Ausführlich: docs/reliability.md in den Quellen des
Programms.

Rückgabewert: 0 in Ordnung; 1 Auffälligkeiten gefunden oder CSV abgelehnt;
2 Datei nicht lesbar oder nicht schreibbar, zu wenig Arbeitsspeicher,
unerwarteter Fehler oder falscher Aufruf.
)";

void Report(const std::string& path, const std::string& message)
{
    std::fprintf(stderr, "haltestellen-datei: %s: %s\n", path.c_str(), message.c_str());
}

// A file that could not be read or written, by the name the user gave it
// (or "Standardausgabe"), with the message of its error.  main reports it
// and exits with Failed.
struct FileFailure {
    std::string name;
    std::string message;
};

// Runs step, which works on the file name: any error of it but a lack of
// memory becomes a FileFailure naming that file.
template <typename Step>
auto On(const std::string& name, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw FileFailure{name, e.what()};
    }
}

// "1 Datensatz", "2 Datensätze": a count with its noun in the right number.
std::string Counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Datensaetze(long long count)
{
    return Counted(count, "Datensatz", "Datensätze");
}

FileChooser Choose(const std::string& path)
{
    return [path] { return std::optional<std::string>(path); };
}

template <std::size_t N>
int CheckLength(long long number, const char* field, const TShortString<N>& text)
{
    if (text.Length <= N)
        return 0;
    std::printf("Datensatz %lld, Feld %s: Längenbyte %d ist größer als %zu\n", number, field, text.Length, N);
    return 1;
}

int CheckRecord(long long number, const THaltestelle& r)
{
    int findings = CheckLength(number, "Haltestelle", r.Haltestelle) + CheckLength(number, "Stadtteil", r.Stadtteil) +
                   CheckLength(number, "Werbung", r.Werbung);
    if (r.Fahrzeugtyp >= FahrzeugtypAnzahl) {
        std::printf("Datensatz %lld, Feld Fahrzeugtyp: %d ist größer als %d\n", number, r.Fahrzeugtyp,
                    FahrzeugtypAnzahl - 1);
        ++findings;
    }
    return findings;
}

// Reads the bytes itself, so that it can report what loading refuses or
// cuts: every record of a file of any size, in parts of 500 records.
int Pruefen(const std::string& path)
{
    long long findings = 0;
    On(path, [&] {
        Descriptor file = OpenToRead(SystemFileSystem(), path);
        const std::int64_t size = RegularSize(SystemFileSystem(), file);
        const long long count = size / static_cast<std::int64_t>(RecordSize);
        const long long rest = size % static_cast<std::int64_t>(RecordSize);
        std::printf("%s\n", Datensaetze(count).c_str());
        if (rest > 0) {
            std::printf("Rest am Dateiende: %s, kürzer als ein Datensatz (%zu Bytes)\n",
                        Counted(rest, "Byte", "Bytes").c_str(), RecordSize);
            ++findings;
        }
        std::vector<THaltestelle> part;
        for (long long first = 0; first < count; first += MaxDatensaetze) {
            part.resize(static_cast<std::size_t>(std::min<long long>(count - first, MaxDatensaetze)));
            ReadExactly(SystemFileSystem(), file, part.data(), part.size() * RecordSize);
            for (std::size_t k = 0; k < part.size(); ++k)
                findings += CheckRecord(first + static_cast<long long>(k) + 1, part[k]);
        }
        file.Close();
        if (count > MaxDatensaetze) {
            // A finding, unlike the closing count, without a full stop.
            std::string finding = ETooManyRecords().what();
            if (finding.ends_with('.'))
                finding.pop_back();
            std::printf("%s\n", finding.c_str());
            ++findings;
        }
    });
    if (findings == 0)
        std::printf("Keine Auffälligkeiten.\n");
    else
        std::printf("%s.\n", Counted(findings, "Auffälligkeit", "Auffälligkeiten").c_str());
    return findings == 0 ? Clean : Found;
}

int Export(const std::string& source, const std::optional<std::string>& target)
{
    const auto table = std::make_unique<TDatensaetze>();
    RecordIndices indices;
    const int count = On(source, [&] { return LoadRecords(*table, indices, Choose(source)).value_or(0); });
    const std::string csv = WriteCsv(*table, count);
    const std::string targetName = target.value_or("Standardausgabe");
    // A target that is where standard output goes, as /dev/stdout is, gets
    // no report of what was written: it would land in the table.
    const bool toStandardOutput = !target || NamesOpenFile(SystemFileSystem(), *target, StandardOutput());
    On(targetName, [&] {
        if (target)
            WriteToPath(SystemFileSystem(), *target, csv);
        else
            WriteToOpen(SystemFileSystem(), StandardOutput(), targetName, csv);
    });
    if (!toStandardOutput)
        std::printf("%s nach %s geschrieben.\n", Datensaetze(count).c_str(), target->c_str());
    return Clean;
}

// Reads the table from a file, a pipe, or standard input ("-" or a name of
// it, such as /dev/stdin), refusing a terminal there: the tool would wait
// for a table to be typed.
int Import(const std::string& source, const std::string& target, bool cutLongTexts)
{
    const bool standardInput = source == "-" || NamesOpenFile(SystemFileSystem(), source, StandardInput());
    const std::string sourceName = standardInput ? "Standardeingabe" : source;
    if (standardInput && IsTerminal(SystemFileSystem(), StandardInput())) {
        std::fprintf(stderr, "haltestellen-datei: Standardeingabe ist ein Terminal; bitte eine Datei oder eine "
                             "Pipe angeben\n");
        return Failed;
    }
    const std::optional<std::string> csv = On(sourceName, [&] {
        if (standardInput)
            return ReadAtMost(SystemFileSystem(), StandardInput(), sourceName, MaxCsvBytes);
        Descriptor file = OpenStreamToRead(SystemFileSystem(), source);
        std::optional<std::string> bytes = ReadAtMost(SystemFileSystem(), file.Get(), source, MaxCsvBytes);
        file.Close();
        return bytes;
    });
    if (!csv) {
        Report(sourceName, "größer als 64 MB, keine Tabelle von höchstens 500 Haltestellen; nichts geschrieben");
        return Found;
    }

    // Each line as it is found: a table of many bad rows is not kept twice.
    const auto tell = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const auto table = std::make_unique<TDatensaetze>();
    const CsvReadResult read = ReadCsv(*csv, {ComposeNfc, cutLongTexts, tell, tell}, *table);
    if (read.problems > 0) {
        std::fprintf(stderr, "%d Fehler, nichts geschrieben.\n", read.problems);
        return Found;
    }
    On(target, [&] { SaveRecords(*table, read.count, Choose(target)); });
    for (const std::string& cut : read.cuts)
        tell(cut);
    std::printf("%s nach %s geschrieben.\n", Datensaetze(read.count).c_str(), target.c_str());
    return Clean;
}

int WrongUsage(const std::string& why)
{
    std::fprintf(stderr, "haltestellen-datei: %s\n%s", why.c_str(), Usage);
    return Failed;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        return WrongUsage("Befehl fehlt");
    const std::string& command = args[0];
    const std::size_t operands = args.size() - 1;
    if (command == "--help" && operands == 0) {
        std::printf("%s%s", Usage, Help);
        return Clean;
    }
    if (command == "--version" && operands == 0) {
        std::printf("haltestellen-datei %s\n", HALTESTELLEN_VERSION);
        return Clean;
    }
    if (command == "pruefen" && operands == 1)
        return Pruefen(args[1]);
    if (command == "export" && (operands == 1 || operands == 2))
        return Export(args[1], operands == 2 ? std::optional<std::string>(args[2]) : std::nullopt);
    if (command == "import") {
        const bool cut = operands > 0 && args[1] == "--kuerzen";
        if (operands == (cut ? 3u : 2u))
            return Import(args[operands - 1], args[operands], cut);
        if (operands == 3 && args[1].starts_with("--"))
            return WrongUsage("unbekannte Angabe „" + args[1] + "“ für „import“");
    }
    if (command == "--help" || command == "--version" || command == "pruefen" || command == "export" ||
        command == "import")
        return WrongUsage("falsche Zahl von Angaben für „" + command + "“");
    return WrongUsage("unbekannter Befehl „" + command + "“");
}

}  // namespace

int main(int argc, char** argv)
{
    // Writing beyond the file size limit (ulimit -f) then fails with a
    // message instead of ending the program.  Windows has no such limit.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    PrintUtf8ToConsole();
    int status = Failed;
    // Every failure ends here, reported once.  Memory running out, or
    // anything unforeseen, comes before a file is written: each command
    // makes what it writes in memory first.
    try {
        status = Run(Arguments(argc, argv));
    } catch (const FileFailure& failure) {
        std::fflush(stdout);  // what was printed stands before the report
        Report(failure.name, failure.message);
        return Failed;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "haltestellen-datei: Zu wenig Arbeitsspeicher; nichts geschrieben\n");
        return Failed;
    } catch (...) {
        std::fprintf(stderr, "haltestellen-datei: Unerwarteter Fehler; nichts geschrieben\n");
        return Failed;
    }
    // What went to standard output must have arrived, or the status says so.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Report("Standardausgabe", LastSystemError(SystemFileSystem(), "").what());
        return Failed;
    }
    return status;
}
