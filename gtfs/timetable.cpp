// The feed's files read in the order each needs the one before.
#include "timetable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "fields.h"
#include "reading.h"

namespace gtfs {

void GiveBackFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace {

// A folder's large trips.txt is read beside stops.txt, each by a thread of
// its own; smaller ones, and a zip's, one after the other.
bool ReadBeside(FeedFiles& feed)
{
    if (!feed.ReadsAtOnce())
        return false;
    const std::unique_ptr<FeedFile> trips = feed.Open(TripsTxt);
    return trips && trips->Size() >= ThreadsFrom;
}

// trips.txt and stops.txt, each telling its skipped rows and notes, and
// refused for its faults, as if read one after the other, trips.txt first.
// stops.txt is read first, or beside: what its reading leaves behind is
// then given back before the trips take their memory.
std::pair<Trips, Stops> ReadTripsAndStops(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes,
                                          const Routes& routes, const Numbered<RouteNumber, bool>* chosenRoutes,
                                          const std::unordered_set<std::string>* services)
{
    Stops stops;
    SkipTally stopsSkipped;
    std::vector<std::string> stopsNotes;
    std::exception_ptr stopsFailure;
    const auto readStops = [&] {
        try {
            stops = ReadStops(feed, stopsSkipped, stopsNotes);
        } catch (...) {
            stopsFailure = std::current_exception();
        }
    };
    std::thread beside;
    if (ReadBeside(feed)) {
        beside = std::thread(readStops);
    } else {
        readStops();
        GiveBackFreed();
    }
    Trips trips;
    try {
        trips = ReadTrips(feed, skipped, routes, chosenRoutes, services);
    } catch (...) {
        if (beside.joinable())
            beside.join();
        throw;
    }
    if (beside.joinable())
        beside.join();
    if (stopsFailure)
        std::rethrow_exception(stopsFailure);
    for (const SkippedRows& rows : stopsSkipped.Rows())
        skipped.Add(rows);
    notes.insert(notes.end(), stopsNotes.begin(), stopsNotes.end());
    return {std::move(trips), std::move(stops)};
}

}  // namespace

Timetable ReadTimetable(FeedFiles& feed, const ReadOptions& options)
{
    Timetable result;
    SkipTally skipped;
    std::optional<std::vector<Agency>> agencies;
    if (options.agency || options.overview)
        agencies = ReadAgencies(feed, skipped, result.notes);
    const bool agencyFile = agencies.has_value();
    result.agencies = std::move(agencies).value_or(std::vector<Agency>());
    Routes routes = ReadRoutes(feed, skipped, result.notes);
    std::optional<Numbered<RouteNumber, bool>> chosenRoutes;
    if (options.agency)
        chosenRoutes = RoutesOfAgency(*options.agency, result.agencies, agencyFile, routes);
    std::optional<std::unordered_set<std::string>> services;
    if (options.day)
        services = ServicesOn(*options.day, feed, skipped);
    auto [trips, stops] = ReadTripsAndStops(feed, skipped, result.notes, routes,
                                            chosenRoutes ? &*chosenRoutes : nullptr, services ? &*services : nullptr);
    GiveBackFreed();
    const std::vector<Count> counts =
        ReadStopTimes(feed, std::move(trips), stops, routes.routes.size(), options, skipped);

    // Of each station served its record, with its counts (by station and
    // route) as its services; room made for them at once.
    const auto nextStation = [&](std::vector<Count>::const_iterator count) {
        return std::find_if(count, counts.end(), [&](const Count& c) { return c.station != count->station; });
    };
    std::size_t served = 0;
    for (auto count = counts.begin(); count != counts.end(); count = nextStation(count))
        ++served;
    result.stations.reserve(served);
    for (auto count = counts.begin(); count != counts.end();) {
        const StationNumber station = count->station;
        const auto end = nextStation(count);
        std::vector<Service> services;
        services.reserve(static_cast<std::size_t>(end - count));
        for (; count != end; ++count)
            services.push_back({static_cast<int>(count->route), count->stopTimes});
        const StopNumber stop = stops.stations[station];
        const Place& place = stops.places[stop];
        result.stations.push_back({std::string(stops.ids.Id(stop)),
                                   std::string(Trimmed(options.compose(Trimmed(stops.Name(station))))),
                                   std::isnan(place.position.latitude) ? std::nullopt : std::optional(place.position),
                                   place.fileLine, std::move(services)});
    }
    result.routes = std::move(routes.routes);
    result.skipped = skipped.Rows();
    return result;
}

}  // namespace gtfs
