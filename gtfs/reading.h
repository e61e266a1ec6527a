// What the readers of the feed's files give each other (timetable.cpp
// calls them in order), each defined in the file named after its feed file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "idindex.h"
#include "timetable.h"

namespace gtfs {

// agency.txt.
std::vector<Agency> ReadAgencies(FeedTable& table);

// routes.txt: every route, and whether its trips count.
struct Routes {
    IdIndex ids;
    std::vector<Route> routes;  // by number
};
Routes ReadRoutes(FeedTable& table, std::vector<std::string>& notes);

// Which routes belong to the agency whose agency_id or agency_name is
// chosen, by number; EFeedRefused, naming the feed's agencies, when none
// is.
std::vector<bool> RoutesOfAgency(const std::string& chosen, const std::vector<Agency>& agencies,
                                 bool agencyFile, const Routes& routes);

// calendar.txt and calendar_dates.txt, either of which may be missing:
// the service_ids that run on day.
std::unordered_set<std::string> ServicesOn(std::chrono::year_month_day day, FeedTable* calendar,
                                           FeedTable* calendarDates);

// Once ids holds the first few thousand ids of table, room for as many as
// the file's size lets expect.
void ReserveByFirstIds(IdIndex& ids, const FeedTable& table);

// trips.txt: each trip's route by number, and whether the trip counts (its
// route and its day chosen).
struct Trips {
    IdIndex ids;
    std::vector<std::int32_t> route;
    std::vector<char> counted;
};
Trips ReadTrips(FeedTable& table, const Routes& routes, const std::vector<bool>* chosenRoutes,
                const std::unordered_set<std::string>* services);

// stops.txt: each stop's station by number, or -1 for a stop where no
// vehicle stops (a station itself, an entrance, a node); and each station.
struct StationRow {
    int stop;            // its number among the stops
    std::string name;    // as stops.txt has it, not yet decoded
    std::optional<Position> position;
    std::uint64_t line;
};
struct Stops {
    IdIndex ids;
    std::vector<std::int32_t> station;
    std::vector<StationRow> stations;
};
Stops ReadStops(FeedTable& table);

// stop_times.txt: how many stop times of counted trips each route has at
// each station, as pairs (station, route), none twice.
struct Count {
    std::uint32_t station;
    std::uint32_t route;
    std::uint64_t stopTimes;
};
std::vector<Count> ReadStopTimes(FeedFiles& feed, const Trips& trips, const Stops& stops, std::size_t routes,
                                 const ReadOptions& options, SkipTally& skipped);

}  // namespace gtfs
