// Which stops are stations, what a station's record is called, and which
// of its texts fit.
#include <gtest/gtest.h>

#include "feedtesting.h"

using namespace feedtesting;

namespace {

// Each stops row gives stop_id, stop_name, location_type and parent_station in that order; an
// empty parent_station leaves the stop without a parent.
const std::string StopsHeader = "stop_id,stop_name,location_type,parent_station\n";

// A feed of the given stops, with one trip of route T (M5, tram) stopping
// at each stop named in the stop times.
Files StopsFeed(const std::string& stops, const std::string& stopTimes)
{
    // The stop_times header names only trip_id and stop_id, so each row such as "t1,P" is one stop
    // time of trip t1 at stop P.
    return With(With(SmallFeed(), "stops.txt", StopsHeader + stops), "stop_times.txt", "trip_id,stop_id\n" + stopTimes);
}

TEST(Stations, PlatformsCountForTheirStationAndAStopWithoutOneIsItsOwn)
{
    struct Case {
        const char* what;
        std::string stops;
        std::string stopTimes;
        // Expected stations in the order their rows stand in stops.txt, not in stop-time order:
        // the case with S listed before P gives {"S", "P"} although P is served first.
        std::vector<std::string> stations;  // stop_ids
    };
    // Example: in the last case, P and Q both belong to station S and each gets a stop time, so
    // both count for S and S is the only station.
    const Case cases[] = {
        {"a platform counts for its station", "S,Markt,1,\nP,Markt Gleis 1,0,S\n", "t1,P\n", {"S"}},
        {"an empty location_type is a platform", "S,Markt,1,\nP,Markt Gleis 1,,S\n", "t1,P\n", {"S"}},
        {"a parent after its platform", "P,Markt Gleis 1,0,S\nS,Markt,1,\n", "t1,P\n", {"S"}},
        {"a station that no trip serves is no station of the feed", "S,Markt,1,\nP,Markt 1,0,S\nR,Rathaus,0,\n",
         "t1,R\n", {"R"}},
        {"platforms sharing a missing parent are not grouped", "P,Markt 1,0,S\nQ,Markt 2,0,S\n", "t1,P\nt1,Q\n",
         {"P", "Q"}},
        {"a parent that is a platform itself groups nothing", "S,Markt,0,\nP,Markt 1,0,S\n", "t1,P\nt1,S\n",
         {"S", "P"}},
        {"a parent that is an entrance groups nothing", "E,Eingang,2,\nP,Markt 1,0,E\n", "t1,P\n", {"P"}},
        {"stop times at a station, an entrance, a node or a boarding area count for none",
         "S,Markt,1,\nE,Eingang,2,S\nN,Knoten,3,S\nB,Bereich,4,S\nP,Markt 1,0,S\n", "t1,S\nt1,E\nt1,N\nt1,B\n", {}},
        {"a platform of a station is no station of its own", "S,Markt,1,\nP,Markt 1,0,S\nQ,Markt 2,0,S\n",
         "t1,P\nt1,Q\n", {"S"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> stations;
        // Only stop_ids are compared here; names, positions and counts are checked by the tests
        // below.
        for (const gtfs::Station& station : Read(StopsFeed(c.stops, c.stopTimes)).stations)
            stations.push_back(station.stopId);
        EXPECT_EQ(stations, c.stations) << c.what;
    }
}

TEST(Stations, AStationCountsTheStopTimesOfItsPlatformsByRoute)
{
    const gtfs::Timetable timetable = Read(SmallFeed());
    ASSERT_EQ(timetable.stations.size(), 2u);
    const gtfs::Station& a = timetable.stations[0];
    EXPECT_EQ(a.stopId, "A");
    EXPECT_EQ(a.name, "Hauptbahnhof");
    // Row 2 is the first row under the header line.
    EXPECT_EQ(a.fileLine, 2u);
    ASSERT_TRUE(a.position);
    EXPECT_DOUBLE_EQ(a.position->latitude, 52.5250);
    std::vector<std::string> served;
    for (const gtfs::Service& service : a.services)
        served.push_back(timetable.routes.at(static_cast<std::size_t>(service.route)).id + ":" +
                         std::to_string(service.stopTimes));
    // Each entry is a route id and the number of stop times at A or its platforms, as built just
    // above.
    EXPECT_EQ(served, (std::vector<std::string>{"T:2", "X:1"}));
}

TEST(Stations, TheNameIsTrimmedAndComposedAndTheDistrictTakenFromItOnRequest)
{
    struct Case {
        const char* name;
        // A record is name|district|5|vehicle; without the option the district stays empty, giving
        // "||".
        const char* record;           // without --ort-aus-namen
        const char* recordWithPlace;  // with it
    };
    // Examples: "Berlin, Invalidenpark" moves the text before the first comma to the district.
    // "Halle, Ost, Markt" splits only at that first comma. "Markt (Alt (Nord))" takes the
    // innermost trailing parentheses. "[Tram]" after the parentheses stops any split. "(Berlin)"
    // alone would leave no name, so it is kept whole. "Hauptstr.,Ecke" has no space after its
    // comma and stays whole. A name spelled with a separate combining mark comes out composed.
    const Case cases[] = {
        {"S+U Alexanderplatz (Berlin)", "S+U Alexanderplatz (Berlin)", "S+U Alexanderplatz|Berlin"},
        {"Berlin, Invalidenpark", "Berlin, Invalidenpark", "Invalidenpark|Berlin"},
        {"  Markt (Alt (Nord))  ", "Markt (Alt (Nord))", "Markt (Alt|Nord)"},
        {"Potsdam, Bahnhof (Rehbrücke)", "Potsdam, Bahnhof (Rehbrücke)", "Potsdam, Bahnhof|Rehbrücke"},
        {"Halle, Ost, Markt", "Halle, Ost, Markt", "Ost, Markt|Halle"},
        {"U Alex (Berlin) [Tram]", "U Alex (Berlin) [Tram]", "U Alex (Berlin) [Tram]|"},
        {"Markt ( Mitte )", "Markt ( Mitte )", "Markt|Mitte"},
        {"(Berlin)", "(Berlin)", "(Berlin)|"},
        {"Ka\xCC\x88the-Kollwitz-Platz", "Käthe-Kollwitz-Platz", "Käthe-Kollwitz-Platz|"},
        {"Hauptstr.,Ecke", "Hauptstr.,Ecke", "Hauptstr.,Ecke|"},
    };
    for (const Case& c : cases) {
        // The name is quoted so that commas in it stay inside the stop_name field.
        const gtfs::Timetable timetable = Read(StopsFeed("S,\"" + std::string(c.name) + "\",0,\n", "t1,S\n"));
        gtfs::Choices choices;
        EXPECT_EQ(Records(timetable, choices), std::vector<std::string>{c.record + std::string("||5|Straßenbahn")})
            << c.name;
        choices.districtFromName = true;
        // recordWithPlace already holds the separator between name and district, so only one "|"
        // is added here.
        EXPECT_EQ(Records(timetable, choices), std::vector<std::string>{c.recordWithPlace + std::string("|5|Straßenbahn")})
            << c.name;
    }
}

// The texts of the chosen stations only: each one that does not fit listed
// with its stop_id, or with --kuerzen cut as "Ändern" cuts it and told.
TEST(Stations, TextsThatDoNotFitAreListedOrCut)
{
    const std::string longName = "Schloss Sanssouci/Bornstedter Str.";  // 34 characters
    // U has no stop time, so neither its long name nor its Ł is reported; W is too short but has
    // characters outside Windows-1252.
    const std::string stops = "L,\"" + longName + "\",0,\n"
                              "W,Łódź Fabryczna,0,\n"
                              "D,\"Potsdam-Babelsberg-Drewitz-Kirchsteigfeld, Stern\",0,\n"
                              "U,Unbedient Łańcut mit einem viel zu langen Namen,0,\n";
    const gtfs::Timetable timetable = Read(StopsFeed(stops, "t1,L\nt1,W\nt1,D\n"));
    gtfs::Choices choices;
    choices.districtFromName = true;
    // While problems remain, Records returns the problem texts instead of records. D's name
    // "Stern" fits, but its district of 41 characters does not.
    EXPECT_EQ(Records(timetable, choices),
              (std::vector<std::string>{
                  "stops.txt, Zeile 2 (stop_id „L“), Haltestelle: „Schloss Sanssouci/Bornstedter Str.“ hat 34 Zeichen, "
                  "erlaubt sind 30",
                  "stops.txt, Zeile 3 (stop_id „W“), Haltestelle: „Łódź Fabryczna“: Zeichen 1 „Ł“ (U+0141) und "
                  "Zeichen 4 „ź“ (U+017A) gibt es in Windows-1252 nicht",
                  "stops.txt, Zeile 4 (stop_id „D“), Stadtteil: „Potsdam-Babelsberg-Drewitz-Kirchsteigfeld“ hat 41 "
                  "Zeichen, erlaubt sind 30",
              }));
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    // Only L and D are too long; W's character problem is not counted here.
    EXPECT_EQ(gtfs::Choose(timetable, choices, *table).tooLong, 2);
    choices.cutLongTexts = true;
    // Cutting removes the length problems but not the characters that Windows-1252 lacks.
    const gtfs::Choice cut = gtfs::Choose(timetable, choices, *table);
    EXPECT_EQ(cut.tooLong, 0);
    EXPECT_EQ(cut.problems,
              (std::vector<std::string>{"stops.txt, Zeile 3 (stop_id „W“), Haltestelle: „Łódź Fabryczna“: Zeichen 1 "
                                        "„Ł“ (U+0141) und Zeichen 4 „ź“ (U+017A) gibt es in Windows-1252 nicht"}));
    // Without W, no problem is left after cutting, so records come out.
    const Files fitting = StopsFeed("L,\"" + longName + "\",0,\nD,\"Potsdam-Babelsberg-Drewitz-Kirchsteigfeld, "
                                                        "Stern\",0,\n",
                                    "t1,L\nt1,D\n");
    // Each text is cut to exactly 30 characters, so L's name keeps its trailing space.
    EXPECT_EQ(Records(fitting, {}, choices),
              (std::vector<std::string>{"Schloss Sanssouci/Bornstedter ||5|Straßenbahn",
                                        "Stern|Potsdam-Babelsberg-Drewitz-Kir|5|Straßenbahn"}));
    const gtfs::Choice told = gtfs::Choose(Read(fitting), choices, *table);
    // The route note comes first, then one note for each cut, in stops.txt order.
    EXPECT_EQ(told.notes,
              (std::vector<std::string>{
                  "routes.txt: „M5“ als Linie 5",
                  "stops.txt, Zeile 2 (stop_id „L“), Haltestelle: „Schloss Sanssouci/Bornstedter Str.“ gekürzt auf "
                  "„Schloss Sanssouci/Bornstedter “",
                  "stops.txt, Zeile 3 (stop_id „D“), Stadtteil: „Potsdam-Babelsberg-Drewitz-Kirchsteigfeld“ gekürzt "
                  "auf „Potsdam-Babelsberg-Drewitz-Kir“",
              }));
}

// A name longer than a cell can be (1 KB) is refused as such, or cut.
TEST(Stations, ANameOfMoreThanAKilobyteIsRefusedOrCut)
{
    // 5000 bytes is far above the 1 KB cell limit; the message quotes only the first 60 characters
    // followed by an ellipsis.
    const std::string huge(5000, 'x');
    const Files files = StopsFeed("H," + huge + ",0,\n", "t1,H\n");
    EXPECT_EQ(Records(files), (std::vector<std::string>{"stops.txt, Zeile 2 (stop_id „H“), Haltestelle: „" +
                                                         std::string(60, 'x') +
                                                         "…“ ist länger als 1 KB, erlaubt sind 30"}));
    gtfs::Choices choices;
    choices.cutLongTexts = true;
    // With cutting, even the oversized name becomes its first 30 characters.
    EXPECT_EQ(Records(files, {}, choices), (std::vector<std::string>{std::string(30, 'x') + "||5|Straßenbahn"}));
}

}  // namespace

namespace {

// The example at the top of timetable.h, as it stands there.
TEST(Stations, TheWorkedExampleOfTheDesignGivesWhatItSays)
{
    // HBF is a station with two platforms, and INV is a stop with no parent. Route type 900 is a
    // tram and route type 3 is a bus.
    const Files files = {
        {"stops.txt", "stop_id,stop_name,location_type,parent_station\nHBF,S+U Hauptbahnhof (Berlin),1,\n"
                      "HBF:1,S+U Hauptbahnhof (Berlin),0,HBF\nHBF:2,S+U Hauptbahnhof (Berlin),0,HBF\n"
                      "INV,\"Berlin, Invalidenpark\",0,\n"},
        {"routes.txt", "route_id,route_short_name,route_type\nT5,M5,900\nB1,N5,3\n"},
        {"trips.txt", "route_id,trip_id\nT5,t1\nT5,t2\nB1,b1\n"},
        {"stop_times.txt", "trip_id,stop_id\nt1,HBF:1\nt1,INV\nt2,INV\nb1,HBF:2\nb1,INV\n"},
    };
    const gtfs::Timetable timetable = Read(files);
    std::vector<std::string> stations;
    for (const gtfs::Station& station : timetable.stations) {
        std::string served = station.stopId + " " + station.name;
        for (const gtfs::Service& service : station.services)
            served += " " + timetable.routes.at(static_cast<std::size_t>(service.route)).id + ":" +
                      std::to_string(service.stopTimes);
        stations.push_back(served);
    }
    // HBF gets T5:1 from t1 at HBF:1 and B1:1 from b1 at HBF:2. INV gets T5:2 from t1 and t2, and
    // B1:1 from b1.
    EXPECT_EQ(stations, (std::vector<std::string>{"HBF S+U Hauptbahnhof (Berlin) T5:1 B1:1",
                                                  "INV Berlin, Invalidenpark T5:2 B1:1"}));
    // The records list INV before HBF, unlike the stations. INV, with two T5 stop times against
    // one for B1, gets Straßenbahn; HBF, with one stop time each, gets Bus.
    EXPECT_EQ(Records(timetable), (std::vector<std::string>{"Berlin, Invalidenpark||5|Straßenbahn",
                                                            "S+U Hauptbahnhof (Berlin)||5|Bus"}));
    gtfs::Choices choices;
    choices.districtFromName = true;
    // With the option, "(Berlin)" at the end of HBF's name and "Berlin," at the start of INV's
    // name both become the district.
    EXPECT_EQ(Records(timetable, choices),
              (std::vector<std::string>{"Invalidenpark|Berlin|5|Straßenbahn", "S+U Hauptbahnhof|Berlin|5|Bus"}));
}

}  // namespace
