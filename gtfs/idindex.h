// Ids of a feed file (stop_id, trip_id, route_id) as small numbers 0, 1,
// 2 ... in the order they were first added, so that everything known of a
// stop or a trip stands in plain arrays, and a stop time is two look-ups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs {

class IdIndex {
public:
    // The number of id, or -1 when it was never added.
    int Find(std::string_view id) const;
    // Adds id under the next number and gives it; -1 when id is there already.
    int Add(std::string_view id);
    std::string_view Id(int number) const;
    int Size() const { return static_cast<int>(hashes_.size()); }

private:
    void Grow();

    std::string bytes_;                  // every id, back to back
    std::vector<std::uint32_t> starts_{0};  // where id n begins; its end is where n + 1 begins
    std::vector<std::uint32_t> hashes_;  // of id n
    std::vector<std::uint32_t> slots_;   // open addressing: number + 1, 0 for a free slot
};

}  // namespace gtfs
