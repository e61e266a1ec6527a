// Which record of a file each record built from a newer feed takes, and
// the order of what is written (gtfs --aktualisieren), without the tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "refresh.h"

using stopdata::THaltestelle;

namespace {

// A record as the tests write it: Windows-1252 texts, line numbers.
THaltestelle Record(const std::string& name, const std::vector<int>& lines, const std::string& werbung = "",
                    const std::string& district = "", int type = 1)
{
    // The record list is zeroed first, so value slots after the given lines stay 0 and every unset
    // text is empty; StoreFields fills slot 0, which is returned by value.
    stopdata::TDatensaetze one{};
    stopdata::TLinienWerte values{};
    std::copy(lines.begin(), lines.end(), values.begin());
    stopdata::StoreFields(one, 0, name, district, werbung, values, type);
    return one[0];
}

// The worked example of refresh.h.
const std::vector<THaltestelle> ExampleFile = {Record("Markt", {1, 2}, "A"), Record("Markt", {3}, "B"),
                                               Record("Markt", {5}, "C"), Record("Zoo", {4}, "D"),
                                               Record("Anger", {9})};
// Against ExampleFile, built 0 (Markt 3, 7) takes file record 1, built 1 (Markt 8) takes file
// record 0, and Park finds no record of its name (-1); file records 2, 3 and 4 stay untaken.
const std::vector<THaltestelle> ExampleBuilt = {Record("Markt", {3, 7}), Record("Markt", {8}), Record("Park", {4})};

// A name as stored with a length byte beyond its field, and bytes behind
// its text: what a file from elsewhere may hold.
THaltestelle Garbled(const std::string& name, std::uint8_t length)
{
    THaltestelle r = Record(name, {5}, "alt");
    r.Haltestelle.Length = length;
    // Fills the field from the end of the name to its end with 'x': for "Zoo" that is 27 bytes,
    // for a thirty-byte name none, since the name fills the field.
    std::memset(r.Haltestelle.Chars + name.size(), 'x', sizeof r.Haltestelle.Chars - name.size());
    return r;
}

// The order as "b0" (built record 0) and "f2" (record 2 of the file).
std::vector<std::string> Order(const tool::Refreshed& refreshed)
{
    // Each placed entry names either a built record or a file record by its index in that list.
    std::vector<std::string> order;
    for (const tool::Refreshed::Placed& p : refreshed.order)
        order.push_back((p.built ? "b" : "f") + std::to_string(p.index));
    return order;
}

// took[i] is the index of the file record that built record i takes, or -1; ties lists built
// indices; untaken lists file indices that no built record took; order is the written sequence,
// and drop leaves the untaken out of it.
TEST(Refresh, EachBuiltRecordTakesTheRecordOfItsNameWithTheMostLinesAndTheRestGoesByName)
{
    // Exactly fills a thirty-byte name field, so Garbled adds no bytes after it and only its
    // length byte of 40 lies beyond the field.
    const std::string thirty(30, 'L');
    struct Case {
        const char* what;
        std::vector<THaltestelle> built;
        std::vector<THaltestelle> file;
        bool drop;
        std::vector<int> took;
        std::vector<int> ties;
        std::vector<int> untaken;
        std::vector<std::string> order;
    };
    // The worked example's order runs by name: Anger (f4), the two built Markt records, then the
    // untaken Markt (f2), Park (b2), Zoo (f3).
    const Case cases[] = {
        {"the worked example", ExampleBuilt, ExampleFile, false, {1, 0, -1}, {1}, {2, 3, 4},
         {"f4", "b0", "b1", "f2", "b2", "f3"}},
        {"the worked example, the untaken dropped", ExampleBuilt, ExampleFile, true, {1, 0, -1}, {1}, {2, 3, 4},
         {"b0", "b1", "b2"}},
        {"the same records", {Record("A", {1}), Record("B", {2})}, {Record("A", {1}, "a"), Record("B", {2}, "b")},
         false, {0, 1}, {}, {}, {"b0", "b1"}},
        {"an empty file", {Record("A", {1})}, {}, false, {-1}, {}, {}, {"b0"}},
        {"another district", {Record("Markt", {1}, "", "Berlin")}, {Record("Markt", {1}, "m")}, false, {-1}, {},
         {0}, {"f0", "b0"}},
        {"the same district", {Record("Markt", {1}, "", "Berlin")}, {Record("Markt", {2}, "m", "Berlin")}, false,
         {0}, {}, {}, {"b0"}},
        {"no case folding, no trimming", {Record("Markt", {1})}, {Record("markt", {1}), Record("Markt ", {1})},
         false, {-1}, {}, {0, 1}, {"b0", "f1", "f0"}},
        {"a length byte beyond the field, bytes behind the text", {Record(thirty, {5}), Record("Zoo", {5})},
         {Garbled(thirty, 40), Garbled("Zoo", 3)}, false, {0, 1}, {}, {}, {"b0", "b1"}},
        {"lines as sets, in any slot, without 0", {Record("Markt", {7, 5})},
         {Record("Markt", {5}), Record("Markt", {5, 0, 5, 7})}, false, {1}, {}, {0}, {"b0", "f0"}},
        {"each of a repeated name to the one of its lines",
         {Record("86 St", {4, 5, 6}), Record("86 St", {1}), Record("86 St", {2, 3})},
         {Record("86 St", {1}), Record("86 St", {2}), Record("86 St", {4, 5})}, false, {2, 0, 1}, {}, {},
         {"b0", "b1", "b2"}},
        {"a tie told once for its name", {Record("Markt", {1}), Record("Markt", {2})},
         {Record("Markt", {7}), Record("Markt", {8}), Record("Markt", {9})}, false, {0, 1}, {0}, {2},
         {"b0", "b1", "f2"}},
        {"a tie between records that share lines", {Record("Markt", {1, 2})},
         {Record("Markt", {3}), Record("Markt", {2}), Record("Markt", {1})}, false, {1}, {0}, {0, 2},
         {"b0", "f0", "f2"}},
        {"more built than in the file", {Record("Markt", {1}), Record("Markt", {2})}, {Record("Markt", {2})}, false,
         {0, -1}, {}, {}, {"b0", "b1"}},
        {"kept ones after the built of their name, in the file's order, by bytes",
         {Record("Markt", {1}), Record("Zoo", {2})},
         {Record("\xD6lweg", {3}), Record("Markt", {4}), Record("Markt", {1}), Record("apfel", {5}),
          Record("Markt", {6}, "", "Berlin"), Record("Markt", {7})},
         false, {2, -1}, {}, {0, 1, 3, 4, 5}, {"b0", "f1", "f5", "f4", "b1", "f3", "f0"}},
    };
    // Each case runs Refresh alone and checks its four results separately, so a failing case names
    // which result differs.
    for (const Case& c : cases) {
        const tool::Refreshed refreshed = tool::Refresh(c.built, c.file, c.drop);
        EXPECT_EQ(refreshed.took, c.took) << c.what;
        EXPECT_EQ(refreshed.ties, c.ties) << c.what;
        EXPECT_EQ(refreshed.untaken, c.untaken) << c.what;
        EXPECT_EQ(Order(refreshed), c.order) << c.what;
    }
}

// Only the Werbung is carried over; a kept record is stored again, its
// texts cut to their fields and the bytes after them 0.
TEST(Refresh, StoresTheBuiltRecordsWithTheirWerbungAndTheKeptOnesAgain)
{
    // The name length of 40 and the Werbung length of 120 both lie beyond their fields; stored
    // again, they come back as thirty name bytes and a hundred Werbung bytes.
    THaltestelle kept = Garbled("Anger", 40);
    kept.Fahrzeugtyp = 3;
    kept.Werbung.Length = 120;
    std::memset(kept.Werbung.Chars + 3, 'w', sizeof kept.Werbung.Chars - 3);
    const std::vector<THaltestelle> file = {Record("Markt", {1, 2}, "Werbung", "Mitte", 0), kept};
    const std::vector<THaltestelle> built = {Record("Markt", {2, 3}, "", "Mitte", 1)};
    const tool::Refreshed refreshed = tool::Refresh(built, file, false);
    stopdata::TDatensaetze table;
    // Every slot is filled with garbage first, so the checks below show which bytes the store
    // writes and that slot 2 stays as it was.
    table.fill(Garbled("voll", 30));
    tool::StoreRefreshed(refreshed, built, file, table);

    // "Anger…" first, by name.
    const THaltestelle expectedKept = Record("Anger" + std::string(25, 'x'), {5}, "alt" + std::string(97, 'w'), "", 3);
    // "Anger" sorts before "Markt", so the kept record goes first; its name is cut to 30 bytes
    // ("Anger" plus 25 'x') and its Werbung to 100 ("alt" plus 97 'w').
    EXPECT_EQ(std::memcmp(&table[0], &expectedKept, sizeof(THaltestelle)), 0);
    // Every byte before the Werbung comes from the built record, the rest is checked field by
    // field below.
    EXPECT_EQ(std::memcmp(&table[1], &built[0], offsetof(THaltestelle, Werbung)), 0);
    EXPECT_EQ(stopdata::TextOf(table[1].Werbung), "Werbung");
    // "Werbung" takes 7 of the 100 Werbung bytes; the 93 after it must be zero.
    EXPECT_EQ(std::memcmp(&table[1].Werbung.Chars[7], std::string(93, '\0').data(), 93), 0);
    // The vehicle type is the built record's (1), not that of the file record whose Werbung was
    // taken (0).
    EXPECT_EQ(table[1].Fahrzeugtyp, 1);
    EXPECT_EQ(table[2].Haltestelle.Length, 30) << "a slot beyond them untouched";
}

TEST(Refresh, ARenamingMayBeWhereTheVehicleIsTheSameAndALineIsShared)
{
    EXPECT_TRUE(tool::MaybeRenamed(Record("Alt", {1, 5}), Record("Neu", {5, 7})));
    EXPECT_FALSE(tool::MaybeRenamed(Record("Alt", {1, 5}), Record("Neu", {2, 7})));
    EXPECT_FALSE(tool::MaybeRenamed(Record("Alt", {5}, "", "", 0), Record("Neu", {5}, "", "", 1)));
    EXPECT_FALSE(tool::MaybeRenamed(Record("Alt", {}), Record("Neu", {})));
}

}  // namespace
