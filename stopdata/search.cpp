/*
 * Fills the caller's hit array by running four tests over each record from 0 up to lastIndex.
 * HitList wraps that array, zeroes it first and refuses appends past MaxTreffer. The scan stops as
 * soon as the list is full.
 */
#include "search.h"

#include <algorithm>
#include <string_view>

namespace stopdata {

namespace {

class HitList {
public:
    // Zeroing the whole array first means every slot from Count() onward reads 0.
    explicit HitList(TTreffer& treffer) : treffer_(treffer) { treffer_.fill(0); }

    // Appending stops at MaxTreffer, so no hit ever names a missing slot.
    void Append(int index)
    {
        if (count_ < MaxTreffer)
            treffer_[static_cast<std::size_t>(count_++)] = index;
    }
    // Only the last slot is checked, so a record just appended by name or by advertising is not
    // appended again by the next district or lines test.
    bool LastIs(int index) const
    {
        return count_ > 0 && treffer_[static_cast<std::size_t>(count_ - 1)] == index;
    }
    bool Full() const { return count_ == MaxTreffer; }
    int Count() const { return count_; }

private:
    TTreffer& treffer_;
    int count_ = 0;
};

bool LinesEqual(const THaltestelle& r, const TLinienWerte& linien)
{
    for (int k = 0; k < LinienAnzahl; ++k)
        if (linien[static_cast<std::size_t>(k)] != r.Linien[k])
            return false;
    return true;
}

}  // namespace

int SearchRecords(const TDatensaetze& table, int lastIndex, const SearchCriteria& criteria,
                  TTreffer& treffer)
{
    HitList hits(treffer);
    const std::string_view suchtext =
        criteria.Werbung.empty() ? std::string_view("zzz") : std::string_view(criteria.Werbung);
    // Capping the index keeps every access inside the table, whatever lastIndex the caller gives.
    const int last = std::min(lastIndex, MaxDatensaetze - 1);

    for (int i = 0; i <= last && !hits.Full(); ++i) {
        const THaltestelle& r = table[static_cast<std::size_t>(i)];

        if (!criteria.Haltestelle.empty() && criteria.Haltestelle == TextOf(r.Haltestelle))
            hits.Append(i);

        if (!criteria.Stadtteil.empty() && criteria.Stadtteil == TextOf(r.Stadtteil) &&
            !hits.LastIs(i))
            hits.Append(i);

        const std::string_view werbung = TextOf(r.Werbung);
        // The loop runs only while the search text still fits. For example, "aa" in "aaaa" matches
        // at j = 0, 1 and 2, which gives three appends.
        for (std::size_t j = 0; j + suchtext.size() <= werbung.size(); ++j)
            if (werbung.compare(j, suchtext.size(), suchtext) == 0)
                hits.Append(i);

        if (LinesEqual(r, criteria.Linien) && !hits.LastIs(i))
            hits.Append(i);
    }
    return hits.Count();
}

}  // namespace stopdata
