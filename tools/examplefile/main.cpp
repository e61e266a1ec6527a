// Writes the example record file that a new user can load with
// "Datei" -> "Laden": made-up stops of a made-up German town.
//
//     make_example_file examples/haltestellen.dat
#include <cstdio>
#include <string>

#include "codepage.h"
#include "recordfile.h"

using namespace stopdata;

namespace {

// One made-up stop in the form StoreFields takes it: name, district and Werbung are written here
// in UTF-8 and pass through Bytes before they are stored, and lines is a brace list of up to four
// line numbers here.
struct Stop {
    const char* name;
    const char* district;
    TLinienWerte lines;
    const char* werbung;
    int type;  // 0 Bus, 1 Straßenbahn, 2 S-Bahn, 3 U-Bahn, 4 sonstiges
};

// Twenty stops, stored in this order into slots 0 to 19. Gewerbepark has an empty Werbung, so the
// file also holds a record without one.
const Stop Stops[] = {
    {"Hauptbahnhof", "Altstadt", {1, 4, 12, 33}, "Bäckerei Müller – frische Brötchen ab 6 Uhr", 2},
    {"Rathausplatz", "Altstadt", {1, 4, 7}, "Stadtbücherei: Lesesommer für alle", 1},
    {"Marktstraße", "Altstadt", {4, 7}, "Wochenmarkt dienstags und freitags", 1},
    {"Schloßgarten", "Altstadt", {12}, "Führungen täglich um 14 Uhr", 0},
    {"Universität", "Nordviertel", {3, 33}, "Mensa geöffnet – Essen ab 2,50 €", 3},
    {"Nordfriedhof", "Nordviertel", {3}, "Gärtnerei Blumenreich", 0},
    {"Am Wasserturm", "Nordviertel", {3, 17}, "Ihr Reisebüro: Sommer, Sonne, Süden", 0},
    {"Lindenallee", "Südstadt", {7, 17}, "Zahnarztpraxis Dr. Weiß", 1},
    {"Südbad", "Südstadt", {7}, "Schwimmkurse für Groß und Klein", 1},
    {"Brückenstraße", "Südstadt", {17, 42}, "Fahrradladen Speiche & Kette", 0},
    {"Messe/Ost", "Oststadt", {12, 33}, "Möbelmesse im März", 3},
    {"Ostkreuz", "Oststadt", {1, 12, 42}, "Autohaus Köhler – Probefahrt gratis", 2},
    {"Gewerbepark", "Oststadt", {42}, "", 0},
    {"Hafen", "Westhafen", {9}, "Hafenrundfahrt stündlich", 4},
    {"Fähranleger", "Westhafen", {9}, "Fischbrötchen bei Jörg", 4},
    {"Westpark", "Westhafen", {4, 9, 17}, "Sommerkino im Park", 1},
    {"Klinikum", "Weststadt", {3, 17, 42}, "Apotheke am Klinikum – rund um die Uhr", 0},
    {"Sportplatz", "Weststadt", {42}, "Turnverein 1888 sucht Übungsleiter", 0},
    {"Flughafen", "Feldmark", {33}, "Parken am Flughafen ab 5 € pro Tag", 2},
    {"Dorfplatz Grünau", "Grünau", {99}, "Hofladen: Äpfel, Eier, Kartoffeln", 0},
};

// value() is taken with no check of its own. Every text in Stops, with its umlauts, ß, € and
// dashes, must therefore have a form in Windows-1252.
std::string Bytes(const char* utf8)
{
    return Utf8ToWin1252(utf8).value();
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the target path. Anything else prints the usage and ends with 2.
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s DATEI\n", argv[0]);
        return 2;
    }
    // Brace-initialized, so the slots that no stop fills are zeroed rather than left undefined.
    TDatensaetze table{};
    RecordIndices indices;
    int slot = 0;
    for (const Stop& stop : Stops) {
        StoreFields(table, slot, Bytes(stop.name), Bytes(stop.district), Bytes(stop.werbung), stop.lines,
                    stop.type);
        // Each slot is passed to SetLastIndex right after it is stored, so the last call gets 19.
        indices.SetLastIndex(slot++);
    }
    try {
        // SaveRecords asks a callback for the path as an optional; this one always gives argv[1].
        // A failure to save arrives as an exception, which is printed before the tool ends with 1.
        SaveRecords(table, indices, [path = std::string(argv[1])] { return std::optional(path); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
