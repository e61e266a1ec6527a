#include "idindex.h"

#include <stdexcept>

namespace gtfs {

std::string_view IdIndex::Id(int number) const
{
    const auto n = static_cast<std::size_t>(number);
    return std::string_view(bytes_).substr(starts_[n], starts_[n + 1] - starts_[n]);
}

int IdIndex::Add(std::string_view id)
{
    const std::uint32_t hash = Hash(id);
    if (Find(id, hash) >= 0)
        return -1;
    // Numbers and byte offsets are 32 bits: far beyond any feed.
    if (bytes_.size() + id.size() > UINT32_MAX || starts_.size() >= INT32_MAX / 2)
        throw std::length_error("IdIndex");
    const auto number = static_cast<std::uint32_t>(starts_.size() - 1);
    const Slot slot{hash, number + 1, static_cast<std::uint32_t>(bytes_.size()),
                    static_cast<std::uint32_t>(id.size())};
    bytes_.append(id);
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    if (starts_.size() * 2 > slots_.size()) {
        // Twice the slots, the ids put in again.
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.number != 0)
                Insert(s);
    }
    Insert(slot);
    return static_cast<int>(number);
}

void IdIndex::Insert(const Slot& slot)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].number != 0)
        at = (at + 1) & mask;
    slots_[at] = slot;
}

}  // namespace gtfs
