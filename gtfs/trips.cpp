// trips.txt: each trip's route, and whether the trip counts.
#include <array>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// A trip read and not yet added.
struct Waiting {
    std::string id;
    std::uint32_t hash = 0;
    std::int32_t route = 0;
    bool counted = false;
    std::uint64_t line = 0;
};

// So many trips wait before they are added, while the memory brings their
// slots of the index: for a country's feed it is far larger than the
// caches, and every trip would wait for it in turn.
constexpr std::size_t WaitingTrips = 16;

}  // namespace

Trips ReadTrips(FeedTable& table, const Routes& routes, const std::vector<bool>* chosenRoutes,
                const std::unordered_set<std::string>* services)
{
    enum { RouteId, TripId, ServiceId };
    Trips trips;
    const auto add = [&](const Waiting& trip) {
        if (trips.ids.Add(trip.id, trip.hash) < 0) {
            table.Skip(Skip::RepeatedId, trip.line);
            return;
        }
        ReserveByFirstIds(trips.ids, table);
        trips.route.push_back(trip.route);
        trips.counted.push_back(trip.counted);
    };
    std::array<Waiting, WaitingTrips> waiting;  // a ring, the oldest at read % WaitingTrips
    std::size_t read = 0;
    while (table.Next()) {
        const int route = routes.ids.Find(Trimmed(table[RouteId]));
        if (route < 0) {
            table.Skip(Skip::UnknownRoute);
            continue;
        }
        Waiting& trip = waiting[read++ % WaitingTrips];
        if (read > WaitingTrips)
            add(trip);
        trip.id.assign(Trimmed(table[TripId]));
        trip.hash = IdIndex::Hash(trip.id);
        trip.route = route;
        trip.counted = (!chosenRoutes || (*chosenRoutes)[static_cast<std::size_t>(route)]) &&
                       (!services || services->count(std::string(Trimmed(table[ServiceId]))) > 0);
        trip.line = table.Line();
        trips.ids.Prefetch(trip.hash);
    }
    for (std::size_t k = read > WaitingTrips ? read - WaitingTrips : 0; k < read; ++k)
        add(waiting[k % WaitingTrips]);
    return trips;
}

}  // namespace gtfs
