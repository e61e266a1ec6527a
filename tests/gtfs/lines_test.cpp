// A station's line numbers and its vehicle type, from the routes that stop
// there and how often.
#include <gtest/gtest.h>

#include "feedtesting.h"
#include "linenumber.h"
#include "routetypes.h"

using namespace feedtesting;

namespace {

// Each case pairs a route_short_name with the number LineNumberOf takes from it and the note
// LineNote gives. By these cases a number comes from digits alone, or from one to three ASCII
// letters before them with at most one blank between. Leading zeros drop ("045" is 45), anything
// after the digits gives 0, and so does a value outside 1 to 255.
TEST(Lines, ARouteNameGivesTheNumberOfItsDigits)
{
    // An empty note marks a name that is exactly the number it gives, as "7" and "255"; "045" is
    // told because its text differs from 45.
    struct Case {
        const char* name;
        int number;
        const char* note;
    };
    const Case cases[] = {
        {"7", 7, ""},
        {"045", 45, "„045“ als Linie 45"},
        {"M10", 10, "„M10“ als Linie 10"},
        {"S1", 1, "„S1“ als Linie 1"},
        {"U2", 2, "„U2“ als Linie 2"},
        {"N5", 5, "„N5“ als Linie 5"},
        {"RE 7", 7, "„RE 7“ als Linie 7"},
        {"Bus 7", 7, "„Bus 7“ als Linie 7"},
        {"Tram 7", 0, "„Tram 7“: keine Liniennummer"},
        {"RE  7", 0, "„RE  7“: keine Liniennummer"},
        {"ICE123", 123, "„ICE123“ als Linie 123"},
        {"ICE 1234", 0, "„ICE 1234“: größer als 255"},
        {"255", 255, ""},
        {"256", 0, "„256“: größer als 255"},
        {"300", 0, "„300“: größer als 255"},
        {"99999999999999999999", 0, "„99999999999999999999“: größer als 255"},
        {"0", 0, "„0“: keine Liniennummer von 1 bis 255"},
        {"S00", 0, "„S00“: keine Liniennummer von 1 bis 255"},
        {"FEX", 0, "„FEX“: keine Liniennummer"},
        {"7A", 0, "„7A“: keine Liniennummer"},
        {"M 10 E", 0, "„M 10 E“: keine Liniennummer"},
        {"S", 0, "„S“: keine Liniennummer"},
        {"Ü3", 0, "„Ü3“: keine Liniennummer"},
        {"", 0, "„“: kein Name, keine Liniennummer"},
    };
    for (const Case& c : cases) {
        // LineNote takes the parsed line as well as the name, so the note always matches what
        // LineNumberOf decided for that same name.
        const gtfs::LineNumber line = gtfs::LineNumberOf(c.name);
        EXPECT_EQ(line.number, c.number) << c.name;
        EXPECT_EQ(gtfs::LineNote(c.name, line), c.note) << c.name;
    }
}

// The cases cover the basic route types 0 to 12 and the hundreds of the extended ones. 700 and 800
// join 3 and 11 as Bus, 900 joins 0 and 5 as Straßenbahn, 100 and 403 join 2 as S-Bahn, and 400
// joins 1 as U-Bahn. Any other value tested, -1 included, is Sonstiges.
TEST(Lines, RouteTypesAreTheWindowsFiveVehicles)
{
    using gtfs::Vehicle;
    struct Case {
        // Wide and signed so that -1 and four-digit types are tested cases.
        long long type;
        Vehicle vehicle;
    };
    const Case cases[] = {
        {3, Vehicle::Bus},          {11, Vehicle::Bus},          {200, Vehicle::Bus},
        {299, Vehicle::Bus},        {700, Vehicle::Bus},         {716, Vehicle::Bus},
        {800, Vehicle::Bus},        {899, Vehicle::Bus},         {0, Vehicle::Strassenbahn},
        {5, Vehicle::Strassenbahn}, {900, Vehicle::Strassenbahn}, {999, Vehicle::Strassenbahn},
        {2, Vehicle::SBahn},        {100, Vehicle::SBahn},       {106, Vehicle::SBahn},
        {199, Vehicle::SBahn},      {403, Vehicle::SBahn},       {404, Vehicle::SBahn},
        {1, Vehicle::UBahn},        {400, Vehicle::UBahn},       {401, Vehicle::UBahn},
        {402, Vehicle::UBahn},      {4, Vehicle::Sonstiges},     {6, Vehicle::Sonstiges},
        {7, Vehicle::Sonstiges},    {12, Vehicle::Sonstiges},    {99, Vehicle::Sonstiges},
        {300, Vehicle::Sonstiges},  {405, Vehicle::Sonstiges},   {699, Vehicle::Sonstiges},
        {1000, Vehicle::Sonstiges}, {1200, Vehicle::Sonstiges},  {1300, Vehicle::Sonstiges},
        {1400, Vehicle::Sonstiges}, {1500, Vehicle::Sonstiges},  {-1, Vehicle::Sonstiges},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gtfs::VehicleOf(c.type), c.vehicle) << c.type;
}

// Routes R0, R1, ... with the given names and types, and for each stop
// time wanted a trip of that route stopping at station S.
Files ServedBy(const std::vector<std::tuple<std::string, std::string, int>>& routes)
{
    // Only the columns the reader needs are written; SmallFeed's other files stay as they are.
    std::string routesFile = "route_id,route_short_name,route_type\n";
    std::string trips = "route_id,service_id,trip_id\n";
    std::string stopTimes = "trip_id,stop_id\n";
    for (std::size_t k = 0; k < routes.size(); ++k) {
        // The type is text, so route types that are no number ("Fähre", "") can be written as they
        // stand.
        const auto& [name, type, stopTimesThere] = routes[k];
        const std::string route = "R" + std::to_string(k);
        routesFile += route + "," + name + "," + type + "\n";
        // For example {"M5", "900", 2} at k = 0 writes route R0 and the trips R0-0 and R0-1 of
        // service W, each with one stop time at S.
        for (int n = 0; n < stopTimesThere; ++n) {
            const std::string trip = route + "-" + std::to_string(n);
            trips += route + ",W," + trip + "\n";
            stopTimes += trip + ",S\n";
        }
    }
    // S has no location_type, so it is a station by itself and the only one the feed has.
    Files files = With(SmallFeed(), "stops.txt", "stop_id,stop_name\nS,Markt\n");
    return With(With(With(files, "routes.txt", routesFile), "trips.txt", trips), "stop_times.txt", stopTimes);
}

TEST(Lines, AStationKeepsItsTenBusiestNumbersInAscendingOrder)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<std::string, std::string, int>> routes;
        std::string record;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"two names of one number are one line",
         {{"M5", "900", 1}, {"5", "3", 1}, {"N5", "3", 1}},
         "Markt||5|Bus",
         {"routes.txt: „M5“ als Linie 5", "routes.txt: „N5“ als Linie 5"}},
        {"names without a number give none",
         {{"FEX", "2", 3}, {"300", "3", 1}, {"", "3", 1}, {"12", "0", 1}},
         "Markt||12|S-Bahn",
         {"routes.txt: „FEX“: keine Liniennummer", "routes.txt: „300“: größer als 255",
          "routes.txt: „“: kein Name, keine Liniennummer"}},
        {"eleven numbers: the least served left out",
         {{"1", "3", 5}, {"2", "3", 5}, {"3", "3", 5}, {"4", "3", 5}, {"5", "3", 5}, {"6", "3", 5},
          {"7", "3", 5}, {"8", "3", 5}, {"9", "3", 5}, {"10", "3", 1}, {"11", "3", 2}},
         "Markt||1,2,3,4,5,6,7,8,9,11|Bus",
         {"stops.txt, Zeile 2 (stop_id „S“): 11 Linien, nur zehn passen; nicht aufgenommen (die mit den "
          "wenigsten Halten): 10"}},
        {"equal counts: the smaller numbers kept",
         {{"30", "3", 1}, {"29", "3", 1}, {"28", "3", 1}, {"27", "3", 1}, {"26", "3", 1}, {"25", "3", 1},
          {"24", "3", 1}, {"23", "3", 1}, {"22", "3", 1}, {"21", "3", 1}, {"20", "3", 1}, {"19", "3", 1}},
         "Markt||19,20,21,22,23,24,25,26,27,28|Bus",
         {"stops.txt, Zeile 2 (stop_id „S“): 12 Linien, nur zehn passen; nicht aufgenommen (die mit den "
          "wenigsten Halten): 29, 30"}},
        {"two names of one number count together against others",
         {{"M1", "900", 1}, {"1", "900", 1}, {"2", "900", 1}, {"3", "900", 1}, {"4", "900", 1}, {"5", "900", 1},
          {"6", "900", 1}, {"7", "900", 1}, {"8", "900", 1}, {"9", "900", 1}, {"10", "900", 1}, {"11", "900", 1}},
         "Markt||1,2,3,4,5,6,7,8,9,10|Straßenbahn",
         {"routes.txt: „M1“ als Linie 1",
          "stops.txt, Zeile 2 (stop_id „S“): 11 Linien, nur zehn passen; nicht aufgenommen (die mit den "
          "wenigsten Halten): 11"}},
    };
    for (const Case& c : cases) {
        const gtfs::Timetable timetable = Read(ServedBy(c.routes));
        const auto table = std::make_unique<stopdata::TDatensaetze>();
        // Choose fills the table and returns the notes checked below: the route-name notes and the
        // overflow of the station.
        const gtfs::Choice choice = gtfs::Choose(timetable, {}, *table);
        EXPECT_EQ(Records(timetable), std::vector<std::string>{c.record}) << c.what;
        EXPECT_EQ(choice.notes, c.notes) << c.what;
    }
}

// The vehicle with the most stop times wins. On a tie the cases keep the one earlier in Bus,
// Straßenbahn, S-Bahn, U-Bahn, sonstiges. Route type 700 counts as Bus, so in the third case Bus
// has 2 stop times against Straßenbahn's 2 and wins the tie.
TEST(Lines, TheVehicleIsTheOneWithTheMostStopTimesTheWindowsFirstOnATie)
{
    struct Case {
        std::vector<std::tuple<std::string, std::string, int>> routes;
        const char* vehicle;
    };
    const Case cases[] = {
        {{{"1", "3", 1}, {"2", "900", 2}}, "Straßenbahn"},
        {{{"1", "3", 2}, {"2", "900", 2}}, "Bus"},
        {{{"1", "900", 2}, {"2", "3", 1}, {"3", "700", 1}}, "Bus"},  // Bus 2 against Straßenbahn 2
        {{{"1", "1", 1}, {"2", "109", 1}}, "S-Bahn"},
        {{{"1", "1", 2}, {"2", "4", 2}}, "U-Bahn"},
        {{{"1", "1300", 1}}, "sonstiges"},
        {{{"1", "Fähre", 1}}, "sonstiges"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> records = Records(ServedBy(c.routes));
        ASSERT_EQ(records.size(), 1u);
        // The text after the last '|' is the record's type field.
        EXPECT_EQ(records[0].substr(records[0].rfind('|') + 1), c.vehicle) << records[0];
    }
}

TEST(Lines, ARouteTypeThatIsNoNumberIsToldOnce)
{
    const gtfs::Timetable timetable = Read(ServedBy({{"1", "Bus", 1}, {"2", "", 1}, {"3", "3", 1}, {"4", "x", 1}}));
    EXPECT_EQ(timetable.notes, (std::vector<std::string>{"routes.txt: 3 Linien mit einem route_type, der keine Zahl "
                                                         "ist, als „sonstiges“ gezählt (die erste: Zeile 2)"}));
    // The line numbers are unaffected by the unreadable types, so all four lines are kept.
    EXPECT_EQ(Records(timetable), (std::vector<std::string>{"Markt||1,2,3,4|sonstiges"}));
}

}  // namespace
