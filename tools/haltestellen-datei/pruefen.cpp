// pruefen: what loading a record file would refuse or cut.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "checkedfile.h"
#include "command.h"
#include "recordfile.h"

using namespace stopdata;

namespace tool {

namespace {

using Tells = std::function<void(const std::string&)>;

// The length byte of a short string may claim more characters than its capacity N. Example: N=40
// with length byte 45 reports "Längenbyte 45 ist größer als 40" and counts 1.
template <std::size_t N>
int CheckLength(long long number, const char* field, const TShortString<N>& text, const Tells& found)
{
    if (text.Length <= N)
        return 0;
    found("Datensatz " + std::to_string(number) + ", Feld " + field + ": Längenbyte " + std::to_string(text.Length) +
          " ist größer als " + std::to_string(N));
    return 1;
}

// number is 1-based. A vehicle type is valid from 0 to FahrzeugtypAnzahl-1, and each bad field
// adds 1 to the findings.
int CheckRecord(long long number, const THaltestelle& r, const Tells& found)
{
    int findings = CheckLength(number, "Haltestelle", r.Haltestelle, found) +
                   CheckLength(number, "Stadtteil", r.Stadtteil, found) +
                   CheckLength(number, "Werbung", r.Werbung, found);
    if (r.Fahrzeugtyp >= FahrzeugtypAnzahl) {
        found("Datensatz " + std::to_string(number) + ", Feld Fahrzeugtyp: " + std::to_string(r.Fahrzeugtyp) +
              " ist größer als " + std::to_string(FahrzeugtypAnzahl - 1));
        ++findings;
    }
    return findings;
}

}  // namespace

// Reads the bytes itself, so that it can report what loading refuses or
// cuts.
long long CheckRecordFile(const std::string& path, const std::function<void(long long count)>& counted,
                          const Tells& found)
{
    long long findings = 0;
    On(path, [&] {
        Descriptor file = OpenToLoad(SystemFileSystem(), path);
        const std::int64_t size = RegularSize(SystemFileSystem(), file);
        // Example: a size of 3*RecordSize+10 bytes gives count 3 and rest 10. The rest is
        // reported, but the three whole records are still checked.
        const long long count = size / static_cast<std::int64_t>(RecordSize);
        const long long rest = size % static_cast<std::int64_t>(RecordSize);
        // Called before any finding, so the count line comes first in the output.
        counted(count);
        if (rest > 0) {
            found("Rest am Dateiende: " + Counted(rest, "Byte", "Bytes") + ", kürzer als ein Datensatz (" +
                  std::to_string(RecordSize) + " Bytes)");
            ++findings;
        }
        std::vector<THaltestelle> part;
        // Records are read in chunks of at most MaxDatensaetze, so memory stays bounded even for a
        // huge file. first carries the record numbers from one chunk to the next.
        for (long long first = 0; first < count; first += MaxDatensaetze) {
            part.resize(static_cast<std::size_t>(std::min<long long>(count - first, MaxDatensaetze)));
            // Each read continues where the previous one stopped, so the chunks must be read in
            // order.
            ReadExactly(SystemFileSystem(), file, part.data(), part.size() * RecordSize);
            for (std::size_t k = 0; k < part.size(); ++k)
                findings += CheckRecord(first + static_cast<long long>(k) + 1, part[k], found);
        }
        file.Close();
        // Reported after all records are checked, so records beyond the limit are still checked
        // one by one.
        if (count > MaxDatensaetze) {
            // A finding, unlike the closing count, without a full stop.
            std::string finding = ETooManyRecords().what();
            if (finding.ends_with('.'))
                finding.pop_back();
            found(finding);
            ++findings;
        }
        // A note returned for the file counts as one more finding.
        if (const std::optional<std::string> note = TornFileNote(path)) {
            found(*note);
            ++findings;
        }
    });
    return findings;
}

namespace {

// Prints the count, each finding and a summary line. The exit code is Found as soon as any finding
// was made.
int Pruefen(const Call& call)
{
    call.ExpectOperands(1, 1);
    const std::string& path = call.Operands()[0];
    const auto print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    const long long findings = CheckRecordFile(path, [&](long long count) { print(Datensaetze(count)); }, print);
    if (findings == 0)
        std::printf("Keine Auffälligkeiten.\n");
    else
        std::printf("%s.\n", Counted(findings, "Auffälligkeit", "Auffälligkeiten").c_str());
    FinishStandardOutput();
    return findings == 0 ? Clean : Found;
}

}  // namespace

const Command PruefenCommand{
    "pruefen",
    "  haltestellen-datei pruefen DATEI\n",
    "  pruefen   zeigt die Zahl der Datensätze und alles, was das Programm beim\n"
    "            Laden nicht oder nur gekürzt lesen würde, und die Kopie der alten\n"
    "            Daten neben einer halb geschriebenen Datei\n",
    {},
    Pruefen,
};

}  // namespace tool
