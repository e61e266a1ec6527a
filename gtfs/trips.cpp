// trips.txt: each trip's route, and whether the trip counts.
//
// A large file's rows are read by one thread while another adds their
// trips to the index, a few thousand at a time: for a country's feed of
// 1.85 million trips each takes about as long as the other.  The index is far larger than the
// caches, so the adding asks the memory for a trip's slot a few trips
// before it adds it, and does not wait for each in turn.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// service_id is needed only for the trips of a day.
constexpr Columns columns{Column{"route_id"}, Column{"trip_id"}, Column{"service_id", false}};
constexpr std::size_t RouteId = columns["route_id"], TripId = columns["trip_id"], ServiceId = columns["service_id"];

// Trips read and not yet added.
struct Batch {
    std::string ids;  // back to back
    std::vector<std::size_t> ends;
    std::vector<std::uint32_t> hashes;
    std::vector<RouteNumber> routes;
    std::vector<char> counted;
    std::vector<std::uint64_t> lines;
    std::uint64_t bytesRead = 0;  // of the file, up to the end of the batch's last row

    std::size_t Size() const { return ends.size(); }
    std::string_view Id(std::size_t k) const
    {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1];
        return std::string_view(ids).substr(begin, ends[k] - begin);
    }
    void Clear()
    {
        ids.clear();
        ends.clear();
        hashes.clear();
        routes.clear();
        counted.clear();
        lines.clear();
    }
};

constexpr std::size_t BatchTrips = 4096;
constexpr std::size_t MostBatches = 4;  // read ahead at most, so memory stays bounded
constexpr std::size_t PrefetchAhead = 16;

// The batches between the two threads.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> read;     // in order
    std::vector<Batch> added;   // for the reading thread to fill again
    bool ended = false;         // the reading thread is done
    bool stopped = false;       // the adding one gave up
    std::exception_ptr failure;  // of the reading thread
};

// What tells whether a trip counts.
struct Choosing {
    const Routes& routes;
    const Numbered<RouteNumber, bool>* chosenRoutes;
    const std::unordered_set<std::string>* services;
};

// Fills batch with the next rows; false once the file's last row is read.
// Rows of an unknown route are skipped here, counted by table.
bool ReadBatch(FeedTable& table, const Choosing& choosing, Batch& batch)
{
    batch.Clear();
    bool more = true;
    while (batch.Size() < BatchTrips && (more = table.Next())) {
        const std::optional<RouteNumber> route = choosing.routes.ids.Find(Trimmed(table[RouteId]));
        if (!route) {
            table.Skip(Skip::UnknownRoute);
            continue;
        }
        const std::string_view id = Trimmed(table[TripId]);
        batch.ids.append(id);
        batch.ends.push_back(batch.ids.size());
        batch.hashes.push_back(IdIndex::Hash(id));
        batch.routes.push_back(*route);
        batch.counted.push_back(
            (!choosing.chosenRoutes || (*choosing.chosenRoutes)[*route]) &&
            (!choosing.services || choosing.services->count(std::string(Trimmed(table[ServiceId]))) > 0));
        batch.lines.push_back(table.Line());
    }
    batch.bytesRead = table.BytesRead();
    return more;
}

// The reading thread: the rows in batches, handed over in order.
void ReadBatches(FeedTable& table, const Choosing& choosing, Handover& handover)
{
    try {
        for (bool more = true; more;) {
            Batch batch;
            {
                std::unique_lock lock(handover.mutex);
                handover.changed.wait(lock, [&] { return handover.stopped || handover.read.size() < MostBatches; });
                if (handover.stopped)
                    return;
                if (!handover.added.empty()) {
                    batch = std::move(handover.added.back());
                    handover.added.pop_back();
                }
            }
            more = ReadBatch(table, choosing, batch);
            const std::lock_guard lock(handover.mutex);
            handover.read.push_back(std::move(batch));
            handover.changed.notify_all();
        }
    } catch (...) {
        const std::lock_guard lock(handover.mutex);
        handover.failure = std::current_exception();
    }
    const std::lock_guard lock(handover.mutex);
    handover.ended = true;
    handover.changed.notify_all();
}

// Adds the batch's trips; a repeated one is skipped, counted by skipped.
void Add(const Batch& batch, Trips& trips, SkipTally& skipped)
{
    for (std::size_t k = 0; k < std::min(PrefetchAhead, batch.Size()); ++k)
        trips.ids.Prefetch(batch.hashes[k]);
    for (std::size_t k = 0; k < batch.Size(); ++k) {
        if (k + PrefetchAhead < batch.Size())
            trips.ids.Prefetch(batch.hashes[k + PrefetchAhead]);
        if (!trips.ids.Add(batch.Id(k), batch.hashes[k])) {
            skipped.Add(TripsTxt, Skip::RepeatedId, batch.lines[k]);
            continue;
        }
        trips.route.Add(batch.routes[k]);
        trips.counted.Add(batch.counted[k]);
    }
}

// The trips, their skipped rows told to skipped.
Trips Merged(Trips& trips, const SkipTally& read, const SkipTally& added, SkipTally& skipped)
{
    for (const SkipTally* tally : {&read, &added})
        for (const SkippedRows& rows : tally->Rows())
            skipped.Add(rows);
    return std::move(trips);
}

}  // namespace

Trips ReadTrips(FeedFiles& feed, SkipTally& skipped, const Routes& routes,
                const Numbered<RouteNumber, bool>* chosenRoutes, const std::unordered_set<std::string>* services)
{
    // Each thread tells its skipped rows apart; the tally puts them in the
    // order of their lines.
    SkipTally readSkipped, addedSkipped;
    const std::unique_ptr<FeedTable> file = NeedTable(feed, TripsTxt, columns.list, readSkipped);
    FeedTable& table = *file;
    if (services)
        table.Need(ServiceId);
    const Choosing choosing{routes, chosenRoutes, services};
    Trips trips;
    bool first = true;
    const auto add = [&](const Batch& batch) {
        Add(batch, trips, addedSkipped);
        // The first batch tells how many trips the file holds.
        if (first && table.File().SizeIsSure())
            trips.ids.ReserveFor(batch.bytesRead, static_cast<std::uint64_t>(table.Size()));
        first = false;
    };
    if (table.Size() < ThreadsFrom) {
        Batch batch;
        for (bool more = true; more;) {
            more = ReadBatch(table, choosing, batch);
            add(batch);
        }
        return Merged(trips, readSkipped, addedSkipped, skipped);
    }
    Handover handover;
    std::thread reading([&] { ReadBatches(table, choosing, handover); });
    try {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(handover.mutex);
                handover.changed.wait(lock, [&] { return !handover.read.empty() || handover.ended; });
                if (handover.read.empty())
                    break;
                batch = std::move(handover.read.front());
                handover.read.pop_front();
                handover.changed.notify_all();
            }
            add(batch);
            const std::lock_guard lock(handover.mutex);
            handover.added.push_back(std::move(batch));
        }
    } catch (...) {
        {
            const std::lock_guard lock(handover.mutex);
            handover.stopped = true;
        }
        handover.changed.notify_all();
        reading.join();
        throw;
    }
    reading.join();
    if (handover.failure)
        std::rethrow_exception(handover.failure);
    return Merged(trips, readSkipped, addedSkipped, skipped);
}

}  // namespace gtfs
