// Bringing a record file up to date from a newer timetable (gtfs
// --aktualisieren): which record of the file each record built from the
// feed takes its "Werbung" from, and where the records of the file that
// none took go.  Plain logic on records; the command reads and writes.
//
// Name and district are compared as stored: their bytes up to the length
// byte (a longer one cut to the field, as everything reads it).  The
// records built of one name and district, in their order, each take the
// record of the file of that name and district not yet taken that shares
// the most line numbers with it (the non-zero ones of the ten slots, as
// sets); of equally many, the first in the file.
//
// A worked example.  The file, in its order, and the records built:
//
//     file                                     built (sorted by name)
//     0  "Markt"  lines 1 2  Werbung "A"       0  "Markt"  lines 3 7
//     1  "Markt"  lines 3    Werbung "B"       1  "Markt"  lines 8
//     2  "Markt"  lines 5    Werbung "C"       2  "Park"   lines 4
//     3  "Zoo"    lines 4    Werbung "D"
//     4  "Anger"  lines 9    Werbung ""
//
// Built 0 shares line 3 with file 1 and nothing with 0 and 2: it takes 1
// ("B").  Built 1 shares nothing with 0 or 2: a tie, which the first in the
// file, 0, wins ("A"), and is told for "Markt".  No "Park" is in the file:
// built 2 is new.  File 2, 3 and 4 are taken by none; kept, they go among
// the others by name and district, each after the built records of its
// own, in the file's order among themselves:
//
//     "Anger" (file 4), "Markt" (built 0, "B"), "Markt" (built 1, "A"),
//     "Markt" (file 2, "C"), "Park" (built 2, new), "Zoo" (file 3, "D")
//
// Dropped instead, three remain: "Markt" "B", "Markt" "A", "Park".  "Zoo"
// and "Park" share line 4: a renaming, maybe, which the command tells and
// never matches.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "haltestelle.h"

namespace tool {

struct Refreshed {
    // For each built record, the record of the file it took, or -1: new.
    std::vector<int> took;
    // The built records where equally many lines decided, the first of
    // each name and district only.
    std::vector<int> ties;
    // The records of the file that none took, in the file's order.
    std::vector<int> untaken;
    // What is to be written, in order: a built record (from the feed) or
    // an untaken one, unless dropped.  It may be more than 500.
    struct Placed {
        bool built;
        int index;  // in the built records or in the file
    };
    std::vector<Placed> order;
};

Refreshed Refresh(std::span<const stopdata::THaltestelle> built, std::span<const stopdata::THaltestelle> file,
                  bool dropUntaken);

// Stores the records of refreshed.order in table's slots 0 and on (at most
// 500): each built one with the Werbung it took, each untaken one as it
// stands, stored again as every saved record is (the bytes after its
// texts 0).
void StoreRefreshed(const Refreshed& refreshed, std::span<const stopdata::THaltestelle> built,
                    std::span<const stopdata::THaltestelle> file, stopdata::TDatensaetze& table);

// A record's line numbers as a set, without 0.
std::set<int> LineSet(const stopdata::THaltestelle& record);

// Whether two records have the same name and district, as stored.
bool SameName(const stopdata::THaltestelle& a, const stopdata::THaltestelle& b);

// Whether an untaken record and a new one may be one station renamed: the
// same vehicle type and a line number in common.
bool MaybeRenamed(const stopdata::THaltestelle& untaken, const stopdata::THaltestelle& added);

}  // namespace tool
