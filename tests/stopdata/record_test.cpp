/*
 * Checks how StoreFields writes texts, line values and a type into one slot of a record table, how
 * BlankRecord zeroes a slot, and how TextOf bounds a text by its field. Each test starts from a
 * value-initialized table, writes through these functions and compares the slot's texts or raw
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "haltestelle.h"
#include "testfiles.h"

using namespace stopdata;

namespace {

// Value-initialized, so all ten line values are zero; passed wherever the lines do not matter to
// the test.
const TLinienWerte NoLines{};

TEST(StoreFields, CutsTextsToTheirFields)
{
    TDatensaetze table{};
    // Each text is longer than its field: 40 becomes 30, 31 becomes 30 and 120 becomes 100,
    // keeping only the first bytes.
    StoreFields(table, 3, std::string(40, 'N'), std::string(31, 'S'), std::string(120, 'W'), NoLines,
                std::nullopt);
    const THaltestelle& r = table[3];
    EXPECT_EQ(TextOf(r.Haltestelle), std::string(30, 'N'));
    EXPECT_EQ(TextOf(r.Stadtteil), std::string(30, 'S'));
    EXPECT_EQ(TextOf(r.Werbung), std::string(100, 'W'));
}

// A view of nothing (no pointer at all) is an empty text like any other;
// the sanitizers' build sees how it is copied.
TEST(StoreFields, TakesViewsOfNothingAsEmptyTexts)
{
    TDatensaetze table{};
    StoreFields(table, 1, "Rathaus", "Mitte", "Werbung", NoLines, std::nullopt);
    // Over a filled slot, empty views must leave it byte-equal to a zero record, so they also
    // clear what the first texts left.
    StoreFields(table, 1, std::string_view(), std::string_view(), std::string_view(), NoLines, std::nullopt);
    EXPECT_EQ(testfiles::Bytes(table[1]), testfiles::Bytes(THaltestelle{}));
}

TEST(StoreFields, StoresLowEightBitsOfEachLineAndTheType)
{
    TDatensaetze table{};
    const TLinienWerte lines{0, 1, 255, 256, 300, -1, 7, 8, 9, 511};
    StoreFields(table, 0, "A", "B", "C", lines, 3);
    // The low eight bits are the value modulo 256: 256 gives 0, 300 gives 44, and -1 and 511 both
    // give 255.
    const std::uint8_t expected[10] = {0, 1, 255, 0, 44, 255, 7, 8, 9, 255};
    EXPECT_EQ(std::memcmp(table[0].Linien, expected, 10), 0);
    EXPECT_EQ(table[0].Fahrzeugtyp, 3);
}

TEST(StoreFields, WithoutTypeKeepsTheOldOne)
{
    TDatensaetze table{};
    StoreFields(table, 0, "Rathaus", "", "", NoLines, std::nullopt);
    EXPECT_EQ(table[0].Fahrzeugtyp, 0);  // "Bus" in a fresh table
    table[1].Fahrzeugtyp = 4;
    StoreFields(table, 1, "Zoo", "", "", NoLines, std::nullopt);
    EXPECT_EQ(table[1].Fahrzeugtyp, 4);
}

// What a shorter text replaced must not be saved behind its length byte.
TEST(StoreFields, ClearsTheBytesAfterEachText)
{
    TDatensaetze table{};
    std::memset(&table[0], 'x', sizeof table[0]);  // as a loaded record may hold them
    StoreFields(table, 0, "Rathaus", "Altstadt", "Café am Markt", NoLines, std::nullopt);
    StoreFields(table, 0, "Rat", "", "X", NoLines, std::nullopt);
    const THaltestelle& r = table[0];
    // "Rat" replaced "Rathaus", so bytes 3 to 29 must be zero rather than "haus" or the 'x' fill.
    EXPECT_EQ(std::string(r.Haltestelle.Chars, sizeof r.Haltestelle.Chars), "Rat" + std::string(27, '\0'));
    EXPECT_EQ(std::string(r.Stadtteil.Chars, sizeof r.Stadtteil.Chars), std::string(30, '\0'));
    EXPECT_EQ(std::string(r.Werbung.Chars, sizeof r.Werbung.Chars), "X" + std::string(99, '\0'));
}

TEST(BlankRecord, ClearsEveryByte)
{
    TDatensaetze table{};
    std::memset(&table[2], 'x', sizeof table[2]);
    BlankRecord(table, 2);
    EXPECT_EQ(testfiles::Bytes(table[2]), std::string(RecordSize, '\0'));
}

TEST(TextOf, CutsALengthByteBeyondTheField)
{
    THaltestelle r{};
    std::memset(&r, 'x', sizeof r);
    r.Haltestelle.Length = 255;
    r.Werbung.Length = 101;
    EXPECT_EQ(TextOf(r.Haltestelle).size(), 30u);
    EXPECT_EQ(TextOf(r.Werbung).size(), 100u);
    // The cut view ends exactly where Stadtteil begins, so no byte of the next field is read.
    EXPECT_EQ(TextOf(r.Haltestelle).data() + 30, reinterpret_cast<const char*>(&r.Stadtteil));
}

}  // namespace
