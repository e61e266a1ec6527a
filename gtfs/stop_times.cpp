// stop_times.txt: how many stop times each route has at each station.
//
// The file is by far the largest of a feed, millions of rows, and is read
// once, as it comes: of each row only its trip and its stop are looked up,
// and the trip only when it differs from the row before (the rows of a trip
// stand together), and one count goes up.  Nothing of a row is kept.
#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// The counts by (station, route), found through open addressing: the pairs
// of a feed are few (a route serves tens of stations), so the table stays
// small and in the processor's cache.
class Counts {
public:
    void Add(std::uint32_t station, std::uint32_t route)
    {
        const std::uint64_t key = (std::uint64_t{station} + 1) << 32 | route;
        std::size_t slot = Slot(key);
        while (keys_[slot] != 0) {
            if (keys_[slot] == key) {
                ++counts_[index_[slot]].stopTimes;
                return;
            }
            slot = (slot + 1) & (keys_.size() - 1);
        }
        keys_[slot] = key;
        index_[slot] = static_cast<std::uint32_t>(counts_.size());
        counts_.push_back({station, route, 1});
        if (counts_.size() * 2 > keys_.size())
            Grow();
    }
    std::vector<Count> Take() { return std::move(counts_); }

private:
    std::size_t Slot(std::uint64_t key) const
    {
        key *= 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(key >> 32) & (keys_.size() - 1);
    }
    void Grow()
    {
        keys_.assign(keys_.size() * 2, 0);
        index_.assign(keys_.size(), 0);
        for (std::size_t k = 0; k < counts_.size(); ++k) {
            const std::uint64_t key = (std::uint64_t{counts_[k].station} + 1) << 32 | counts_[k].route;
            std::size_t slot = Slot(key);
            while (keys_[slot] != 0)
                slot = (slot + 1) & (keys_.size() - 1);
            keys_[slot] = key;
            index_[slot] = static_cast<std::uint32_t>(k);
        }
    }

    std::vector<std::uint64_t> keys_ = std::vector<std::uint64_t>(1024, 0);  // 0 for a free slot
    std::vector<std::uint32_t> index_ = std::vector<std::uint32_t>(1024, 0);  // into counts_
    std::vector<Count> counts_;
};

// Progress is told every so many rows, a few hundred times for a large file.
constexpr std::uint64_t RowsBetweenProgress = 1 << 15;

}  // namespace

std::vector<Count> ReadStopTimes(FeedTable& table, const Trips& trips, const Stops& stops,
                                 const ReadOptions& options)
{
    enum { TripId, StopId };
    Counts counts;
    std::string lastTripId;
    int trip = -1;
    bool first = true;
    const std::uint64_t size = table.Size() > 0 ? static_cast<std::uint64_t>(table.Size()) : 0;
    for (std::uint64_t rows = 1; table.Next(); ++rows) {
        if (options.progress && rows % RowsBetweenProgress == 0)
            options.progress(table.BytesRead(), size);
        const std::string_view tripId = Trimmed(table[TripId]);
        if (first || tripId != lastTripId) {
            trip = trips.ids.Find(tripId);
            lastTripId.assign(tripId);
            first = false;
        }
        if (trip < 0) {
            table.Skip(Skip::UnknownTrip);
            continue;
        }
        const int stop = stops.ids.Find(Trimmed(table[StopId]));
        if (stop < 0) {
            table.Skip(Skip::UnknownStop);
            continue;
        }
        const std::int32_t station = stops.station[static_cast<std::size_t>(stop)];
        if (station < 0) {
            table.Skip(Skip::NoStop);
            continue;
        }
        const std::int32_t route = trips.route[static_cast<std::size_t>(trip)];
        if (route >= 0)
            counts.Add(static_cast<std::uint32_t>(station), static_cast<std::uint32_t>(route));
    }
    if (options.progress)
        options.progress(table.BytesRead(), size);
    return counts.Take();
}

}  // namespace gtfs
