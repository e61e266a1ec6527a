#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "rearrange.h"
#include "testfiles.h"

using namespace stopdata;
using testfiles::MakeRecord;

namespace {

bool SameBytes(const THaltestelle& a, const THaltestelle& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<std::string> Names(const TDatensaetze& table, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(TextOf(table[static_cast<std::size_t>(i)].Haltestelle));
    return names;
}

// A table with the given names in slots 0.., every slot to the end filled.
struct Table {
    explicit Table(const std::vector<std::string>& names, int current = 0)
    {
        for (int i = 0; i < MaxDatensaetze; ++i)
            table[static_cast<std::size_t>(i)] = MakeRecord("slot" + std::to_string(i));
        for (std::size_t i = 0; i < names.size(); ++i)
            table[i] = MakeRecord(names[i], static_cast<int>(i % 5));
        indices.SetLastIndex(static_cast<int>(names.size()) - 1);
        indices.SetCurrentIndex(current);
        notified = 0;
    }
    TDatensaetze table{};
    int notified = 0;
    RecordIndices indices{[this] { ++notified; }};
};

TEST(DeleteRecord, MovesTheRecordsAboveDownToTheEndOfTheTable)
{
    Table t({"A", "B", "C", "D", "E"}, 2);
    const TDatensaetze before = t.table;
    DeleteRecord(t.table, t.indices, 2);
    EXPECT_EQ(Names(t.table, 4), (std::vector<std::string>{"A", "B", "D", "E"}));
    for (int i = 2; i < MaxDatensaetze - 1; ++i)
        EXPECT_TRUE(SameBytes(t.table[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i) + 1])) << i;
    EXPECT_EQ(t.indices.LastIndex(), 3);
    EXPECT_EQ(t.indices.CurrentIndex(), 2);
    EXPECT_EQ(t.notified, 0);  // the position stayed: nothing is shown
}

TEST(DeleteRecord, ClearsTheLastSlotEvenWhenNothingMoves)
{
    for (int p : {0, 498, 499}) {
        Table t({"A", "B"});
        DeleteRecord(t.table, t.indices, p);
        EXPECT_TRUE(SameBytes(t.table[MaxDatensaetze - 1], THaltestelle{})) << p;
    }
}

TEST(DeleteRecord, DeletingTheLastRecordInUseShowsTheOneBelow)
{
    Table t({"A", "B", "C", "D", "E"}, 4);
    DeleteRecord(t.table, t.indices, 4);
    EXPECT_EQ(t.indices.LastIndex(), 3);
    EXPECT_EQ(t.indices.CurrentIndex(), 3);
    EXPECT_EQ(t.notified, 1);
}

TEST(DeleteRecord, WithOneRecordInUseMovesSlotOneDownAndKeepsLastIndex)
{
    Table t({"A"});
    const THaltestelle slot1 = t.table[1];
    DeleteRecord(t.table, t.indices, 0);
    EXPECT_TRUE(SameBytes(t.table[0], slot1));
    EXPECT_EQ(t.indices.LastIndex(), 0);
    EXPECT_EQ(t.notified, 0);
}

TEST(SortRecords, OrdersByUnsignedBytes)
{
    Table t({"Zoo", "apfel", "Apfel", "\xD6lweg", ""});
    SortRecords(t.table, t.indices);
    EXPECT_EQ(Names(t.table, 5), (std::vector<std::string>{"", "Apfel", "Zoo", "apfel", "\xD6lweg"}));
}

TEST(SortRecords, IsTheDescribedUnstableSelectionSort)
{
    Table t({"B", "B", "A"});
    const TDatensaetze before = t.table;
    SortRecords(t.table, t.indices);
    EXPECT_TRUE(SameBytes(t.table[0], before[2]));
    EXPECT_TRUE(SameBytes(t.table[1], before[1]));
    EXPECT_TRUE(SameBytes(t.table[2], before[0]));
}

TEST(SortRecords, TouchesOnlyRecordsInUseAndNeitherIndex)
{
    Table t({"C", "B", "A"}, 1);
    const TDatensaetze before = t.table;
    SortRecords(t.table, t.indices);
    EXPECT_EQ(Names(t.table, 3), (std::vector<std::string>{"A", "B", "C"}));
    for (int i = 3; i < MaxDatensaetze; ++i)
        EXPECT_TRUE(SameBytes(t.table[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]));
    EXPECT_EQ(t.indices.LastIndex(), 2);
    EXPECT_EQ(t.indices.CurrentIndex(), 1);
    EXPECT_EQ(t.notified, 0);
}

TEST(SortRecords, ComparesNamesOnlyWithinTheirField)
{
    // Both names read 30 x 'n'; the bytes behind a too-long length byte
    // must not decide, so the first stays first.
    Table t({std::string(30, 'n'), std::string(30, 'n')});
    t.table[0].Haltestelle.Length = 200;
    t.table[0].Stadtteil.Length = 0;  // the byte right after the name field
    const TDatensaetze before = t.table;
    SortRecords(t.table, t.indices);
    EXPECT_TRUE(SameBytes(t.table[0], before[0]));
}

// The sort as it is described, step by step: for each pass i, the record
// in slot i is the candidate, and a copy of it is kept; every record j from
// i to LastIndex whose name is less than the copy's becomes the candidate;
// then slot c receives the record of slot i and slot i the copy.
void DescribedSelectionSort(TDatensaetze& table, int lastIndex)
{
    const int n = lastIndex + 1;
    for (int i = 0; i < n; ++i) {
        int c = i;
        THaltestelle copy = table[static_cast<std::size_t>(i)];
        for (int j = i; j <= lastIndex; ++j) {
            const std::string_view a = TextOf(table[static_cast<std::size_t>(j)].Haltestelle);
            const std::string_view b = TextOf(copy.Haltestelle);
            // The first differing byte decides, as an unsigned value; a
            // name that is the beginning of the other is less.
            bool less = a.size() < b.size();
            for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
                if (a[k] != b[k]) {
                    less = static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
                    break;
                }
            }
            if (less) {
                c = j;
                copy = table[static_cast<std::size_t>(j)];
            }
        }
        table[static_cast<std::size_t>(c)] = table[static_cast<std::size_t>(i)];
        table[static_cast<std::size_t>(i)] = copy;
    }
}

// Random tables whose names come from a small alphabet, so that equal names
// and names that begin others are frequent, now and then with a length
// byte beyond the field; every record differs from every other in its
// other fields, so that which of two equal names went where shows.
TEST(SortRecords, OrdersExactlyAsTheDescribedSelectionSort)
{
    std::mt19937 random(20261215);
    const std::string alphabet("\0Aa\xE4", 4);
    for (int round = 0; round < 300; ++round) {
        Table t({});
        for (int i = 0; i < MaxDatensaetze; ++i) {
            THaltestelle& r = t.table[static_cast<std::size_t>(i)];
            r.Haltestelle.Length = static_cast<std::uint8_t>(random() % 4);
            for (char& c : r.Haltestelle.Chars)
                c = alphabet[random() % alphabet.size()];
            if (random() % 16 == 0)
                r.Haltestelle.Length = static_cast<std::uint8_t>(28 + random() % 228);
        }
        const int last = static_cast<int>(random() % MaxDatensaetze);
        t.indices.SetLastIndex(last);
        TDatensaetze expected = t.table;
        DescribedSelectionSort(expected, last);
        SortRecords(t.table, t.indices);
        ASSERT_EQ(std::memcmp(t.table.data(), expected.data(), sizeof expected), 0) << "round " << round;
    }
}

}  // namespace
