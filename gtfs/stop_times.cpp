// stop_times.txt: how many stop times each route has at each station.
//
// The file is by far the largest of a feed, millions of rows, and is read
// once, as it comes; nothing of a row is kept.  The rows of a trip stand
// together, and the trips of a route mostly stop at the same stops in the
// same order.  So each route keeps the stops of its last trip as a
// pattern, with a count for each: a row whose stop_id is the one the
// pattern has next only counts there, without looking the stop up.  Where
// a trip leaves its route's pattern, the rest of the pattern's counts are
// moved into the counts by (station, route), and the pattern follows the
// trip from there on.
#include <cstring>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// What a stop_id of a row is.
constexpr std::int32_t UnknownStop = -2;  // not in stops.txt
constexpr std::int32_t NoStop = -1;       // no stop at which vehicles stop

// The counts by (station, route), found through open addressing.
class Counts {
public:
    void Add(std::uint32_t station, std::uint32_t route, std::uint64_t stopTimes)
    {
        const std::uint64_t key = (std::uint64_t{station} + 1) << 32 | route;
        std::size_t slot = Slot(key);
        while (keys_[slot] != 0) {
            if (keys_[slot] == key) {
                counts_[index_[slot]].stopTimes += stopTimes;
                return;
            }
            slot = (slot + 1) & (keys_.size() - 1);
        }
        keys_[slot] = key;
        index_[slot] = static_cast<std::uint32_t>(counts_.size());
        counts_.push_back({station, route, stopTimes});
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

// The stops of a route's last trip, in order, each with its stop times
// not yet in Counts.
class Pattern {
public:
    std::size_t Size() const { return stations_.size(); }
    bool Is(std::size_t k, std::string_view id) const
    {
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return ends_[k] - begin == id.size() && std::memcmp(ids_.data() + begin, id.data(), id.size()) == 0;
    }
    std::int32_t Station(std::size_t k) const { return stations_[k]; }
    void Count(std::size_t k) { ++stopTimes_[k]; }
    // Moves the counts from stop k on into counts and forgets those stops.
    void CutAt(std::size_t k, std::uint32_t route, Counts& counts)
    {
        for (std::size_t at = k; at < Size(); ++at)
            if (stopTimes_[at] > 0)
                counts.Add(static_cast<std::uint32_t>(stations_[at]), route, stopTimes_[at]);
        ids_.resize(k == 0 ? 0 : ends_[k - 1]);
        ends_.resize(k);
        stations_.resize(k);
        stopTimes_.resize(k);
    }
    void Append(std::string_view id, std::int32_t station)
    {
        ids_.append(id);
        ends_.push_back(ids_.size());
        stations_.push_back(station);
        stopTimes_.push_back(0);
    }

private:
    std::string ids_;  // the stop_ids back to back
    std::vector<std::size_t> ends_;
    std::vector<std::int32_t> stations_;  // or UnknownStop, NoStop
    std::vector<std::uint64_t> stopTimes_;
};

// Progress is told every so many rows, a few hundred times for a large file.
constexpr std::uint64_t RowsBetweenProgress = 1 << 15;

}  // namespace

std::vector<Count> ReadStopTimes(FeedTable& table, const Trips& trips, const Stops& stops, std::size_t routes,
                                 const ReadOptions& options)
{
    enum { TripId, StopId };
    Counts counts;
    std::vector<Pattern> patterns(routes);
    std::string tripId;        // of the row before
    int trip = -1;             // its number, or -1 for an unknown trip
    Pattern* pattern = nullptr;  // of its route
    std::size_t next = 0;      // the stop of the trip that comes next in the pattern
    bool first = true;
    const std::uint64_t size = table.Size() > 0 ? static_cast<std::uint64_t>(table.Size()) : 0;
    for (std::uint64_t rows = 1; table.Next(); ++rows) {
        if (options.progress && rows % RowsBetweenProgress == 0)
            options.progress(table.BytesRead(), size);
        const std::string_view rowTrip = Trimmed(table[TripId]);
        if (first || rowTrip != tripId) {
            trip = trips.ids.Find(rowTrip);
            tripId.assign(rowTrip);
            first = false;
            pattern = trip < 0 ? nullptr : &patterns[static_cast<std::size_t>(trips.route[static_cast<std::size_t>(trip)])];
            next = 0;
        }
        if (!pattern) {
            table.Skip(Skip::UnknownTrip);
            continue;
        }
        const std::string_view stopId = Trimmed(table[StopId]);
        const std::uint32_t route = static_cast<std::uint32_t>(trips.route[static_cast<std::size_t>(trip)]);
        if (next >= pattern->Size() || !pattern->Is(next, stopId)) {
            pattern->CutAt(next, route, counts);
            const int stop = stops.ids.Find(stopId);
            pattern->Append(stopId, stop < 0 ? UnknownStop : stops.station[static_cast<std::size_t>(stop)]);
        }
        const std::int32_t station = pattern->Station(next);
        if (station == UnknownStop)
            table.Skip(Skip::UnknownStop);
        else if (station == NoStop)
            table.Skip(Skip::NoStop);
        else if (trips.counted[static_cast<std::size_t>(trip)])
            pattern->Count(next);
        ++next;
    }
    for (std::size_t route = 0; route < patterns.size(); ++route)
        patterns[route].CutAt(0, static_cast<std::uint32_t>(route), counts);
    if (options.progress)
        options.progress(table.BytesRead(), size);
    return counts.Take();
}

}  // namespace gtfs
