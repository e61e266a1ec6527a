// trips.txt: each trip's route, and whether the trip counts.
#include "fields.h"
#include "reading.h"

namespace gtfs {

Trips ReadTrips(FeedTable& table, const Routes& routes, const std::vector<bool>* chosenRoutes,
                const std::unordered_set<std::string>* services)
{
    enum { RouteId, TripId, ServiceId };
    Trips trips;
    while (table.Next()) {
        const int route = routes.ids.Find(Trimmed(table[RouteId]));
        if (route < 0) {
            table.Skip(Skip::UnknownRoute);
            continue;
        }
        if (trips.ids.Add(Trimmed(table[TripId])) < 0) {
            table.Skip(Skip::RepeatedId);
            continue;
        }
        const bool counted = (!chosenRoutes || (*chosenRoutes)[static_cast<std::size_t>(route)]) &&
                             (!services || services->count(std::string(Trimmed(table[ServiceId]))) > 0);
        trips.route.push_back(route);
        trips.counted.push_back(counted);
    }
    return trips;
}

}  // namespace gtfs
