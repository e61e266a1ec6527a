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
    const std::unique_ptr<FeedTable> agencyFile =
        options.agency || options.overview
            ? OpenTable(feed, "agency.txt", {{"agency_id", false}, {"agency_name"}}, skipped)
            : nullptr;
    // The files whose texts are read, and so may be Windows-1252.
    const auto noteEncoding = [&](const FeedTable& table) {
        if (std::optional<std::string> note = table.EncodingNote())
            result.notes.push_back(std::move(*note));
    };
    if (agencyFile) {
        result.agencies = ReadAgencies(*agencyFile);
        noteEncoding(*agencyFile);
    }

    const std::unique_ptr<FeedTable> routesFile = NeedTable(
        feed, "routes.txt", {{"route_id"}, {"route_type"}, {"agency_id", false}, {"route_short_name", false}},
        skipped);
    Routes routes = ReadRoutes(*routesFile, result.notes);
    noteEncoding(*routesFile);
    std::optional<std::vector<bool>> chosenRoutes;
    if (options.agency)
        chosenRoutes = RoutesOfAgency(*options.agency, result.agencies, agencyFile != nullptr, routes);

    std::optional<std::unordered_set<std::string>> services;
    if (options.day) {
        const std::unique_ptr<FeedTable> calendar =
            OpenTable(feed, "calendar.txt",
                      {{"service_id"}, {"start_date"}, {"end_date"}, {"monday"}, {"tuesday"}, {"wednesday"},
                       {"thursday"}, {"friday"}, {"saturday"}, {"sunday"}},
                      skipped);
        const std::unique_ptr<FeedTable> calendarDates =
            OpenTable(feed, "calendar_dates.txt", {{"service_id"}, {"date"}, {"exception_type"}}, skipped);
        if (!calendar && !calendarDates)
            throw EFeedUnreadable("calendar.txt und calendar_dates.txt fehlen, ohne sie gilt --datum für keinen Tag");
        services = ServicesOn(*options.day, calendar.get(), calendarDates.get());
    }

    const Trips trips =
        ReadTrips(*NeedTable(feed, "trips.txt", {{"route_id"}, {"trip_id"}, {"service_id", options.day.has_value()}},
                             skipped),
                  routes, chosenRoutes ? &*chosenRoutes : nullptr, services ? &*services : nullptr);
    const std::unique_ptr<FeedTable> stopsFile = NeedTable(feed, "stops.txt",
                                                           {{"stop_id"},
                                                            {"stop_name"},
                                                            {"location_type", false},
                                                            {"parent_station", false},
                                                            {"stop_lat", false},
                                                            {"stop_lon", false}},
                                                           skipped);
    Stops stops = ReadStops(*stopsFile);
    noteEncoding(*stopsFile);
    const std::vector<Count> counts = ReadStopTimes(feed, trips, stops, routes.routes.size(), options, skipped);

    // The counts by station, and of each station served its record.
    std::vector<std::vector<Service>> served(stops.stations.size());
    for (const Count& count : counts)
        served[count.station].push_back({static_cast<int>(count.route), count.stopTimes});
    for (std::vector<Service>& services : served)
        std::sort(services.begin(), services.end(),
                  [](const Service& a, const Service& b) { return a.route < b.route; });
    for (std::size_t k = 0; k < served.size(); ++k) {
        if (served[k].empty())
            continue;
        StationRow& row = stops.stations[k];
        result.stations.push_back({std::string(stops.ids.Id(row.stop)),
                                   std::string(Trimmed(options.compose(Trimmed(row.name)))), row.position, row.line,
                                   std::move(served[k])});
    }
    result.routes = std::move(routes.routes);
    result.skipped = skipped.Rows();
    return result;
}

}  // namespace gtfs
