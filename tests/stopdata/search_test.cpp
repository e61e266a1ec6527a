/*
 * Builds a record table from a list of plain records, runs one search over the records in use and
 * compares the returned hit list with the expected one. A record can appear in the list more than
 * once, once per match, which several cases below count on. The parameterized cases cover matching
 * rules for the name, district, advertising text and line values. The separate tests cover the
 * last index in use, the cap at MaxTreffer hits and a stored length longer than its field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "search.h"

using namespace stopdata;

namespace {

struct Rec {
    std::string name, district, werbung;
    TLinienWerte lines{};
};

// Runs one search over the given records and returns the hit list.
std::vector<int> Search(const std::vector<Rec>& records, const SearchCriteria& criteria)
{
    // Value-initialized, so every slot not filled from records stays blank.
    TDatensaetze table{};
    for (std::size_t i = 0; i < records.size(); ++i)
        StoreFields(table, static_cast<int>(i), records[i].name, records[i].district,
                    records[i].werbung, records[i].lines, std::nullopt);
    TTreffer treffer;
    // A value no search writes, so an untouched slot shows as -7 rather than passing as a cleared
    // 0.
    treffer.fill(-7);
    // Takes the last index in use, not a count: four records give 3.
    const int count = SearchRecords(table, static_cast<int>(records.size()) - 1, criteria, treffer);
    // Every slot past the hits must be reset to 0, whatever the slot held before.
    for (int k = count; k < MaxTreffer; ++k)
        EXPECT_EQ(treffer[static_cast<std::size_t>(k)], 0) << "slot " << k << " not cleared";
    return {treffer.begin(), treffer.begin() + count};
}

const TLinienWerte L1{1};  // a line set no blank record has

struct Case {
    const char* what;
    std::vector<Rec> records;
    SearchCriteria criteria;
    std::vector<int> hits;
};

// Lets gtest name a failing case by its what text.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class SearchCases : public ::testing::TestWithParam<Case> {};

TEST_P(SearchCases, FindsTheExpectedHits)
{
    EXPECT_EQ(Search(GetParam().records, GetParam().criteria), GetParam().hits);
}

// Test names come from the index, as Case0, Case1 and so on, because the what texts contain
// spaces, which gtest names may not.
INSTANTIATE_TEST_SUITE_P(
    SearchRecords, SearchCases,
    ::testing::Values(
        Case{"empty criteria: zzz occurrences, overlapping, else all-zero lines",
             {{"A", "", "zzzz", L1}, {"B", "", "", {}}, {"C", "", "xzzz", {}}, {"D", "", "", L1}},
             {},
             {0, 0, 1, 2}},
        Case{"name is exact: case and trailing blank count",
             {{"rathaus", "", "", L1}, {"Rathaus ", "", "", L1}, {"Rathaus", "", "", L1}},
             {"Rathaus", "", "-", {}},
             {2}},
        Case{"a name longer than 30 bytes matches nothing",
             {{std::string(30, 'n'), "", "", L1}},
             {std::string(31, 'n'), "", "-", {}},
             {}},
        Case{"overlapping advertising occurrences", {{"A", "", "aaaa", L1}}, {"", "", "aa", {}}, {0, 0, 0}},
        Case{"name and district give one hit, name and advertising two",
             {{"Markt", "Mitte", "Markt", L1}},
             {"Markt", "Mitte", "Markt", L1},
             {0, 0}},
        Case{"lines do not add a record found by its advertising",
             {{"A", "", "Brot", L1}},
             {"", "", "Brot", L1},
             {0}},
        Case{"district alone and lines alone find record 0 with the list empty",
             {{"A", "Nord", "", L1}, {"B", "", "", {9}}},
             {"", "Nord", "-", {9}},
             {0, 1}},
        Case{"line values compare as integers, not as bytes",
             {{"A", "", "", {44}}},
             {"", "", "-", {300}},
             {}},
        Case{"the district test looks at the last hit, not at its own",
             {{"A", "Nord", "", L1}, {"B", "Nord", "", L1}},
             {"A", "Nord", "-", {}},
             {0, 1}},
        Case{"a search text as long as the field matches once",
             {{"A", "", std::string(100, 'q'), L1}},
             {"", "", std::string(100, 'q'), {}},
             {0}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SearchRecords, OnlyRecordsInUseAreExamined)
{
    TDatensaetze table{};  // every slot blank: all match the empty criteria
    TTreffer treffer;
    // With last index 0 one blank record matches; with 2, three do.
    EXPECT_EQ(SearchRecords(table, 0, {}, treffer), 1);
    EXPECT_EQ(SearchRecords(table, 2, {}, treffer), 3);
}

TEST(SearchRecords, StopsAtFiveHundredHits)
{
    TDatensaetze table{};
    for (int i = 0; i < MaxDatensaetze; ++i)
        StoreFields(table, i, "", "", std::string(100, 'z'), L1, std::nullopt);
    TTreffer treffer;
    // 98 occurrences of "zzz" per record: record 5 fills the list.
    EXPECT_EQ(SearchRecords(table, MaxDatensaetze - 1, {}, treffer), MaxTreffer);
    // Records 0 to 4 give 5 × 98 = 490 hits, and record 5 adds the last 10, so the final slot
    // holds 5.
    EXPECT_EQ(treffer[MaxTreffer - 1], 5);
}

TEST(SearchRecords, AStoredTextLongerThanItsFieldIsReadOnlyToTheField)
{
    TDatensaetze table{};
    StoreFields(table, 0, "", "", "", L1, std::nullopt);
    // A stored length of 255, longer than the field's 100 characters.
    table[0].Werbung.Length = 255;
    std::memset(table[0].Werbung.Chars, 'a', 100);
    table[0].Fahrzeugtyp = 'a';  // the byte right after the field
    TTreffer treffer;
    // Only positions inside the field count: 100 - 3 + 1 = 98 occurrences.
    EXPECT_EQ(SearchRecords(table, 0, {"", "", "aaa", {}}, treffer), 98);
}

}  // namespace
