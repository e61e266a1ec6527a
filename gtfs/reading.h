// What the readers of the feed's files give each other (timetable.cpp
// calls them in order), each defined in the file named after its feed file,
// where its columns are named and its table opened.  Each tells its
// skipped rows to skipped, and what is worth knowing to notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "idindex.h"
#include "timetable.h"

namespace gtfs {

// The numbers of the feed's things, 0, 1, 2 ... in the order of their
// files, each kind a type of its own.
enum class RouteNumber : std::uint32_t {};
enum class TripNumber : std::uint32_t {};
enum class StopNumber : std::uint32_t {};
enum class StationNumber : std::uint32_t {};

// agency.txt, or nothing when the feed lacks it.
std::optional<std::vector<Agency>> ReadAgencies(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes);

// routes.txt: every route, and whether its trips count.
struct Routes {
    Ids<RouteNumber> ids;
    std::vector<Route> routes;  // by number
};
Routes ReadRoutes(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes);

// Which routes belong to the agency whose agency_id or agency_name is
// chosen, by number; EFeedRefused, naming the feed's agencies, when none
// is.
Numbered<RouteNumber, bool> RoutesOfAgency(const std::string& chosen, const std::vector<Agency>& agencies,
                                           bool agencyFile, const Routes& routes);

// calendar.txt and calendar_dates.txt, either of which may be missing
// but not both: the service_ids that run on day.
std::unordered_set<std::string> ServicesOn(std::chrono::year_month_day day, FeedFiles& feed, SkipTally& skipped);

// A file from this size on is read with threads of its own besides.
constexpr std::int64_t ThreadsFrom = 8 << 20;

// What was freed given back to the system, between the steps of the
// reading.  glibc keeps what a thread freed for that thread's next
// allocations, and the threads of the next step are others: a country's
// feed would keep some 50 MB of reading trips.txt and stops.txt while
// stop_times.txt is read, and as much of that while the stations are made.
void GiveBackFreed();

// Once ids holds the first few thousand ids of table, room for as many as
// the file's size lets expect.
template <typename Number>
void ReserveByFirstIds(Ids<Number>& ids, const FeedTable& table)
{
    if (ids.Size() == 4096 && table.File().SizeIsSure())
        ids.ReserveFor(table.BytesRead(), static_cast<std::uint64_t>(table.Size()));
}

// trips.txt: each trip's route by number, and whether the trip counts (its
// route and its day chosen).
struct Trips {
    Ids<TripNumber> ids;
    Numbered<TripNumber, RouteNumber> route;
    Numbered<TripNumber, char> counted;
};
Trips ReadTrips(FeedFiles& feed, SkipTally& skipped, const Routes& routes,
                const Numbered<RouteNumber, bool>* chosenRoutes, const std::unordered_set<std::string>* services);

// stops.txt: each stop's station, or NoStation for a stop where no
// vehicle stops (a station itself, an entrance, a node); and each station.
constexpr StationNumber NoStation{UINT32_MAX};
// A stop's place, and its row's.
struct Place {
    Position position;  // NaN for none: 8 bytes less than an optional
    std::uint64_t fileLine;
};
struct Stops {
    Ids<StopNumber> ids;
    Numbered<StopNumber, StationNumber> station;
    Numbered<StationNumber, StopNumber> stations;  // the stop that is the station
    Numbered<StopNumber, Place> places;
    Texts<StopNumber> names;  // stop_name as stops.txt has it
    bool windows1252 = false;  // the encoding of names

    // The station's stop_name, decoded.
    std::string Name(StationNumber station) const;
};
Stops ReadStops(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes);

// stop_times.txt: how many stop times of counted trips each route has at
// each station, as pairs (station, route), none twice, sorted by station
// and route.  The trips are freed once the rows are counted, before the
// counts are added up: nothing after needs them.
struct Count {
    StationNumber station;
    RouteNumber route;
    std::uint64_t stopTimes;
};
std::vector<Count> ReadStopTimes(FeedFiles& feed, Trips trips, const Stops& stops, std::size_t routes,
                                 const ReadOptions& options, SkipTally& skipped);

}  // namespace gtfs
