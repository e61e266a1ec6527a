// The three real feeds beside the sources (../shared/gtfs) give the records
// that the rules give: those in expected/, which reference_records.py
// works out apart from the program (the CTest test SharedFeedsReference).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "checkedfile.h"
#include "feedtesting.h"
#include "testfiles.h"

using namespace feedtesting;

namespace {

const std::string Feeds = GTFS_SHARED_FEEDS;
const std::string Expected = GTFS_EXPECTED_RECORDS;

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

gtfs::Timetable ReadShared(const std::string& feed, bool overview = false)
{
    gtfs::ReadOptions options;
    options.compose = Compose;
    options.overview = overview;
    return gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), Feeds + "/" + feed), options);
}

class SharedFeeds : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::is_directory(Feeds))
            GTEST_SKIP() << "the shared feeds are not at " << Feeds;
    }
};

// expected/FEED.zip.OPTION....txt: the records of FEED with the options.
TEST_F(SharedFeeds, GiveTheRecordsOfTheRules)
{
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Expected)) {
        const std::string name = entry.path().filename().string();
        const std::string feed = name.substr(0, name.find(".zip") + 4);
        gtfs::Choices choices;
        choices.cutLongTexts = name.find(".kuerzen") != std::string::npos;
        choices.districtFromName = name.find(".ort-aus-namen") != std::string::npos;
        EXPECT_EQ(Records(ReadShared(feed), choices), Lines(entry.path().string())) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 6);
}

TEST_F(SharedFeeds, TellWhatTheyHold)
{
    // All the lines of the excerpt are above 255; it holds no row to skip.
    const gtfs::Timetable excerpt = ReadShared("vbb-excerpt-2020.zip", true);
    EXPECT_TRUE(excerpt.skipped.empty());
    EXPECT_EQ(excerpt.stations.size(), 211u);
    EXPECT_EQ(excerpt.agencies.size(), 37u);
    // agency.txt is read for the overview alone.
    EXPECT_TRUE(ReadShared("vbb-excerpt-2020.zip").agencies.empty());
    gtfs::Choices choices;
    choices.cutLongTexts = true;
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    std::vector<std::string> notes = gtfs::Choose(excerpt, choices, *table).notes;
    notes.resize(4);  // the cuts follow
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "routes.txt: „650“: größer als 255", "routes.txt: „651“: größer als 255",
                         "routes.txt: „652“: größer als 255", "routes.txt: „653“: größer als 255"}));
    // Line 652 under two route types, both a bus.
    std::vector<std::string> vehicles;
    for (const gtfs::Route& route : excerpt.routes)
        vehicles.push_back(route.name + " " + std::string(stopdata::FahrzeugtypNamen[static_cast<int>(route.vehicle)]));
    EXPECT_EQ(vehicles, (std::vector<std::string>{"653 Bus", "652 Bus", "652 Bus", "651 Bus", "651 Bus", "650 Bus"}));

    // Three names of the tram line are too long even without their
    // district.
    const gtfs::Timetable tram = ReadShared("vbb-m5-tram.zip");
    choices = {};
    choices.districtFromName = true;
    const gtfs::Choice refused = gtfs::Choose(tram, choices, *table);
    EXPECT_EQ(refused.problems,
              (std::vector<std::string>{
                  "stops.txt, Zeile 6 (stop_id „de:11000:900100005::2“), Haltestelle: „U Alexanderplatz (Berlin) "
                  "[Tram]“ hat 32 Zeichen, erlaubt sind 30",
                  "stops.txt, Zeile 8 (stop_id „de:11000:900100026::2“), Haltestelle: „S+U Alexanderplatz "
                  "Bhf/Gontardstr.“ hat 34 Zeichen, erlaubt sind 30",
                  "stops.txt, Zeile 21 (stop_id „de:11000:900120016“), Haltestelle: „Landsberger Allee/Petersburger "
                  "Str.“ hat 35 Zeichen, erlaubt sind 30",
              }));
    EXPECT_EQ(gtfs::Overview(ReadShared("delfi-freiburg-minimal.zip", true)),
              "Agenturen (agency_id, agency_name):\n"
              "  „10443“  „DB Regio AG Baden-Württemberg“\n"
              "Linien (route_short_name, Fahrzeugtyp, Liniennummer, Stationen mit Fahrten):\n"
              "  „RE7“  S-Bahn  Linie 7  2 Stationen\n");
}

}  // namespace
