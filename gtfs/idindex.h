// Ids of a feed file (stop_id, trip_id, route_id) as small numbers 0, 1,
// 2 ... in the order they were first added, so that everything known of a
// stop or a trip stands in plain arrays, and a stop time is two look-ups.
// Find is inline: it runs for every row of stop_times.txt.
//
// An id costs its bytes, 4 bytes for where they begin, and 8-byte slots of
// a table kept at most three quarters full: 1.4 slots an id when the table
// was sized from its file (ReserveFor), up to 2 when it grew.  A country's
// 1.85 million trip ids of 29 bytes take 83 MB.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs {

class IdIndex {
public:
    // The number of id, or -1 when it was never added.
    int Find(std::string_view id) const { return Find(id, Hash(id)); }
    // Adds id under the next number and gives it; -1 when id is there already.
    int Add(std::string_view id) { return Add(id, Hash(id)); }
    // The same for an id of this Hash, whose slot Prefetch may have asked
    // the memory for a little before: in a large index each Add otherwise
    // waits for the memory.
    int Add(std::string_view id, std::uint32_t hash);
    void Prefetch(std::uint32_t hash) const { __builtin_prefetch(&slots_[First(hash)]); }
    // Room for the ids that a whole file of fileBytes lets expect, the
    // index holding those of its first bytesRead: adding them then grows
    // nothing, which for a large file is most of what adding took.
    void ReserveFor(std::uint64_t bytesRead, std::uint64_t fileBytes);
    std::string_view Id(int number) const
    {
        const auto n = static_cast<std::size_t>(number);
        return std::string_view(bytes_.data() + starts_[n], starts_[n + 1] - starts_[n]);
    }
    int Size() const { return static_cast<int>(starts_.size() - 1); }

    // Eight bytes at a time: ids are short.
    static std::uint32_t Hash(std::string_view id)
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

private:
    int Find(std::string_view id, std::uint32_t hash) const
    {
        for (std::size_t slot = First(hash);; slot = Next(slot)) {
            const Slot& s = slots_[slot];
            if (s.number == 0)
                return -1;
            if (s.hash == hash && Id(static_cast<int>(s.number - 1)) == id)
                return static_cast<int>(s.number - 1);
        }
    }
    // An id's hash and its number + 1 (0 for a free slot); its bytes are
    // looked at only when the hashes are equal.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0;
    };

    static std::uint64_t Mix(std::uint64_t h, std::uint64_t word)
    {
        h = (h ^ word) * 0xBF58476D1CE4E5B9u;
        return h ^ (h >> 31);
    }
    // Where the search for a hash begins, and goes on: a table of any size,
    // so that it can be sized to what it is to hold.
    std::size_t First(std::uint32_t hash) const { return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32); }
    std::size_t Next(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
    void Insert(const Slot& slot);
    // Slots for ids, a third more.
    void Rehash(std::size_t ids);

    std::string bytes_;                     // every id, back to back
    std::vector<std::uint32_t> starts_{0};  // where id n begins; its end is where n + 1 begins
    std::vector<Slot> slots_ = std::vector<Slot>(64);  // open addressing, at most three quarters full
};

// The same ids as numbers of their own type, such as
//
//     enum class TripNumber : std::uint32_t {};
//
// so that a trip's number cannot stand for a stop's.
template <typename Number>
class Ids {
public:
    // The number of id, or nothing when it was never added.
    std::optional<Number> Find(std::string_view id) const { return Of(index_.Find(id)); }
    // The same, looking first at the number after: ids looked up in the
    // order they were added then cost no look-up in the index, which for a
    // large one waits for the memory.
    std::optional<Number> FindAfter(Number before, std::string_view id) const
    {
        const int after = static_cast<int>(before) + 1;
        return after < index_.Size() && index_.Id(after) == id ? Of(after) : Find(id);
    }
    // Adds id under the next number and gives it; nothing when id is there
    // already.
    std::optional<Number> Add(std::string_view id) { return Of(index_.Add(id)); }
    std::optional<Number> Add(std::string_view id, std::uint32_t hash) { return Of(index_.Add(id, hash)); }
    void Prefetch(std::uint32_t hash) const { index_.Prefetch(hash); }
    void ReserveFor(std::uint64_t bytesRead, std::uint64_t fileBytes) { index_.ReserveFor(bytesRead, fileBytes); }
    std::string_view Id(Number number) const { return index_.Id(static_cast<int>(number)); }
    std::size_t Size() const { return static_cast<std::size_t>(index_.Size()); }

private:
    static std::optional<Number> Of(int number)
    {
        return number < 0 ? std::nullopt : std::optional<Number>(static_cast<Number>(number));
    }

    IdIndex index_;
};

// What is known of each trip, stop, station or route, under its number and
// only under a number of its kind.
template <typename Number, typename Value>
class Numbered {
public:
    Numbered() = default;
    Numbered(std::size_t size, const Value& value) : values_(size, value) {}

    decltype(auto) operator[](Number number) { return values_[static_cast<std::size_t>(number)]; }
    decltype(auto) operator[](Number number) const { return values_[static_cast<std::size_t>(number)]; }
    std::size_t Size() const { return values_.size(); }
    // Adds value under the next number and gives that.
    Number Add(Value value)
    {
        values_.push_back(std::move(value));
        return static_cast<Number>(values_.size() - 1);
    }
    // Calls each(number, value) for every value, by number.
    template <typename Each>
    void ForEach(Each each)
    {
        for (std::size_t k = 0; k < values_.size(); ++k)
            each(static_cast<Number>(k), values_[k]);
    }

private:
    std::vector<Value> values_;
};

// Texts under numbers of their own kind, back to back: a text costs its
// bytes and 8 more, not the 32 of a std::string and its own allocation.
template <typename Number>
class Texts {
public:
    // Adds text under the next number and gives that.
    Number Add(std::string_view text)
    {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
        return static_cast<Number>(ends_.size() - 1);
    }
    std::string_view operator[](Number number) const
    {
        const auto k = static_cast<std::size_t>(number);
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(bytes_.data() + begin, ends_[k] - begin);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;  // where text n ends and n + 1 begins
};

}  // namespace gtfs
