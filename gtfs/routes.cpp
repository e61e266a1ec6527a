// routes.txt: each route's name, line number, vehicle and agency.
#include <algorithm>

#include "fields.h"
#include "reading.h"
#include "textcheck.h"

namespace gtfs {

namespace {

constexpr Columns columns{Column{"route_id"}, Column{"route_type"}, Column{"agency_id", false},
                          Column{"route_short_name", false}};
// Indices into each row's cells, looked up in columns at compile time.
constexpr std::size_t Id = columns["route_id"], Type = columns["route_type"], AgencyId = columns["agency_id"],
                      Name = columns["route_short_name"];

}  // namespace

Routes ReadRoutes(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes)
{
    const std::unique_ptr<FeedTable> file = NeedTable(feed, RoutesTxt, columns.list, skipped);
    FeedTable& table = *file;
    Routes routes;
    std::uint64_t notNumbers = 0, firstNotNumber = 0;
    while (table.Next()) {
        // A repeated route_id is skipped, and the first row with that id is kept.
        if (!routes.ids.Add(Trimmed(table[Id]))) {
            table.Skip(Skip::RepeatedId);
            continue;
        }
        // CheckText is passed each raw route_short_name before the names are decoded after the
        // loop.
        table.CheckText(table[Name]);
        const std::optional<long long> type = WholeNumber(table[Type]);
        // The post-increment is 0 only the first time, so firstNotNumber keeps the first such
        // line; the route still counts, as Sonstiges.
        if (!type && notNumbers++ == 0)
            firstNotNumber = table.Line();
        routes.routes.push_back({std::string(Trimmed(table[Id])), std::string(Trimmed(table[Name])),
                                 std::string(Trimmed(table[AgencyId])), type ? VehicleOf(*type) : Vehicle::Sonstiges,
                                 {}});
    }
    // Runs once all rows are read: decodes each name with table.Text and only then derives its
    // line number from the decoded text.
    for (Route& route : routes.routes) {
        route.name = table.Text(route.name);
        route.lineNumber = LineNumberOf(route.name);
    }
    if (notNumbers > 0)
        notes.push_back(table.Name() + ": " + std::to_string(notNumbers) +
                        (notNumbers == 1 ? " Linie" : " Linien") +
                        " mit einem route_type, der keine Zahl ist, als „sonstiges“ gezählt (die erste: Zeile " +
                        std::to_string(firstNotNumber) + ")");
    NoteEncoding(table, notes);
    return routes;
}

Numbered<RouteNumber, bool> RoutesOfAgency(const std::string& chosen, const std::vector<Agency>& agencies,
                                           bool agencyFile, const Routes& routes)
{
    std::vector<std::string> ids;  // of the agencies chosen
    // With agency.txt, chosen may match agency_id or agency_name, and of more than one agency;
    // without it, chosen is taken as an agency_id as given.
    if (agencyFile) {
        for (const Agency& agency : agencies)
            if (agency.id == chosen || agency.name == chosen)
                ids.push_back(agency.id);
    } else {
        ids.push_back(chosen);
    }
    // A feed of one agency may leave the routes' agency_id empty.
    const bool oneAgency = agencies.size() == 1;
    Numbered<RouteNumber, bool> chosenRoutes;
    bool any = false;
    for (const Route& route : routes.routes) {
        // A route with an empty agency_id belongs to the choice only when the feed lists exactly
        // one agency and some agency matched.
        const bool ofChosen = std::find(ids.begin(), ids.end(), route.agencyId) != ids.end() ||
                              (route.agencyId.empty() && oneAgency && !ids.empty());
        // One flag per route, in route number order.
        chosenRoutes.Add(ofChosen);
        any = any || ofChosen;
    }
    // With agency.txt, refuses only when no agency matched, even if the match has no routes;
    // without it, refuses when no route has the chosen id.
    if (agencyFile ? ids.empty() : !any) {
        std::string known;
        if (agencyFile) {
            for (const Agency& agency : agencies)
                known += "\n  " + stopdata::Shown(agency.id) + "  " + stopdata::Shown(agency.name);
        } else {
            // Keeps each agency_id once, in the order the routes first give it.
            std::vector<std::string> seen;
            for (const Route& route : routes.routes)
                if (std::find(seen.begin(), seen.end(), route.agencyId) == seen.end())
                    seen.push_back(route.agencyId);
            for (const std::string& id : seen)
                known += "\n  " + stopdata::Shown(id);
        }
        throw EFeedRefused("keine Agentur " + stopdata::Shown(chosen) + " im Fahrplan; " +
                           (agencyFile ? "seine Agenturen (agency_id, agency_name):" : "die agency_id seiner Linien:") +
                           known);
    }
    return chosenRoutes;
}

}  // namespace gtfs
