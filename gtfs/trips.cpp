// trips.txt: each trip's route, and whether the trip counts.
#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// service_id is needed only for the trips of a day.
constexpr Columns columns{Column{"route_id"}, Column{"trip_id"}, Column{"service_id", false}};
constexpr std::size_t RouteId = columns["route_id"], TripId = columns["trip_id"], ServiceId = columns["service_id"];

}  // namespace

Trips ReadTrips(FeedFiles& feed, SkipTally& skipped, const Routes& routes,
                const Numbered<RouteNumber, bool>* chosenRoutes, const std::unordered_set<std::string>* services)
{
    const std::unique_ptr<FeedTable> file = NeedTable(feed, TripsTxt, columns.list, skipped);
    FeedTable& table = *file;
    if (services)
        table.Need(ServiceId);
    Trips trips;
    while (table.Next()) {
        const std::optional<RouteNumber> route = routes.ids.Find(Trimmed(table[RouteId]));
        if (!route) {
            table.Skip(Skip::UnknownRoute);
            continue;
        }
        if (!trips.ids.Add(Trimmed(table[TripId]))) {
            table.Skip(Skip::RepeatedId);
            continue;
        }
        const bool counted = (!chosenRoutes || (*chosenRoutes)[*route]) &&
                             (!services || services->count(std::string(Trimmed(table[ServiceId]))) > 0);
        trips.route.Add(*route);
        trips.counted.Add(counted);
    }
    return trips;
}

}  // namespace gtfs
