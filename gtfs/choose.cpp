// The stations chosen, their texts checked and their records made.
#include "choose.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "codepage.h"
#include "fields.h"
#include "textcheck.h"

namespace gtfs {

namespace {

// Mean Earth radius, which makes Distance return kilometres to match the area's kilometres.
constexpr double EarthRadius = 6371;  // kilometres
// One size serves both texts checked here, taken from the name field's character array.
constexpr std::size_t TextField = sizeof stopdata::THaltestelle::Haltestelle.Chars;  // 30, as Stadtteil

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Count(1, "Station", "Stationen") gives "1 Station"; Count(3, …) gives "3 Stationen".
std::string Count(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The station's place in messages: "stops.txt, Zeile 7 (stop_id „HBF“)".
std::string Where(const Station& station)
{
    return std::string(StopsTxt) + ", Zeile " + std::to_string(station.fileLine) + " (stop_id " +
           stopdata::Shown(station.stopId) + ")";
}

// One of the record's texts, checked; its Windows-1252 bytes, cut when
// allowed, or nothing, with the problem told.
std::optional<std::string> Checked(const Station& station, const char* field, const std::string& text,
                                   bool cutLongTexts, Choice& choice)
{
    const std::string where = Where(station) + ", " + field + ": ";
    // A cell beyond 1 KB was cut by the reader, maybe inside a character.
    const bool huge = text.size() > FeedTable::MaxCellBytes;
    const std::size_t length = stopdata::CharacterCount(text);
    const bool tooLong = huge || length > TextField;
    // When cutting is allowed, only the first TextField characters are checked for characters
    // outside Windows-1252, so anything past the cut cannot cause a problem.
    const std::string stored(cutLongTexts ? stopdata::FirstCharacters(text, TextField) : std::string_view(text));
    const std::string foreign = stopdata::ForeignCharacters(stored);
    if (!foreign.empty())
        choice.problems.push_back(where + stopdata::Shown(text) + ": " + foreign + " gibt es in Windows-1252 nicht");
    // A text that is both too long and foreign yields two problems but counts once in tooLong; a
    // foreign-only text returns nothing without counting.
    if (tooLong && !cutLongTexts) {
        ++choice.tooLong;
        const std::string size = huge ? " ist länger als 1 KB" : " hat " + std::to_string(length) + " Zeichen";
        choice.problems.push_back(where + stopdata::Shown(text) + size + ", erlaubt sind " +
                                  std::to_string(TextField));
        return std::nullopt;
    }
    if (!foreign.empty())
        return std::nullopt;
    // The note of a cut is only added once the text is known to convert.
    if (tooLong)
        choice.notes.push_back(where + stopdata::Shown(text) + " gekürzt auf " + stopdata::Shown(stored, TextField));
    return stopdata::Utf8ToWin1252(stored);
}

// The station's ten line numbers with the most stop times (equal counts:
// the smaller number first), in ascending order; those left out are told.
stopdata::TLinienWerte Lines(const Timetable& timetable, const Station& station, Choice& choice)
{
    // A route whose number is 0 adds nothing. Stop times of routes sharing a number are summed,
    // and the map keeps numbers ascending.
    std::map<int, std::uint64_t> byNumber;
    for (const Service& service : station.services)
        if (const int number = timetable.routes[static_cast<std::size_t>(service.route)].lineNumber.number)
            byNumber[number] += service.stopTimes;
    std::vector<std::pair<int, std::uint64_t>> numbers(byNumber.begin(), byNumber.end());
    // The stable sort keeps ascending numbers among equal counts. For {3:10, 5:10, 7:20} it gives
    // 7, 3, 5, so with room for two, 7 and 3 are kept.
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    stopdata::TLinienWerte lines{};
    const std::size_t kept = std::min<std::size_t>(numbers.size(), stopdata::LinienAnzahl);
    for (std::size_t k = 0; k < kept; ++k)
        lines[k] = numbers[k].first;
    // Only the kept entries are sorted; slots beyond them stay 0.
    std::sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept));
    if (numbers.size() > kept) {
        std::vector<int> left;
        for (std::size_t k = kept; k < numbers.size(); ++k)
            left.push_back(numbers[k].first);
        std::sort(left.begin(), left.end());
        std::string list;
        for (int number : left)
            list += (list.empty() ? "" : ", ") + std::to_string(number);
        choice.notes.push_back(Where(station) + ": " + Count(numbers.size(), "Linie", "Linien") +
                               ", nur zehn passen; nicht aufgenommen (die mit den wenigsten Halten): " + list);
    }
    return lines;
}

// The vehicle with the most stop times; equal counts go to the one first
// in the window's list.
Vehicle VehicleAt(const Timetable& timetable, const Station& station)
{
    // Counts are indexed by the Vehicle value. max_element returns the first maximum, so ties and
    // a station with no services go to the lowest value.
    std::uint64_t counts[VehicleCount] = {};
    for (const Service& service : station.services)
        counts[static_cast<int>(timetable.routes[static_cast<std::size_t>(service.route)].vehicle)] += service.stopTimes;
    return static_cast<Vehicle>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
}

bool Served(const Timetable& timetable, const Station& station, const std::vector<std::string>& lines)
{
    // Each given line is trimmed before comparing, and the route name is compared as stored. One
    // matching route is enough.
    return std::any_of(station.services.begin(), station.services.end(), [&](const Service& service) {
        const std::string& name = timetable.routes[static_cast<std::size_t>(service.route)].name;
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return Trimmed(line) == name; });
    });
}

// Which options would leave fewer stations than now.
std::string Narrowing(const Choices& choices)
{
    // An option already given is left out of the list. --ort is suggested with --ort-aus-namen
    // when districts are not being split from names.
    std::string options = "--linie";
    options += choices.area ? "" : ", --umkreis";
    options += choices.district ? "" : (choices.districtFromName ? ", --ort" : ", --ort (mit --ort-aus-namen)");
    return options + ", --agentur oder --datum";
}

struct Chosen {
    const Station* station;
    NameAndDistrict texts;
};

struct Record {
    std::string name;      // Windows-1252, as stored
    std::string district;  // the same
    const Station* station;
};

}  // namespace

// Haversine distance. Clamping sqrt(h) to 1 keeps asin defined when rounding pushes it just above
// 1 for nearly opposite points.
double Distance(const Position& a, const Position& b)
{
    const double dLat = Radians(b.latitude - a.latitude), dLon = Radians(b.longitude - a.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(Radians(a.latitude)) * std::cos(Radians(b.latitude)) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    return 2 * EarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// "Hauptbahnhof (Mitte)" splits at the last " (" into "Hauptbahnhof" and "Mitte": for "A (B)",
// open is 1 and substr(3, 5−1−3) is "B". Otherwise "Mitte, Hauptbahnhof" splits at the first ", "
// with the district before it. Any other name stays whole with an empty district.
NameAndDistrict SplitName(std::string_view name)
{
    const std::size_t open = name.rfind(" (");
    if (name.ends_with(')') && open != std::string_view::npos)
        return {std::string(Trimmed(name.substr(0, open))),
                std::string(Trimmed(name.substr(open + 2, name.size() - open - 3)))};
    const std::size_t comma = name.find(", ");
    if (comma != std::string_view::npos)
        return {std::string(Trimmed(name.substr(comma + 2))), std::string(Trimmed(name.substr(0, comma)))};
    return {std::string(name), {}};
}

// Stations pass the line, area and district filters in turn. The chosen set is refused when too
// large or empty, before any text is checked. If any text has a problem, the choice is returned
// with nothing stored; otherwise records fill table slots 0 onward in sorted order.
Choice Choose(const Timetable& timetable, const Choices& choices, stopdata::TDatensaetze& table)
{
    std::vector<Chosen> chosen;
    for (const Station& station : timetable.stations) {
        if (!choices.lines.empty() && !Served(timetable, station, choices.lines))
            continue;
        // When an area is given, a station without a position is dropped; one at exactly the given
        // distance is kept.
        if (choices.area && (!station.position || Distance(*station.position, {choices.area->latitude,
                                                                                choices.area->longitude}) >
                                                      choices.area->kilometres))
            continue;
        NameAndDistrict texts = choices.districtFromName ? SplitName(station.name) : NameAndDistrict{station.name, {}};
        // Without --ort-aus-namen the district is empty, so only an empty --ort value matches.
        if (choices.district && texts.district != *choices.district)
            continue;
        chosen.push_back({&station, std::move(texts)});
    }
    if (chosen.size() > static_cast<std::size_t>(stopdata::MaxDatensaetze))
        throw EFeedRefused(std::to_string(chosen.size()) + " Stationen gewählt, in eine Datei passen höchstens " +
                           std::to_string(stopdata::MaxDatensaetze) + "; weniger wählen " + Narrowing(choices) +
                           ", die Namen dafür zeigt --uebersicht");
    if (chosen.empty())
        throw EFeedRefused(timetable.stations.empty()
                               ? std::string("keine Station, an der eine gezählte Fahrt hält")
                               : "keine der " + Count(timetable.stations.size(), "Station", "Stationen") +
                                     " mit Fahrten passt zu den Angaben; die Namen für --linie und --agentur "
                                     "zeigt --uebersicht");

    Choice choice;
    std::vector<Record> records;
    for (const Chosen& c : chosen) {
        const std::optional<std::string> name =
            Checked(*c.station, "Haltestelle", c.texts.name, choices.cutLongTexts, choice);
        const std::optional<std::string> district =
            Checked(*c.station, "Stadtteil", c.texts.district, choices.cutLongTexts, choice);
        if (name && district)
            records.push_back({*name, *district, c.station});
    }
    // A single problem in any station returns before anything is stored, leaving the table
    // untouched and count at 0.
    if (!choice.problems.empty())
        return choice;

    // By the stored bytes, as "Sortieren" compares them.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.name, a.district, a.station->stopId) < std::tie(b.name, b.district, b.station->stopId);
    });
    // Cut notes are set aside so that route notes, then the notes added by Lines while storing,
    // come before them.
    std::vector<std::string> cuts = std::move(choice.notes);
    choice.notes.clear();
    // What the records' routes' names read as, each name once.
    std::set<std::string_view> namesTold;
    for (const Record& record : records) {
        for (const Service& service : record.station->services) {
            const Route& route = timetable.routes[static_cast<std::size_t>(service.route)];
            // Each route name is looked at once across all records. The views point into
            // timetable.routes, which outlives this loop.
            if (!namesTold.insert(route.name).second)
                continue;
            if (std::string note = LineNote(route.name, route.lineNumber); !note.empty())
                choice.notes.push_back(std::string(RoutesTxt) + ": " + note);
        }
    }
    for (const Record& record : records) {
        // count++ numbers the slots 0, 1, … in sorted order. The advertising text is always left
        // empty.
        StoreFields(table, choice.count++, record.name, record.district, "", Lines(timetable, *record.station, choice),
                    static_cast<int>(VehicleAt(timetable, *record.station)));
    }
    choice.notes.insert(choice.notes.end(), cuts.begin(), cuts.end());
    return choice;
}

}  // namespace gtfs
