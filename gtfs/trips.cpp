// trips.txt: each trip's route, and whether the trip counts.
#include <array>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// service_id is needed only for the trips of a day.
constexpr Columns columns{Column{"route_id"}, Column{"trip_id"}, Column{"service_id", false}};
constexpr std::size_t RouteId = columns["route_id"], TripId = columns["trip_id"], ServiceId = columns["service_id"];

// A trip read and not yet added.
struct Waiting {
    std::string id;
    std::uint32_t hash = 0;
    RouteNumber route{};
    bool counted = false;
    std::uint64_t line = 0;
};

// So many trips wait before they are added, while the memory brings their
// slots of the index: for a country's feed it is far larger than the
// caches, and every trip would wait for it in turn.
constexpr std::size_t WaitingTrips = 16;

}  // namespace

Trips ReadTrips(FeedFiles& feed, SkipTally& skipped, const Routes& routes,
                const Numbered<RouteNumber, bool>* chosenRoutes, const std::unordered_set<std::string>* services)
{
    const std::unique_ptr<FeedTable> file = NeedTable(feed, TripsTxt, columns.list, skipped);
    FeedTable& table = *file;
    if (services)
        table.Need(ServiceId);
    Trips trips;
    const auto add = [&](const Waiting& trip) {
        if (!trips.ids.Add(trip.id, trip.hash)) {
            table.Skip(Skip::RepeatedId, trip.line);
            return;
        }
        ReserveByFirstIds(trips.ids, table);
        trips.route.Add(trip.route);
        trips.counted.Add(trip.counted);
    };
    std::array<Waiting, WaitingTrips> waiting;  // a ring, the oldest at read % WaitingTrips
    std::size_t read = 0;
    while (table.Next()) {
        const std::optional<RouteNumber> route = routes.ids.Find(Trimmed(table[RouteId]));
        if (!route) {
            table.Skip(Skip::UnknownRoute);
            continue;
        }
        Waiting& trip = waiting[read++ % WaitingTrips];
        if (read > WaitingTrips)
            add(trip);
        trip.id.assign(Trimmed(table[TripId]));
        trip.hash = IdIndex::Hash(trip.id);
        trip.route = *route;
        trip.counted = (!chosenRoutes || (*chosenRoutes)[*route]) &&
                       (!services || services->count(std::string(Trimmed(table[ServiceId]))) > 0);
        trip.line = table.Line();
        trips.ids.Prefetch(trip.hash);
    }
    for (std::size_t k = read > WaitingTrips ? read - WaitingTrips : 0; k < read; ++k)
        add(waiting[k % WaitingTrips]);
    return trips;
}

}  // namespace gtfs
