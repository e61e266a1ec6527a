// stop_times.txt: how many stop times each route has at each station.
//
// The file is by far the largest of a feed, millions of rows, and is read
// once, as it comes; nothing of a row is kept.  The rows of a trip stand
// together, and the trips of a route mostly stop at the same stops in the
// same order, one order for each direction.  So each route keeps the stops
// of its last trips as a few patterns, with a count for each stop, and a
// trip follows the pattern that begins at its first stop: a row whose
// stop_id is the one the pattern has next only counts there, without
// looking the stop up.  Where a trip leaves its pattern, the rest of the
// pattern's counts are moved into the counts by (station, route), and the
// pattern follows the trip from there on.  A pattern holds only so many
// stops (ReadOptions::patternStops); the rows of a longer trip beyond them
// count into the counts by (station, route) directly, each looked up, so
// that no order or length of trips makes memory grow with the rows.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <tuple>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

constexpr Columns columns{Column{"trip_id"}, Column{"stop_id"}};
constexpr std::size_t TripId = columns["trip_id"], StopId = columns["stop_id"];

// A row's station when its stop_id is not in stops.txt, beside NoStation
// for a stop at which no vehicle stops.
constexpr StationNumber UnknownStop{UINT32_MAX - 1};

// The counts by (station, route), found through open addressing.
class Counts {
public:
    void Add(StationNumber station, RouteNumber route, std::uint64_t stopTimes)
    {
        if (keys_.empty()) {
            counts_.push_back({station, route, stopTimes});
            return;
        }
        const std::uint64_t key = Key(station, route);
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
    std::size_t Size() const { return counts_.size(); }
    // Frees the table, with room for so many more counts: what is added
    // from then on is kept as it comes, a (station, route) maybe more than
    // once, for Sorted to add up.  The patterns' counts at the end of a
    // part are most of them, and neither the table nor the counts need
    // grow for them.
    void Close(std::size_t more)
    {
        keys_ = {};
        index_ = {};
        counts_.reserve(counts_.size() + more);
    }
    // The counts, in no order.
    std::vector<Count> Take()
    {
        Close(0);
        return std::move(counts_);
    }

private:
    // Never 0.
    static std::uint64_t Key(StationNumber station, RouteNumber route)
    {
        return (static_cast<std::uint64_t>(station) + 1) << 32 | static_cast<std::uint32_t>(route);
    }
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
            const std::uint64_t key = Key(counts_[k].station, counts_[k].route);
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
// not yet in Counts.  A stop costs its id's bytes and 16 more.  A pattern
// holds at most 64 stops (ReadOptions::patternStops) and 16 bytes of id a
// stop: that keeps the trips of real feeds whole (the synthetic large
// city's have 54 stops at most, a country's 22 on the average), so that the
// look-up a pattern saves stays saved; and it bounds what the patterns take
// together, a route having up to four patterns in each of up to four parts
// read at once: at a country's 12,000 routes, 192,000 patterns of at most
// 64 × 16 + 1,024 bytes, 390 MB were every one full, where real trips take
// about 60 MB.
class Pattern {
public:
    std::size_t Size() const { return stops_.size(); }
    // Whether id may follow the stops there are: a pattern holds at most
    // mostStops stops, and their ids at most 16 bytes a stop.
    bool Takes(std::string_view id, std::size_t mostStops) const
    {
        return Size() < mostStops && ids_.size() + id.size() <= mostStops * 16;
    }
    bool Is(std::size_t k, std::string_view id) const
    {
        const std::size_t begin = Begin(k);
        return stops_[k].idEnd - begin == id.size() && std::memcmp(ids_.data() + begin, id.data(), id.size()) == 0;
    }
    StationNumber Station(std::size_t k) const { return stops_[k].station; }
    void Count(std::size_t k) { ++stops_[k].stopTimes; }
    // Moves the counts from stop k on into counts and forgets those stops.
    void CutAt(std::size_t k, RouteNumber route, Counts& counts)
    {
        for (std::size_t at = k; at < Size(); ++at)
            if (stops_[at].stopTimes > 0)
                counts.Add(stops_[at].station, route, stops_[at].stopTimes);
        ids_.resize(Begin(k));
        stops_.resize(k);
    }
    void Append(std::string_view id, StationNumber station)
    {
        ids_.append(id);
        stops_.push_back({static_cast<std::uint32_t>(ids_.size()), station, 0});
    }

private:
    std::size_t Begin(std::size_t k) const { return k == 0 ? 0 : stops_[k - 1].idEnd; }

    struct Stop {
        std::uint32_t idEnd;    // where its id ends in ids_, which Takes keeps short
        StationNumber station;  // or UnknownStop, NoStation
        std::uint64_t stopTimes;
    };
    std::string ids_;  // the stop_ids back to back
    std::vector<Stop> stops_;
};

// The patterns of one route: as many as its trips have first stops, up to
// a few, the oldest given up for a new one.
class Patterns {
public:
    // The pattern for a trip that begins at stop id.
    Pattern& For(std::string_view id)
    {
        for (Pattern& pattern : patterns_)
            if (pattern.Size() > 0 && pattern.Is(0, id))
                return pattern;
        if (patterns_.size() < Most)
            return patterns_.emplace_back();
        return patterns_[oldest_++ % Most];  // the trip cuts it at its start
    }
    // How many stops the patterns hold.
    std::size_t Stops() const
    {
        std::size_t stops = 0;
        for (const Pattern& pattern : patterns_)
            stops += pattern.Size();
        return stops;
    }
    void CutAll(RouteNumber route, Counts& counts)
    {
        for (Pattern& pattern : patterns_)
            pattern.CutAt(0, route, counts);
    }

private:
    static constexpr std::size_t Most = 4;
    std::vector<Pattern> patterns_;
    std::size_t oldest_ = 0;
};

// Progress is told every so many rows, a few hundred times for a large file.
constexpr std::uint64_t RowsBetweenProgress = 1 << 15;

// A file from this size on is read by several threads, each from one
// part, as many as there are cores up to MostParts; or, when it can only
// be read from its start, by one reading and one counting.
constexpr std::int64_t SplitFrom = 8 << 20;
constexpr unsigned MostParts = 4;

// Ends the other threads' reading when a part failed.
struct Cancelled {};

// What the rows are counted by: the trips and stops read before, how many
// routes there are, and how many stops a pattern holds.
struct Counting {
    const Trips& trips;
    const Stops& stops;
    std::size_t routes;
    std::size_t patternStops;
};

// Counts the rows of table; told every so many rows how far it has read.
void CountRows(FeedTable& table, const Counting& counting, Counts& counts,
               const std::function<void(std::uint64_t read)>& progress)
{
    const Trips& trips = counting.trips;
    const Stops& stops = counting.stops;
    Numbered<RouteNumber, Patterns> patterns(counting.routes, Patterns());
    std::string tripId;              // of the row before
    std::optional<TripNumber> trip;  // its number, or nothing for an unknown trip
    TripNumber found{};              // the last trip found
    Pattern* pattern = nullptr;      // the one it follows
    std::size_t next = 0;            // the stop of the trip that comes next in the pattern
    bool first = true;
    for (std::uint64_t rows = 1; table.Next(); ++rows) {
        if (rows % RowsBetweenProgress == 0)
            progress(table.BytesRead());
        const std::string_view rowTrip = Trimmed(table[TripId]);
        if (first || rowTrip != tripId) {
            // Mostly the trip after the last, as trips.txt has them.
            trip = trips.ids.FindAfter(found, rowTrip);
            found = trip.value_or(found);
            tripId.assign(rowTrip);
            first = false;
            pattern = nullptr;
            next = 0;
        }
        if (!trip) {
            table.Skip(Skip::UnknownTrip);
            continue;
        }
        const std::string_view stopId = Trimmed(table[StopId]);
        const RouteNumber route = trips.route[*trip];
        if (!pattern)
            pattern = &patterns[route].For(stopId);
        const auto stationOf = [&] {
            const std::optional<StopNumber> stop = stops.ids.Find(stopId);
            return stop ? stops.station[*stop] : UnknownStop;
        };
        // Beyond the pattern's end the row counts directly.
        bool inPattern = true;
        if (next >= pattern->Size() || !pattern->Is(next, stopId)) {
            pattern->CutAt(std::min(next, pattern->Size()), route, counts);
            inPattern = next == pattern->Size() && pattern->Takes(stopId, counting.patternStops);
            if (inPattern)
                pattern->Append(stopId, stationOf());
        }
        const StationNumber station = inPattern ? pattern->Station(next) : stationOf();
        if (station == UnknownStop)
            table.Skip(Skip::UnknownStop);
        else if (station == NoStation)
            table.Skip(Skip::NoStop);
        else if (trips.counted[*trip] && inPattern)
            pattern->Count(next);
        else if (trips.counted[*trip])
            counts.Add(station, route, 1);
        ++next;
    }
    std::size_t left = 0;
    patterns.ForEach([&](RouteNumber, const Patterns& ofRoute) { left += ofRoute.Stops(); });
    counts.Close(left);
    patterns.ForEach([&](RouteNumber route, Patterns& ofRoute) { ofRoute.CutAll(route, counts); });
    progress(table.BytesRead());
}

// Where the parts of a file after the first begin: each after the first
// line end from an even share of the file on, as long as the reader before
// has not read beyond it already; none for a small file.
std::vector<std::uint64_t> PartStarts(FeedTable& table)
{
    const std::int64_t size = table.Size();
    if (size < SplitFrom)
        return {};
    const std::int64_t parts = std::clamp<std::int64_t>(std::thread::hardware_concurrency(), 2, MostParts);
    std::vector<std::uint64_t> starts;
    for (std::int64_t k = 1; k < parts; ++k) {
        const std::unique_ptr<FeedFile> reader = table.File().From(size * k / parts);
        if (!reader)
            return {};
        char part[4096];
        for (auto at = static_cast<std::uint64_t>(size * k / parts);;) {
            const std::size_t n = reader->Read(part, sizeof part);
            if (n == 0)
                return starts;
            if (const void* end = std::memchr(part, '\n', n)) {
                const std::uint64_t start = at + static_cast<std::uint64_t>(static_cast<const char*>(end) - part) + 1;
                if (starts.empty() ? !table.EndAt(start) : start <= starts.back())
                    return starts;
                starts.push_back(start);
                break;
            }
            at += n;
        }
    }
    return starts;
}

// The lines between offsets from and to: what a part's lines are counted
// after.
std::uint64_t LinesBetween(const FeedFile& file, std::uint64_t from, std::uint64_t to)
{
    const std::unique_ptr<FeedFile> reader = file.From(static_cast<std::int64_t>(from));
    std::vector<char> part(1 << 20);
    std::uint64_t lines = 0;
    for (std::uint64_t at = from; at < to;) {
        const std::size_t n = reader->Read(part.data(), std::min<std::uint64_t>(part.size(), to - at));
        if (n == 0)
            break;
        lines += static_cast<std::uint64_t>(std::count(part.data(), part.data() + n, '\n'));
        at += n;
    }
    return lines;
}

// The file's table, with a thread of its own inflating a large zip member
// ahead of the reading.
std::unique_ptr<FeedTable> OpenStopTimes(FeedFiles& feed, SkipTally& skipped)
{
    std::unique_ptr<FeedFile> file = feed.Open(StopTimesTxt);
    if (!file)
        throw EFeedUnreadable(std::string(StopTimesTxt) + " fehlt");
    if (!file->From(0) && file->Size() >= SplitFrom)
        file = ReadAhead(std::move(file));
    return std::make_unique<FeedTable>(std::move(file), StopTimesTxt, columns.list, skipped);
}

// A part of the file after the first, read by a thread of its own.
struct Part {
    SkipTally skipped;
    std::unique_ptr<FeedTable> table;
    Counts counts;
    std::atomic<std::uint64_t> read = 0;
    std::exception_ptr failure;
};

// The parts of table's file from each of starts on, each up to the next.
std::vector<Part> PartsFrom(const FeedTable& table, const std::vector<std::uint64_t>& starts)
{
    std::vector<Part> parts(starts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].table = std::make_unique<FeedTable>(table.File().From(static_cast<std::int64_t>(starts[k])), table,
                                                     parts[k].skipped);
        if (k + 1 < parts.size())
            parts[k].table->EndAt(starts[k + 1] - starts[k]);
    }
    return parts;
}

// Counts the first part, up to the parts' start, in this thread and each
// part in a thread of its own.  False when a part failed: should a part's
// start lie in a quoted cell, the part before ends in a quote left open,
// and the file is to be read again as one, which tells a fault at its own
// line.  Any other failure of the first part ends the others and is
// thrown.
bool CountInParts(FeedTable& first, std::vector<Part>& parts, const Counting& counting, Counts& counts,
                  const std::function<void(std::uint64_t read)>& progress)
{
    std::atomic<bool> cancelled = false;
    std::vector<std::thread> threads;
    for (Part& part : parts)
        threads.emplace_back([&] {
            try {
                CountRows(*part.table, counting, part.counts, [&](std::uint64_t read) {
                    part.read = read;
                    if (cancelled)
                        throw Cancelled();
                });
            } catch (...) {
                part.failure = std::current_exception();
            }
        });
    const auto joinAll = [&] {
        for (std::thread& thread : threads)
            thread.join();
    };
    bool firstRead = false;
    try {
        CountRows(first, counting, counts, progress);
        firstRead = true;
    } catch (const EFeedUnreadable&) {
        // Read again as one.
    } catch (...) {
        cancelled = true;
        joinAll();
        throw;
    }
    cancelled = !firstRead;
    joinAll();
    return firstRead && std::none_of(parts.begin(), parts.end(), [](const Part& part) { return part.failure; });
}

// The counts of each (station, route) added up, sorted by station and route.
std::vector<Count> Sorted(std::vector<Count> counts)
{
    std::sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) {
        return std::tie(a.station, a.route) < std::tie(b.station, b.route);
    });
    std::size_t kept = 0;
    for (const Count& count : counts) {
        if (kept > 0 && counts[kept - 1].station == count.station && counts[kept - 1].route == count.route)
            counts[kept - 1].stopTimes += count.stopTimes;
        else
            counts[kept++] = count;
    }
    counts.resize(kept);
    return counts;
}

// Adds each part's counts to those of the first and its skipped rows to
// skipped, their lines counted on from the lines of file before the part's
// start; the counts then sorted.
std::vector<Count> AddParts(std::vector<Part>& parts, const std::vector<std::uint64_t>& starts, const FeedFile& file,
                            Counts& first, SkipTally& skipped)
{
    std::vector<Count> counts = first.Take();
    std::size_t all = counts.size();
    for (Part& part : parts)
        all += part.counts.Size();
    counts.reserve(all);
    std::uint64_t lines = 0, linesTo = 0;  // the lines before offset linesTo
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::vector<Count> part = parts[k].counts.Take();
        counts.insert(counts.end(), part.begin(), part.end());
        if (parts[k].skipped.Rows().empty())
            continue;
        lines += LinesBetween(file, linesTo, starts[k]);
        linesTo = starts[k];
        for (SkippedRows rows : parts[k].skipped.Rows()) {
            rows.firstLine += lines;
            skipped.Add(rows);
        }
    }
    return Sorted(std::move(counts));
}

void AddSkipped(const SkipTally& from, SkipTally& to)
{
    for (const SkippedRows& rows : from.Rows())
        to.Add(rows);
}

}  // namespace

std::vector<Count> ReadStopTimes(FeedFiles& feed, Trips trips, const Stops& stops, std::size_t routes,
                                 const ReadOptions& options, SkipTally& skipped)
{
    const Counting counting{trips, stops, routes, options.patternStops};
    SkipTally firstSkipped;
    const std::unique_ptr<FeedTable> table = OpenStopTimes(feed, firstSkipped);
    const std::uint64_t size = table->Size() > 0 ? static_cast<std::uint64_t>(table->Size()) : 0;
    const auto tell = [&](std::uint64_t read) {
        if (options.progress)
            options.progress(read, size);
    };
    Counts counts;
    const std::vector<std::uint64_t> starts = PartStarts(*table);
    if (starts.empty()) {
        CountRows(*table, counting, counts, tell);
        trips = {};
        AddSkipped(firstSkipped, skipped);
        return Sorted(counts.Take());
    }
    std::vector<Part> parts = PartsFrom(*table, starts);
    const auto tellParts = [&](std::uint64_t read) {
        for (const Part& part : parts)
            read += part.read;
        tell(read);
    };
    if (!CountInParts(*table, parts, counting, counts, tellParts)) {
        SkipTally again;
        Counts whole;
        CountRows(*NeedTable(feed, StopTimesTxt, columns.list, again), counting, whole, tell);
        trips = {};
        AddSkipped(again, skipped);
        return Sorted(whole.Take());
    }
    trips = {};
    GiveBackFreed();  // the trips, and the patterns of the parts
    AddSkipped(firstSkipped, skipped);
    return AddParts(parts, starts, table->File(), counts, skipped);
}

}  // namespace gtfs
