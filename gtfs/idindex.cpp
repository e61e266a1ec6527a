/*
 * Keeps the ids' bytes back to back with a start offset each, and a linear-probing table of hash
 * and number + 1 that is rebuilt larger whenever it would pass three quarters full.
 */
#include "idindex.h"

#include <algorithm>
#include <stdexcept>

namespace gtfs {

void IdIndex::ReserveFor(std::uint64_t bytesRead, std::uint64_t fileBytes)
{
    // There is nothing to scale by before any bytes are read, or once the whole file has been
    // read.
    if (bytesRead == 0 || fileBytes <= bytesRead)
        return;
    // A sixteenth more, for the rest's ids being a little longer.
    const auto expected = [&](std::size_t sofar) {
        return static_cast<std::size_t>(static_cast<double>(sofar) * static_cast<double>(fileBytes) /
                                        static_cast<double>(bytesRead) * 17 / 16);
    };
    // starts_ holds one offset more than there are ids; 1000 ids from the first 1 MB of a 100 MB
    // file expect 1000 × 100 × 17 / 16 = 106250.
    const std::size_t ids = std::min<std::size_t>(expected(starts_.size() - 1), INT32_MAX / 2);
    bytes_.reserve(std::min<std::size_t>(expected(bytes_.size()), UINT32_MAX));
    starts_.reserve(ids + 1);
    if (ids * 4 > slots_.size() * 3)
        Rehash(ids);
}

int IdIndex::Add(std::string_view id, std::uint32_t hash)
{
    if (Find(id, hash) >= 0)
        return -1;
    // Numbers and byte offsets are 32 bits: far beyond any feed.
    if (bytes_.size() + id.size() > UINT32_MAX || starts_.size() >= INT32_MAX / 2)
        throw std::length_error("IdIndex");
    const auto number = static_cast<std::uint32_t>(starts_.size() - 1);
    bytes_.append(id);
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    // The table grows to room for half again as many ids before the new slot goes in, so Insert
    // always finds a free slot.
    if (starts_.size() * 4 > slots_.size() * 3)
        Rehash(starts_.size() * 3 / 2);
    Insert({hash, number + 1});
    return static_cast<int>(number);
}

void IdIndex::Rehash(std::size_t ids)
{
    // A third more slots than ids keeps the table at most three quarters full, with 64 slots at
    // least.
    const std::size_t size = std::max<std::size_t>(ids + ids / 3 + 1, 64);
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    for (const Slot& s : old)
        if (s.number != 0)
            Insert(s);
}

void IdIndex::Insert(const Slot& slot)
{
    std::size_t at = First(slot.hash);
    // The table is never full, so this probe, wrapping at its end, always stops.
    while (slots_[at].number != 0)
        at = Next(at);
    slots_[at] = slot;
}

}  // namespace gtfs
