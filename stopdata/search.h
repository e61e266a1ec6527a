// Searching the records in use by name, district, advertising text and lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "haltestelle.h"

namespace stopdata {

inline constexpr int MaxTreffer = 500;

// The hit list: record indices in the order found.
using TTreffer = std::array<std::int32_t, MaxTreffer>;

// What the editing fields hold when the user searches.  Texts are
// Windows-1252 bytes of any length; line values are compared as integers.
struct SearchCriteria {
    std::string Haltestelle;
    std::string Stadtteil;
    std::string Werbung;
    TLinienWerte Linien{};
};

// Runs the four tests over records 0 .. lastIndex and returns the number of
// hits (TrefferAnzahl), at most MaxTreffer.  For each record, in this order:
//   1. name:     a non-empty name equal to the record's name appends it;
//   2. district: a non-empty district equal to the record's appends it,
//                unless the last hit already is this record;
//   3. advertising: every position where the advertising text (or "zzz",
//                when it is empty) occurs in the record's advertising text
//                appends it again, overlapping occurrences included;
//   4. lines:    all ten line values equal appends it, unless the last hit
//                already is this record.
// "Equal" means the same bytes; case and trailing blanks count.
// Example: name "Rathaus" and advertising "aa" against a record named
// "Rathaus" whose advertising reads "aaaa" append it 1 + 3 times.
int SearchRecords(const TDatensaetze& table, int lastIndex, const SearchCriteria& criteria,
                  TTreffer& treffer);

}  // namespace stopdata
