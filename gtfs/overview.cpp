// The overview of a feed (--uebersicht): the names a user needs for
// --agentur and --linie, and what each route name gives.
#include <algorithm>
#include <map>
#include <set>

#include "choose.h"
#include "textcheck.h"

namespace gtfs {

namespace {

// Picks the plural by count: 1 gives "1 Station", while 0 or 3 give "0 Stationen" and "3
// Stationen".
std::string Stations(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " Station" : " Stationen");
}

// The routes of one name.
struct Name {
    LineNumber line;
    std::set<Vehicle> vehicles;
    // Counts each station once, however many routes of this name serve it.
    std::size_t stations = 0;
};

}  // namespace

std::string Overview(const Timetable& timetable)
{
    std::string out;
    if (!timetable.agencies.empty()) {
        out += "Agenturen (agency_id, agency_name):\n";
        for (const Agency& agency : timetable.agencies)
            out += "  " + stopdata::Shown(agency.id) + "  " + stopdata::Shown(agency.name) + "\n";
    } else {
        // Without agency.txt, lists the routes' distinct agency_id values, sorted by the set, an
        // empty id among them if any route has one.
        std::set<std::string> ids;
        for (const Route& route : timetable.routes)
            ids.insert(route.agencyId);
        out += "Agenturen (agency_id der Linien, ohne agency.txt):\n";
        for (const std::string& id : ids)
            out += "  " + stopdata::Shown(id) + "\n";
    }

    // Keyed by route_short_name, so routes sharing a name merge into one entry, in name order.
    std::map<std::string, Name> names;
    for (const Route& route : timetable.routes) {
        Name& name = names[route.name];
        // Each route overwrites the line number, so the last route of a name decides it.
        name.line = route.lineNumber;
        name.vehicles.insert(route.vehicle);
    }
    for (const Station& station : timetable.stations) {
        // Views into the routes' names; the set makes several services of one name at a station
        // count once.
        std::set<std::string_view> serving;
        for (const Service& service : station.services)
            serving.insert(timetable.routes[static_cast<std::size_t>(service.route)].name);
        for (std::string_view name : serving)
            ++names.find(std::string(name))->second.stations;
    }
    // Line numbers first, by number, then the names that give none.
    std::vector<const std::pair<const std::string, Name>*> order;
    for (const auto& entry : names)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        const int x = a->second.line.number, y = b->second.line.number;
        // Numbered entries come before unnumbered ones and ascend among themselves; stable_sort
        // keeps name order among equal numbers, so numbers 7, 0, 3 give 3, 7, 0.
        return x != 0 && (y == 0 || x < y);
    });
    out += "Linien (route_short_name, Fahrzeugtyp, Liniennummer, Stationen mit Fahrten):\n";
    for (const auto* entry : order) {
        const Name& name = entry->second;
        std::string vehicles;
        for (Vehicle vehicle : name.vehicles)
            vehicles += (vehicles.empty() ? "" : ", ") +
                        std::string(stopdata::FahrzeugtypNamen[static_cast<std::size_t>(vehicle)]);
        // With no number, shows the reason the line number gives instead.
        const std::string line =
            name.line.number ? "Linie " + std::to_string(name.line.number) : std::string(name.line.why);
        out += "  " + stopdata::Shown(entry->first) + "  " + vehicles + "  " + line + "  " + Stations(name.stations) +
               "\n";
    }
    return out;
}

}  // namespace gtfs
