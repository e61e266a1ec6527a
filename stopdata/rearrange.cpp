#include "rearrange.h"

#include <cstring>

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

void SortRecords(TDatensaetze& table, const RecordIndices& indices)
{
    const std::size_t n = static_cast<std::size_t>(indices.LastIndex()) + 1;
    for (std::size_t i = 0; i < n && i < table.size(); ++i) {
        std::size_t c = i;
        THaltestelle candidate = table[i];
        for (std::size_t j = i; j < n && j < table.size(); ++j) {
            if (TextOf(table[j].Haltestelle) < TextOf(candidate.Haltestelle)) {
                c = j;
                candidate = table[j];
            }
        }
        table[c] = table[i];
        table[i] = candidate;
    }
}

}  // namespace stopdata
