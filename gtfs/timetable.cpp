// The feed's files read in the order each needs the one before.
#include "timetable.h"

#include <algorithm>

#include "fields.h"
#include "reading.h"

namespace gtfs {

Timetable ReadTimetable(FeedFiles& feed, const ReadOptions& options)
{
    Timetable result;
    SkipTally skipped;
    std::optional<std::vector<Agency>> agencies = ReadAgencies(feed, skipped, result.notes);
    const bool agencyFile = agencies.has_value();
    result.agencies = std::move(agencies).value_or(std::vector<Agency>());
    Routes routes = ReadRoutes(feed, skipped, result.notes);
    std::optional<Numbered<RouteNumber, bool>> chosenRoutes;
    if (options.agency)
        chosenRoutes = RoutesOfAgency(*options.agency, result.agencies, agencyFile, routes);
    std::optional<std::unordered_set<std::string>> services;
    if (options.day)
        services = ServicesOn(*options.day, feed, skipped);
    const Trips trips =
        ReadTrips(feed, skipped, routes, chosenRoutes ? &*chosenRoutes : nullptr, services ? &*services : nullptr);
    Stops stops = ReadStops(feed, skipped, result.notes);
    const std::vector<Count> counts = ReadStopTimes(feed, trips, stops, routes.routes.size(), options, skipped);

    // The counts by station, and of each station served its record.
    Numbered<StationNumber, std::vector<Service>> served(stops.stations.Size(), {});
    for (const Count& count : counts)
        served[count.station].push_back({static_cast<int>(count.route), count.stopTimes});
    stops.stations.ForEach([&](StationNumber station, const StationRow& row) {
        std::vector<Service>& services = served[station];
        if (services.empty())
            return;
        std::sort(services.begin(), services.end(),
                  [](const Service& a, const Service& b) { return a.route < b.route; });
        result.stations.push_back({std::string(stops.ids.Id(row.stop)),
                                   std::string(Trimmed(options.compose(Trimmed(row.name)))), row.position,
                                   row.fileLine, std::move(services)});
    });
    result.routes = std::move(routes.routes);
    result.skipped = skipped.Rows();
    return result;
}

}  // namespace gtfs
