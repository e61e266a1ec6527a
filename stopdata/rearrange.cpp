#include "rearrange.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace stopdata {

void DeleteRecord(TDatensaetze& table, RecordIndices& indices, int p)
{
    if (p < 0 || p >= MaxDatensaetze)
        return;
    for (int i = p; i < MaxDatensaetze - 1; ++i)
        table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i) + 1];
    std::memset(&table.back(), 0, sizeof(THaltestelle));
    indices.SetLastIndex(indices.LastIndex() - 1);
}

// The selection sort moves whole records only to compare their names and
// to exchange them.  It runs here on small stand-ins instead: each record's
// rank among the names (equal names, equal rank), so that comparing two
// ranks says what comparing the two names would.  The exchanges the sort
// makes are then carried out on the records once, each moved one time.
void SortRecords(TDatensaetze& table, const RecordIndices& indices)
{
    const std::size_t n = std::min(static_cast<std::size_t>(indices.LastIndex()) + 1, table.size());
    const auto name = [&](std::size_t k) { return TextOf(table[k].Haltestelle); };

    std::array<std::uint16_t, MaxDatensaetze> byName;
    std::iota(byName.begin(), byName.begin() + static_cast<long>(n), 0);
    std::sort(byName.begin(), byName.begin() + static_cast<long>(n),
              [&](std::uint16_t a, std::uint16_t b) { return name(a) < name(b); });
    // rank[s] and from[s]: the rank of the record in slot s and the slot it
    // came from, as the sort exchanges them; ranks[k]: the k-th least rank.
    std::array<std::uint16_t, MaxDatensaetze> rank;
    std::array<std::uint16_t, MaxDatensaetze> from;
    std::array<std::uint16_t, MaxDatensaetze> ranks;
    std::uint16_t r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && name(byName[k - 1]) < name(byName[k]))
            ++r;
        ranks[k] = r;
        rank[byName[k]] = r;
        from[k] = static_cast<std::uint16_t>(k);
    }

    const auto first = rank.begin();
    for (std::size_t i = 0; i < n; ++i) {
        // Pass i finds the least name left, the i-th in order of names, and
        // of its equals the first, as only a lesser name moves the candidate.
        const auto c = static_cast<std::size_t>(
            std::find(first + static_cast<long>(i), first + static_cast<long>(n), ranks[i]) - first);
        std::swap(rank[i], rank[c]);
        std::swap(from[i], from[c]);
    }

    const std::vector<THaltestelle> before(table.begin(), table.begin() + static_cast<long>(n));
    for (std::size_t s = 0; s < n; ++s)
        table[s] = before[from[s]];
}

}  // namespace stopdata
