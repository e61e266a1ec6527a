// The choice of stations by line, agency, day, area and district, the
// limits of a record file, and the records' order and bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "codepage.h"
#include "feedtesting.h"

using namespace feedtesting;

namespace {

TEST(Choice, LinieKeepsTheStationsOfTheNamedRoutesWithAllTheirLines)
{
    // Route X (N5) stops at A and B, route Y (7) at C and A: at A two stop
    // times of the tram, two of buses.
    Files files = With(SmallFeed(), "routes.txt",
                       "route_id,agency_id,route_short_name,route_type\nT,BVG,M5,900\nX,BVG,N5,3\nY,BVG, 7 ,3\n");
    files = With(files, "trips.txt", "route_id,service_id,trip_id\nT,W,t1\nT,W,t2\nX,S,x1\nY,W,y1\n");
    files = With(files, "stops.txt",
                 "stop_id,stop_name,location_type,parent_station\nA,Hauptbahnhof,1,\nA1,Gleis 1,0,A\nA2,Gleis 2,0,"
                 "A\nB,Invalidenpark,0,\nC,Chausseestr.,0,\n");
    files = With(files, "stop_times.txt", "trip_id,stop_id\nt1,A1\nt2,A2\nx1,A1\nx1,B\ny1,C\ny1,A2\n");
    const gtfs::Timetable timetable = Read(files);
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {{"M5"}, {"Hauptbahnhof||5,7|Bus"}},
        {{"N5"}, {"Hauptbahnhof||5,7|Bus", "Invalidenpark||5|Bus"}},
        {{" 7 "}, {"Chausseestr.||7|Bus", "Hauptbahnhof||5,7|Bus"}},
        {{"M5", "7"}, {"Chausseestr.||7|Bus", "Hauptbahnhof||5,7|Bus"}},
        {{"m5"}, {}},
        {{"5"}, {}},
    };
    for (const Case& c : cases) {
        gtfs::Choices choices;
        choices.lines = c.lines;
        if (c.records.empty())
            EXPECT_THROW(Records(timetable, choices), gtfs::EFeedRefused) << c.lines[0];
        else
            EXPECT_EQ(Records(timetable, choices), c.records) << c.lines[0];
    }
}

// Routes of two agencies: T of BVG, X of S-Bahn Berlin; or one agency whose
// routes leave agency_id empty.
TEST(Choice, AgenturCountsOnlyTheTripsOfOneAgency)
{
    const std::string two = "agency_id,agency_name\nBVG,Berliner Verkehrsbetriebe\nSB,S-Bahn Berlin GmbH\n";
    const Files files = With(With(SmallFeed(), "agency.txt", two), "routes.txt",
                             "route_id,agency_id,route_short_name,route_type\nT,BVG,M5,900\nX,SB,S5,2\n");
    struct Case {
        Files files;
        std::string agency;
        std::vector<std::string> records;
    };
    const std::string empty = "route_id,agency_id,route_short_name,route_type\nT,,M5,900\nX,,N5,3\n";
    const Case cases[] = {
        {files, "BVG", {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Straßenbahn"}},
        {files, "Berliner Verkehrsbetriebe", {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Straßenbahn"}},
        {files, "SB", {"Hauptbahnhof||5|S-Bahn", "Invalidenpark||5|S-Bahn"}},
        {With(SmallFeed(), "routes.txt", empty), "BVG", {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Bus"}},
        // With several agencies, a route without agency_id belongs to none.
        {With(With(SmallFeed(), "routes.txt", empty), "agency.txt", two), "BVG", {}},
        // Without agency.txt the routes' agency_id is compared.
        {With(SmallFeed(), "agency.txt", ""), "BVG", {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Bus"}},
    };
    for (const Case& c : cases) {
        gtfs::ReadOptions options;
        options.agency = c.agency;
        if (c.records.empty())
            EXPECT_EQ(Refusal(c.files, options), "Refused: keine Station, an der eine gezählte Fahrt hält");
        else
            EXPECT_EQ(Records(c.files, options), c.records) << c.agency;
    }

    gtfs::ReadOptions options;
    options.agency = "VBB";
    EXPECT_EQ(Refusal(files, options), "Refused: keine Agentur „VBB“ im Fahrplan; seine Agenturen (agency_id, "
                                       "agency_name):\n  „BVG“  „Berliner Verkehrsbetriebe“\n  „SB“  „S-Bahn "
                                       "Berlin GmbH“");
    EXPECT_EQ(Refusal(With(files, "agency.txt", ""), options),
              "Refused: keine Agentur „VBB“ im Fahrplan; die agency_id seiner Linien:\n  „BVG“\n  „SB“");
}

// Trips of service W run on weekdays of 2026, S on weekends; the dates
// file changes single days.
TEST(Choice, DatumCountsOnlyTheTripsRunningThatServiceDay)
{
    const std::string dates = "service_id,date,exception_type\n"
                              "W,20260605,2\n"    // Friday without W
                              "S,20260605,1\n"    // but with S
                              "W,20260606,1\n"    // Saturday with W
                              "W,20260607,1\n"    // Sunday with W, and without it: the removal wins
                              "W,20260607,2\n"
                              "S,20270102,1\n";  // beyond the calendar's range
    const Files files = With(SmallFeed(), "calendar_dates.txt", dates);
    const std::vector<std::string> tram = {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Straßenbahn"};
    const std::vector<std::string> bus = {"Hauptbahnhof||5|Bus", "Invalidenpark||5|Bus"};
    const std::vector<std::string> both = {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Bus"};
    struct Case {
        Files files;
        int year;
        unsigned month, day;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {files, 2026, 6, 4, tram},    // Thursday
        {files, 2026, 6, 5, bus},     // Friday, W removed, S added
        {files, 2026, 6, 6, both},    // Saturday, W added
        {files, 2026, 6, 7, bus},     // Sunday, W added and removed
        {files, 2026, 1, 1, tram},    // the first day of the range
        {files, 2026, 12, 31, tram},  // the last
        {files, 2025, 12, 31, {}},    // before it
        {files, 2027, 1, 2, bus},     // after it, by the dates file alone
        {With(files, "calendar.txt", ""), 2026, 6, 6, tram},
        {With(files, "calendar.txt", ""), 2026, 6, 4, {}},
        {With(SmallFeed(), "calendar_dates.txt", "service_id,date,exception_type\nS,20260604,1\n"), 2026, 6, 4, both},
    };
    for (const Case& c : cases) {
        gtfs::ReadOptions options;
        options.day = std::chrono::year_month_day(std::chrono::year(c.year), std::chrono::month(c.month),
                                                  std::chrono::day(c.day));
        if (c.records.empty())
            EXPECT_EQ(Refusal(c.files, options), "Refused: keine Station, an der eine gezählte Fahrt hält");
        else
            EXPECT_EQ(Records(c.files, options), c.records) << c.year << "-" << c.month << "-" << c.day;
    }
    gtfs::ReadOptions options;
    options.day = std::chrono::year(2026) / 6 / 4;
    EXPECT_EQ(Refusal(With(SmallFeed(), "calendar.txt", ""), options),
              "Unreadable: calendar.txt und calendar_dates.txt fehlen, ohne sie gilt --datum für keinen Tag");
    EXPECT_EQ(Refusal(With(SmallFeed(), "trips.txt", "route_id,trip_id\nT,t1\n"), options),
              "Unreadable: trips.txt: Spalte „service_id“ fehlt in der Kopfzeile");
    // Without --datum no service_id is needed.
    EXPECT_EQ(Records(With(SmallFeed(), "trips.txt", "route_id,trip_id\nT,t1\n")),
              (std::vector<std::string>{"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Straßenbahn"}));
}

TEST(Choice, UmkreisKeepsTheStationsWhoseOwnCoordinatesLieInTheCircle)
{
    // A at 52.5250,13.3690 and B at 52.5286,13.3767 are 0.657 km apart.
    const gtfs::Position a{52.5250, 13.3690}, b{52.5286, 13.3767};
    EXPECT_NEAR(gtfs::Distance(a, b), 0.6569, 0.0005);
    EXPECT_NEAR(gtfs::Distance({0, 0}, {0, 180}), 6371 * 3.14159265358979, 0.001);
    EXPECT_NEAR(gtfs::Distance({90, 0}, {-90, 0}), 6371 * 3.14159265358979, 0.001);
    const gtfs::Timetable timetable = Read(SmallFeed());
    struct Case {
        gtfs::Area area;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {{52.5250, 13.3690, 0}, {"Hauptbahnhof||5|Straßenbahn"}},
        {{52.5250, 13.3690, 0.65}, {"Hauptbahnhof||5|Straßenbahn"}},
        {{52.5250, 13.3690, 0.66}, {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Bus"}},
        {{52.5286, 13.3767, 0.1}, {"Invalidenpark||5|Bus"}},
        {{48.0, 7.8, 100}, {}},
    };
    for (const Case& c : cases) {
        gtfs::Choices choices;
        choices.area = c.area;
        if (c.records.empty())
            EXPECT_THROW(Records(timetable, choices), gtfs::EFeedRefused);
        else
            EXPECT_EQ(Records(timetable, choices), c.records) << c.area.kilometres;
    }
    // A station without coordinates of its own is never in the circle, even
    // when its platforms have some.
    const Files noCoordinates =
        With(SmallFeed(), "stops.txt",
             "stop_id,stop_name,location_type,parent_station,stop_lat,stop_lon\nA,Hauptbahnhof,1,,,\n"
             "A1,Gleis 1,0,A,52.5251,13.3691\nA2,Gleis 2,0,A,52.5252,13.3692\nB,Invalidenpark,0,,x,13.3767\n");
    gtfs::Choices choices;
    choices.area = gtfs::Area{52.5250, 13.3690, 10000};
    EXPECT_THROW(Records(noCoordinates, {}, choices), gtfs::EFeedRefused);
}

TEST(Choice, OrtKeepsTheStationsOfOneDistrictBeforeAnyCut)
{
    const Files files = With(SmallFeed(), "stops.txt",
                             "stop_id,stop_name,location_type,parent_station\nA,Hauptbahnhof (Berlin),1,\n"
                             "A1,Gleis 1,0,A\nA2,Gleis 2,0,A\nB,\"Potsdam-Babelsberg-Drewitz-Kirchsteigfeld, Stern\",0,\n");
    const gtfs::Timetable timetable = Read(files);
    gtfs::Choices choices;
    choices.districtFromName = true;
    choices.cutLongTexts = true;
    choices.district = "Berlin";
    EXPECT_EQ(Records(timetable, choices), (std::vector<std::string>{"Hauptbahnhof|Berlin|5|Straßenbahn"}));
    choices.district = "Potsdam-Babelsberg-Drewitz-Kirchsteigfeld";
    EXPECT_EQ(Records(timetable, choices),
              (std::vector<std::string>{"Stern|Potsdam-Babelsberg-Drewitz-Kir|5|Bus"}));
    choices.district = "Potsdam-Babelsberg-Drewitz-Kir";
    EXPECT_THROW(Records(timetable, choices), gtfs::EFeedRefused);
}

// A feed of count stations, each a stop of its own with one stop time,
// named so that they sort otherwise than they stand.
Files Stations(int count)
{
    std::string stops = "stop_id,stop_name\n";
    std::string stopTimes = "trip_id,stop_id\n";
    for (int k = 0; k < count; ++k) {
        stops += "s" + std::to_string(k) + ",Halt " + std::to_string(count - k) + "\n";
        stopTimes += "t1,s" + std::to_string(k) + "\n";
    }
    return With(With(SmallFeed(), "stops.txt", stops), "stop_times.txt", stopTimes);
}

TEST(Choice, MoreThanFiveHundredStationsOrNoneAreRefusedBeforeTheirTexts)
{
    EXPECT_EQ(Records(Stations(500)).size(), 500u);
    EXPECT_EQ(Refusal(Stations(501)),
              "Refused: 501 Stationen gewählt, in eine Datei passen höchstens 500; weniger wählen --linie, --umkreis, "
              "--ort (mit --ort-aus-namen), --agentur oder --datum, die Namen dafür zeigt --uebersicht");
    // Before the texts: a name that does not fit is not what is told.
    Files files = Stations(600);
    files = With(files, "stops.txt", files[1].second + "w,Łódź,0,\n");
    EXPECT_TRUE(Refusal(files).starts_with("Refused: 600 Stationen gewählt")) << Refusal(files);
    gtfs::Choices choices;
    choices.lines = {"N5"};
    EXPECT_EQ(Refusal(Stations(3), {}, choices),
              "Refused: keine der 3 Stationen mit Fahrten passt zu den Angaben; die Namen für --linie und --agentur "
              "zeigt --uebersicht");
}

// In the order of the stored names, then districts, then stop_ids, each
// compared by its Windows-1252 bytes; every byte after a text is 0.
TEST(Choice, RecordsStandInTheOrderOfTheirStoredBytesWithZerosAfterTheTexts)
{
    // The three "Zoo" in "Alt" and the two names cut alike stand in the
    // file otherwise than their stop_ids; c and f are served by the bus,
    // the others by the tram.
    const Files files =
        With(With(SmallFeed(), "stops.txt",
                  "stop_id,stop_name\nz,Zoo\nb,Äußere Str. (Mitte)\na,apfel\ne,\"Alt, Zoo\"\nd,Zoo (Alt)\nc,Zoo (Alt)\n"
                  "g,Zoo Garten Tiergarten Nord Sued Ost (X)\nf,Zoo Garten Tiergarten Nord Sued West (X)\n"),
             "stop_times.txt", "trip_id,stop_id\nt1,z\nt1,b\nt1,a\nx1,c\nt1,d\nt1,e\nx1,f\nt1,g\n");
    gtfs::Choices choices;
    choices.districtFromName = true;
    choices.cutLongTexts = true;
    const gtfs::Timetable timetable = Read(files);
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    const gtfs::Choice choice = gtfs::Choose(timetable, choices, *table);
    EXPECT_EQ(Records(timetable, choices),
              (std::vector<std::string>{"Zoo||5|Straßenbahn", "Zoo|Alt|5|Bus", "Zoo|Alt|5|Straßenbahn",
                                        "Zoo|Alt|5|Straßenbahn", "Zoo Garten Tiergarten Nord Sue|X|5|Bus",
                                        "Zoo Garten Tiergarten Nord Sue|X|5|Straßenbahn", "apfel||5|Straßenbahn",
                                        "Äußere Str.|Mitte|5|Straßenbahn"}));
    for (int k = 0; k < stopdata::MaxDatensaetze; ++k) {
        const stopdata::THaltestelle& r = (*table)[static_cast<std::size_t>(k)];
        const auto zerosAfter = [](const char* chars, std::size_t from, std::size_t size) {
            return std::all_of(chars + from, chars + size, [](char c) { return c == 0; });
        };
        EXPECT_TRUE(zerosAfter(r.Haltestelle.Chars, r.Haltestelle.Length, sizeof r.Haltestelle.Chars)) << k;
        EXPECT_TRUE(zerosAfter(r.Stadtteil.Chars, r.Stadtteil.Length, sizeof r.Stadtteil.Chars)) << k;
        EXPECT_EQ(r.Werbung.Length, 0) << k;
        EXPECT_TRUE(zerosAfter(r.Werbung.Chars, 0, sizeof r.Werbung.Chars)) << k;
    }
    EXPECT_EQ(choice.count, 8);
    EXPECT_EQ(std::memcmp((*table)[7].Haltestelle.Chars, "\xC4u\xDF" "ere Str.", 11), 0);
}

}  // namespace
