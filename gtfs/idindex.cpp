#include "idindex.h"

#include <cstring>
#include <stdexcept>

namespace gtfs {

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t word)
{
    h = (h ^ word) * 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 31);
}

// Eight bytes at a time: ids are short, and a stop time needs two.
std::uint32_t Hash(std::string_view id)
{
    std::uint64_t h = 0x9E3779B97F4A7C15u * (id.size() + 1);
    const char* p = id.data();
    std::size_t n = id.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = Mix(h, word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = Mix(h, word);
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

std::string_view IdIndex::Id(int number) const
{
    const auto n = static_cast<std::size_t>(number);
    return std::string_view(bytes_).substr(starts_[n], starts_[n + 1] - starts_[n]);
}

int IdIndex::Find(std::string_view id) const
{
    if (slots_.empty())
        return -1;
    const std::uint32_t hash = Hash(id);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0)
            return -1;
        const int number = static_cast<int>(entry - 1);
        if (hashes_[entry - 1] == hash && Id(number) == id)
            return number;
    }
}

int IdIndex::Add(std::string_view id)
{
    if (Find(id) >= 0)
        return -1;
    // Numbers and byte offsets are 32 bits: far beyond any feed.
    if (bytes_.size() + id.size() > UINT32_MAX || hashes_.size() >= INT32_MAX / 2)
        throw std::length_error("IdIndex");
    if ((hashes_.size() + 1) * 2 > slots_.size())
        Grow();
    const std::uint32_t hash = Hash(id);
    const auto number = static_cast<std::uint32_t>(hashes_.size());
    bytes_.append(id);
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    hashes_.push_back(hash);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = number + 1;
    return static_cast<int>(number);
}

// Doubles the slots, keeping them at most half full.
void IdIndex::Grow()
{
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t n = 0; n < hashes_.size(); ++n) {
        std::size_t slot = hashes_[n] & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(n + 1);
    }
}

}  // namespace gtfs
