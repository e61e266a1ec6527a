// pruefen: what loading a record file would refuse or cut.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "checkedfile.h"
#include "command.h"
#include "recordfile.h"

using namespace stopdata;

namespace tool {

namespace {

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
int Pruefen(const Call& call)
{
    call.ExpectOperands(1, 1);
    const std::string& path = call.Operands()[0];
    long long findings = 0;
    On(path, [&] {
        Descriptor file = OpenToLoad(SystemFileSystem(), path);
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
        if (const std::optional<std::string> note = TornFileNote(path)) {
            std::printf("%s\n", note->c_str());
            ++findings;
        }
    });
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
