/*
 * Matches freshly built stop records against the records of an existing file by name and district,
 * and decides the order in which they are stored. Refresh decides which file record each built
 * record takes (took), which names had ties, which file records stayed untaken, and the final
 * order. StoreRefreshed then writes that order into a table slot by slot. It must get the same two
 * spans that Refresh got, because every index in Refreshed points into them.
 */
#include "refresh.h"

#include <algorithm>
#include <string_view>
#include <tuple>

using namespace stopdata;

namespace tool {

namespace {

std::tuple<std::string_view, std::string_view> NameOf(const THaltestelle& record)
{
    return {TextOf(record.Haltestelle), TextOf(record.Stadtteil)};
}

// Counts the nonzero line numbers that both records carry. Because both sides are sets, a line
// listed twice in one record still counts once.
int SharedLines(const THaltestelle& a, const THaltestelle& b)
{
    const std::set<int> left = LineSet(a), right = LineSet(b);
    return static_cast<int>(std::count_if(left.begin(), left.end(), [&](int line) { return right.contains(line); }));
}

}  // namespace

std::set<int> LineSet(const THaltestelle& record)
{
    std::set<int> lines(std::begin(record.Linien), std::end(record.Linien));
    // 0 marks an empty line slot, so it never counts as a shared line.
    lines.erase(0);
    return lines;
}

bool SameName(const THaltestelle& a, const THaltestelle& b) { return NameOf(a) == NameOf(b); }

// Same vehicle type and at least one common line, whatever the names.
bool MaybeRenamed(const THaltestelle& untaken, const THaltestelle& added)
{
    return untaken.Fahrzeugtyp == added.Fahrzeugtyp && SharedLines(untaken, added) > 0;
}

Refreshed Refresh(std::span<const THaltestelle> built, std::span<const THaltestelle> file, bool dropUntaken)
{
    Refreshed refreshed;
    std::vector<bool> taken(file.size());
    for (std::size_t k = 0; k < built.size(); ++k) {
        // bestShared starts at -1 and SharedLines never goes below 0, so the first candidate with
        // the same name always becomes best. Only a strictly larger count replaces it, so on equal
        // counts the earlier file record wins. tie is set when a candidate equals the current best
        // and cleared when a better one appears. Example: shares 1 at j=2, 1 at j=5 and 3 at j=7
        // gives tie true, then false, with best 7.
        int best = -1, bestShared = -1;
        bool tie = false;
        for (std::size_t j = 0; j < file.size(); ++j) {
            if (taken[j] || !SameName(built[k], file[j]))
                continue;
            const int shared = SharedLines(built[k], file[j]);
            tie = tie || shared == bestShared;
            if (shared > bestShared) {
                best = static_cast<int>(j);
                bestShared = shared;
                tie = false;
            }
        }
        refreshed.took.push_back(best);
        if (best >= 0)
            taken[static_cast<std::size_t>(best)] = true;
        // A tie is listed only when the last listed tie has a different name. Repeated built
        // records of one name that come one after another are therefore reported once.
        const bool nameTold = !refreshed.ties.empty() &&
                              SameName(built[static_cast<std::size_t>(refreshed.ties.back())], built[k]);
        if (tie && !nameTold)
            refreshed.ties.push_back(static_cast<int>(k));
    }
    for (std::size_t j = 0; j < file.size(); ++j)
        if (!taken[j])
            refreshed.untaken.push_back(static_cast<int>(j));

    for (std::size_t k = 0; k < built.size(); ++k)
        refreshed.order.push_back({true, static_cast<int>(k)});
    // With dropUntaken the untaken file records leave the order, but they are still listed in
    // untaken.
    if (!dropUntaken)
        for (int j : refreshed.untaken)
            refreshed.order.push_back({false, j});
    // By name and district; the built records before the untaken ones of
    // the same, each in their order.
    const auto record = [&](const Refreshed::Placed& p) -> const THaltestelle& {
        return (p.built ? built : file)[static_cast<std::size_t>(p.index)];
    };
    // !a.built sorts false before true, so a built record comes before an untaken file record of
    // the same name and district. stable_sort keeps the input order inside each group.
    std::stable_sort(refreshed.order.begin(), refreshed.order.end(),
                     [&](const Refreshed::Placed& a, const Refreshed::Placed& b) {
                         return std::tuple_cat(NameOf(record(a)), std::tuple(!a.built)) <
                                std::tuple_cat(NameOf(record(b)), std::tuple(!b.built));
                     });
    return refreshed;
}

void StoreRefreshed(const Refreshed& refreshed, std::span<const THaltestelle> built, std::span<const THaltestelle> file,
                    TDatensaetze& table)
{
    // Slots are filled from 0 in sorted order, one per placed record.
    int slot = 0;
    for (const Refreshed::Placed& p : refreshed.order) {
        const THaltestelle& r = (p.built ? built : file)[static_cast<std::size_t>(p.index)];
        // A built record's own Werbung is empty.
        const int took = p.built ? refreshed.took[static_cast<std::size_t>(p.index)] : -1;
        // A built record that took a file record keeps that record's Werbung. Untaken records and
        // built records without a match use their own.
        const std::string_view werbung = TextOf((took < 0 ? r : file[static_cast<std::size_t>(took)]).Werbung);
        TLinienWerte lines{};
        std::copy(std::begin(r.Linien), std::end(r.Linien), lines.begin());
        StoreFields(table, slot++, TextOf(r.Haltestelle), TextOf(r.Stadtteil), werbung, lines, r.Fahrzeugtyp);
    }
}

}  // namespace tool
