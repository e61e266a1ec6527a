// The feed's files as CSV tables: columns by name, quotes, line ends,
// encodings, and the rows that are skipped and told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "checkedfile.h"
#include "feedtesting.h"
#include "testfiles.h"

using namespace feedtesting;

namespace {

const std::vector<std::string> SmallRecords = {"Hauptbahnhof||5|Straßenbahn", "Invalidenpark||5|Bus"};

// The same feed written as feeds are: columns in another order and others
// beside them, quotes, CRLF, a byte-order mark, blanks around ids and
// numbers, and without the optional columns.
TEST(FeedTables, ColumnsAreFoundByTheirNamesInAnyOrder)
{
    struct Case {
        const char* what;
        Files files;
    };
    const Case cases[] = {
        {"columns in another order, and more of them",
         With(SmallFeed(), "routes.txt",
              "route_long_name,route_type,route_color,route_short_name,route_id,agency_id\n"
              "Lang,900,FF0000,M5,T,BVG\n,3,,N5,X,BVG\n")},
        {"every cell quoted, a quoted comma and line break",
         With(SmallFeed(), "stop_times.txt",
              "\"trip_id\",\"stop_headsign\",\"stop_id\"\n\"t1\",\"a, b\",\"A1\"\n\"t1\",\"x\ny\",\"B\"\n"
              "\"t2\",\"\",\"A2\"\n\"x1\",\"\"\"\",\"A1\"\n\"x1\",,\"B\"\n")},
        {"CRLF and a byte-order mark",
         With(SmallFeed(), "trips.txt", "\xEF\xBB\xBFroute_id,service_id,trip_id\r\nT,W,t1\r\nT,W,t2\r\nX,S,x1\r\n")},
        {"blanks around ids and numbers, and in the header",
         With(With(SmallFeed(), "trips.txt", " route_id , service_id,trip_id \n T ,W, t1\nT,W,t2 \n\tX,S,x1\n"),
              "routes.txt", "route_id,route_short_name,route_type\nT, M5 , 900 \nX,N5,3\t\n")},
        {"no last line end, and blank lines",
         With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\n\nt1,A1\nt1,B\n\nt2,A2\nx1,A1\nx1,B")},
        {"without the columns that may be missing",
         With(With(SmallFeed(), "routes.txt", "route_id,route_type,route_short_name\nT,900,M5\nX,3,N5\n"),
              "stops.txt", "stop_id,stop_name\nA,Hauptbahnhof\nB,Invalidenpark\nA1,x\nA2,y\n")},
    };
    for (const Case& c : cases) {
        // Without location_type and parent_station, every stop is a
        // station: x with a stop time of each route, y with one of T's.
        const std::vector<std::string> expected = std::string(c.what).starts_with("without")
                                                      ? std::vector<std::string>{"Invalidenpark||5|Bus", "x||5|Bus",
                                                                                 "y||5|Straßenbahn"}
                                                      : SmallRecords;
        EXPECT_EQ(Records(c.files), expected) << c.what;
    }
}

TEST(FeedTables, AFeedThatCannotBeReadIsRefusedNamingFileLineAndColumn)
{
    struct Case {
        Files files;
        const char* refusal;
        bool overview = false;  // agency.txt is read only for it and --agentur
    };
    const Case cases[] = {
        {With(SmallFeed(), "stops.txt", ""), "Unreadable: stops.txt fehlt"},
        {With(SmallFeed(), "stop_times.txt", ""), "Unreadable: stop_times.txt fehlt"},
        {With(SmallFeed(), "trips.txt", "route_id,service\nT,W\n"),
         "Unreadable: trips.txt: Spalte „trip_id“ fehlt in der Kopfzeile"},
        {With(SmallFeed(), "routes.txt", "route_id,route_short_name\nT,M5\n"),
         "Unreadable: routes.txt: Spalte „route_type“ fehlt in der Kopfzeile"},
        {With(SmallFeed(), "stops.txt", "x"), "Unreadable: stops.txt: Spalte „stop_id“ fehlt in der Kopfzeile"},
        {With(SmallFeed(), "stops.txt", "\n"), "Unreadable: stops.txt: Spalte „stop_id“ fehlt in der Kopfzeile"},
        {With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\nt1,A1\nt1,\"B\n"),
         "Unreadable: stop_times.txt, Zeile 3, Spalte 2 (stop_id): Anführungszeichen nicht geschlossen"},
        {With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\nt1,\"A1\"x\n"),
         "Unreadable: stop_times.txt, Zeile 2, Spalte 2 (stop_id): Text nach dem schließenden Anführungszeichen"},
        {With(SmallFeed(), "agency.txt", "agency_id,\"agency_name\n"),
         "Unreadable: agency.txt, Zeile 1, Spalte 2: Anführungszeichen nicht geschlossen", true},
    };
    for (const Case& c : cases) {
        gtfs::ReadOptions options;
        options.overview = c.overview;
        EXPECT_EQ(Refusal(c.files, options), c.refusal);
    }
    // An empty file has no header either.
    EXPECT_EQ(Refusal(With(SmallFeed(), "stops.txt", "")), "Unreadable: stops.txt fehlt");
}

// A file's content with every cell quoted and after each closing quote,
// its rows ending with lineEnd, the last one too unless lastLineEnd is
// false.  The content's cells hold no quote, comma or line break, and its
// last row ends with a line end.
std::string Quoted(const std::string& content, const std::string& after, const std::string& lineEnd = "\n",
                   bool lastLineEnd = true)
{
    std::string out = "\"";
    for (std::size_t k = 0; k < content.size(); ++k) {
        if (content[k] == ',')
            out += "\"" + after + ",\"";
        else if (content[k] != '\n')
            out += content[k];
        else if (k + 1 < content.size())
            out += "\"" + after + lineEnd + "\"";
        else
            out += "\"" + after + (lastLineEnd ? lineEnd : "");
    }
    return out;
}

// Every file the reader reads: --agentur and --datum read agency.txt and
// the calendar files too.
gtfs::ReadOptions EveryFileRead()
{
    gtfs::ReadOptions options;
    options.agency = "BVG";
    options.day = std::chrono::year(2026) / 6 / 4;
    return options;
}

Files EveryFile()
{
    return With(SmallFeed(), "calendar_dates.txt", "service_id,date,exception_type\nS,20260604,1\n");
}

// Blanks and tabs after a closing quote are passed over, before a comma or
// a line end, in every file, as blanks around values are; any other text
// after a closing quote still refuses the file at its line and column.
TEST(FeedTables, BlanksAfterAClosingQuoteArePassedOverInEveryFile)
{
    const gtfs::ReadOptions options = EveryFileRead();
    const std::vector<std::string> expected = Records(EveryFile(), options);
    ASSERT_EQ(expected.size(), 2u);
    struct Case {
        const char* what;
        std::string after;
        std::string lineEnd = "\n";
        bool lastLineEnd = true;
    };
    // After every cell's closing quote: before a comma and before a line
    // end.
    const Case cases[] = {
        {"a blank", " "},
        {"a tab", "\t"},
        {"several", "  \t \t"},
        {"before CRLF", " ", "\r\n"},
        {"at the end of the file", " ", "\n", false},
    };
    for (const auto& [name, content] : EveryFile()) {
        for (const Case& c : cases) {
            const Files files = With(EveryFile(), name, Quoted(content, c.after, c.lineEnd, c.lastLineEnd));
            EXPECT_EQ(Refusal(files, options), "") << name << ", " << c.what;
            EXPECT_EQ(Records(files, options), expected) << name << ", " << c.what;
        }
        // Other text after the blanks, in the first column and the last.
        const std::string quoted = Quoted(content, " ");
        const std::size_t row = quoted.find('\n') + 1;
        const std::string header = content.substr(0, content.find('\n'));
        const std::size_t columns = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
        for (const std::size_t column : {std::size_t{1}, columns}) {
            // After the blank that follows the cell's closing quote.
            std::size_t at = row;
            for (std::size_t k = 1; k < column; ++k)
                at = quoted.find(',', at) + 1;
            at = quoted.find("\" ", at + 1) + 2;
            std::string broken = quoted;
            broken.insert(at, "x");
            const std::size_t begin = column == 1 ? 0 : header.rfind(',') + 1;
            const std::string caption = header.substr(begin, header.find(',', begin) - begin);
            EXPECT_EQ(Refusal(With(EveryFile(), name, broken), options),
                      "Unreadable: " + name + ", Zeile 2, Spalte " + std::to_string(column) + " (" + caption +
                          "): Text nach dem schließenden Anführungszeichen")
                << broken;
        }
    }
}

// agency.txt is read only for --agentur and the overview, the calendar
// files only for --datum: a call that does not need them takes the feed
// however broken they are, or whatever stands in their place.
TEST(FeedTables, AFileTheCallDoesNotNeedRefusesNothing)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"agency.txt", "agency_id,\"agency_name\n"},
        {"agency.txt", "agency_id,agency_name\n\"BVG\"x,Berliner Verkehrsbetriebe\n"},
        {"agency.txt", "agency_id\nBVG\n"},
        {"agency.txt", "agency_id,agency_name\nBVG,Köln\nSB,K\xF6ln\n"},
        {"calendar.txt", "\"service_id\n"},
        {"calendar_dates.txt", "service_id,date,exception_type\nS,\"20260604\" 1,1\n"},
    };
    gtfs::ReadOptions agency;
    agency.agency = "BVG";
    gtfs::ReadOptions overview;
    overview.overview = true;
    gtfs::ReadOptions day;
    day.day = std::chrono::year(2026) / 6 / 4;
    for (const Case& c : cases) {
        const Files files = With(SmallFeed(), c.name, c.content);
        EXPECT_EQ(Refusal(files), "") << c.content;
        EXPECT_EQ(Records(files), SmallRecords) << c.content;
        for (const gtfs::ReadOptions& needing : std::string(c.name) == "agency.txt"
                                                    ? std::vector<gtfs::ReadOptions>{agency, overview}
                                                    : std::vector<gtfs::ReadOptions>{day})
            EXPECT_TRUE(Refusal(files, needing).starts_with("Unreadable: " + std::string(c.name)))
                << c.content << ": " << Refusal(files, needing);
    }
    // A folder where agency.txt should be: a file that cannot be read.
    const testfiles::TempDir dir;
    WriteFolder(dir.Path(), SmallFeed());
    std::filesystem::remove(dir / "agency.txt");
    std::filesystem::create_directory(dir / "agency.txt");
    const auto read = [&](gtfs::ReadOptions options) {
        options.compose = Compose;
        return gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir.Path()), options);
    };
    EXPECT_EQ(Records(read({})), SmallRecords);
    EXPECT_ANY_THROW(read(agency));
    EXPECT_ANY_THROW(read(overview));
}

// Washington's Metrorail, whose agency.txt's line ends with a blank after
// its closing quote, is read for --agentur and the overview.
TEST(FeedTables, WashingtonsMetrorailIsReadWithTheBlankAfterItsLastQuote)
{
    gtfs::ReadOptions options;
    options.agency = "MET";
    EXPECT_EQ(Refusal(WmataFeed(), options), "");
    EXPECT_EQ(Records(WmataFeed(), options),
              (std::vector<std::string>{"Farragut North|||U-Bahn", "Metro Center|||U-Bahn"}));
    options = {};
    options.overview = true;
    const gtfs::Timetable timetable = Read(WmataFeed(), options);
    ASSERT_EQ(timetable.agencies.size(), 1u);
    EXPECT_EQ(timetable.agencies[0].id, "MET");
    EXPECT_EQ(timetable.agencies[0].name, "WMATA");
}

// Rows that cannot count are skipped, counted per file and why, with the
// first of them, and do not stop the reading.
TEST(FeedTables, RowsThatCannotCountAreSkippedAndToldOncePerFileAndKind)
{
    Files files = With(SmallFeed(), "stop_times.txt",
                       "trip_id,stop_id\nt1,A1\nt9,A1\nt1,Z\nt1,B,extra\nt1\nt9,B\nt2,A2\nt2,A\nx1,A1\nx1,B\n");
    files = With(files, "trips.txt", "route_id,service_id,trip_id\nT,W,t1\nT,W,t2\nQ,W,t3\nX,S,x1\nX,S,t1\n");
    files = With(files, "routes.txt", "route_id,route_short_name,route_type\nT,M5,900\nX,N5,3\nT,M6,900\n");
    files = With(files, "stops.txt",
                 "stop_id,stop_name,location_type,parent_station\nA,Hauptbahnhof,1,\nA1,Gleis 1,0,A\n"
                 "A2,Gleis 2,,A\nB,Invalidenpark,0,\nB,Zweimal,0,\n");
    const gtfs::Timetable timetable = Read(files);
    EXPECT_EQ(Skipped(timetable),
              (std::vector<std::string>{
                  "routes.txt: 1 Zeile übersprungen, deren ID schon in einer früheren Zeile steht (die erste gilt) "
                  "(die erste: Zeile 4)",
                  "trips.txt: 1 Zeile übersprungen, deren route_id in routes.txt fehlt (die erste: Zeile 4)",
                  "trips.txt: 1 Zeile übersprungen, deren ID schon in einer früheren Zeile steht (die erste gilt) "
                  "(die erste: Zeile 6)",
                  "stops.txt: 1 Zeile übersprungen, deren ID schon in einer früheren Zeile steht (die erste gilt) "
                  "(die erste: Zeile 6)",
                  "stop_times.txt: 2 Zeilen übersprungen, deren trip_id in trips.txt fehlt (die erste: Zeile 3)",
                  "stop_times.txt: 1 Zeile übersprungen, deren stop_id in stops.txt fehlt (die erste: Zeile 4)",
                  "stop_times.txt: 2 Zeilen übersprungen, mit einer anderen Zahl von Feldern als die Kopfzeile "
                  "(die erste: Zeile 5)",
                  "stop_times.txt: 1 Zeile übersprungen, deren stop_id eine Station, ein Eingang oder ein Knoten "
                  "ist, kein Halt (die erste: Zeile 9)",
              }));
    EXPECT_EQ(Records(timetable), SmallRecords);
}

// A feed of headers alone reads, and has no station.
TEST(FeedTables, AFeedOfHeadersAloneHasNoStation)
{
    Files files;
    for (auto [name, content] : SmallFeed())
        files.emplace_back(name, content.substr(0, content.find('\n') + 1));
    const gtfs::Timetable timetable = Read(files);
    EXPECT_TRUE(timetable.stations.empty());
    EXPECT_EQ(Refusal(files), "Refused: keine Station, an der eine gezählte Fahrt hält");
}

// Each file's texts are UTF-8, or Windows-1252 when the file holds no UTF-8
// at all; a file of both is refused.  Ids are bytes, whatever they hold.
TEST(FeedTables, EachFileIsReadAsUtf8OrWindows1252AndRefusedWhenItMixesBoth)
{
    const std::string header = "stop_id,stop_name,location_type,parent_station\n";
    const std::string rest = "A1,x,0,A\nA2,y,0,A\nB,Zoo,,\n";
    struct Case {
        std::string stops;
        std::string first;  // the first record, or the refusal
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {header + "A,Köln Straße,1,\n" + rest, "Köln Straße||5|Straßenbahn", {}},
        {header + "A,K\xF6ln Stra\xDF" "e,1,\n" + rest, "Köln Straße||5|Straßenbahn",
         {"Hinweis: stops.txt, Zeile 2 ist kein gültiges UTF-8; die Datei wird darum als Windows-1252 gelesen"}},
        // "ß" and "”" in Windows-1252 are DF 94, which is UTF-8 of U+07D4
        // but counts as none.
        {header + "A,Fu\xDF\x94weg,1,\nA1,K\xF6ln,0,A\nA2,y,0,A\nB,Zoo,,\n", "Fuß”weg||5|Straßenbahn",
         {"Hinweis: stops.txt, Zeile 3 ist kein gültiges UTF-8; die Datei wird darum als Windows-1252 gelesen"}},
        {header + "A,Köln,1,\nA1,K\xF6ln,0,A\nA2,y,0,A\nB,Zoo,,\n",
         "Unreadable: stops.txt: Zeile 2 ist UTF-8, Zeile 3 nicht: die Datei mischt zwei Zeichensätze; bitte als "
         "UTF-8 speichern",
         {}},
        // A decomposed letter is composed.
        {header + "A,Ka\xCC\x88the,1,\n" + rest, "Käthe||5|Straßenbahn", {}},
    };
    for (const Case& c : cases) {
        const Files files = With(SmallFeed(), "stops.txt", c.stops);
        const std::string refusal = Refusal(files);
        if (!refusal.empty()) {
            EXPECT_EQ(refusal, c.first);
            continue;
        }
        EXPECT_EQ(Records(files).at(0), c.first);
        EXPECT_EQ(Read(files).notes, c.notes);
    }
    // Ids are compared as bytes: a stop_id in Windows-1252 is found as such.
    const Files ids = With(With(SmallFeed(), "stops.txt", "stop_id,stop_name\nA\xE4,Hauptbahnhof\nB,Invalidenpark\n"),
                           "stop_times.txt", "trip_id,stop_id\nt1,A\xE4\nx1,B\n");
    EXPECT_EQ(Records(ids), SmallRecords);
    EXPECT_TRUE(Read(ids).notes.empty());
}

}  // namespace

namespace {

// stop_times.txt of more than 8 MB, which is read in parts at once:
// rows of t1 at A1 around a middle row, and after the middle one row of an
// unknown trip.  Lines as an editor numbers them.
struct Large {
    std::string stopTimes;
    std::uint64_t rows = 0;           // of t1
    std::uint64_t unknownTripLine = 0;
};

Large LargeStopTimes(const std::string& middleRow)
{
    const std::string row = "t1,x,A1\n";
    const std::size_t half = (9u << 20) / row.size() / 2;
    Large large;
    large.stopTimes = "trip_id,stop_headsign,stop_id\n";
    for (std::size_t k = 0; k < half; ++k)
        large.stopTimes += row;
    large.stopTimes += middleRow;
    for (std::size_t k = 0; k < half; ++k) {
        if (k == half / 2) {
            large.stopTimes += "t9,x,A1\n";
            large.unknownTripLine = static_cast<std::uint64_t>(std::count(large.stopTimes.begin(),
                                                                           large.stopTimes.end(), '\n'));
        }
        large.stopTimes += row;
    }
    large.rows = 2 * half + 1;
    return large;
}

TEST(FeedTables, ALargeStopTimesTxtReadsAsOneWhereverItsMiddleFalls)
{
    // The middle in a plain row, and in a quoted cell of many lines.
    for (const std::string& middleRow : {std::string("t1,x,A1\n"), "t1,\"" + std::string(30, '\n') + "\",A1\n"}) {
        const Large large = LargeStopTimes(middleRow);
        ASSERT_GT(large.stopTimes.size(), 8u << 20);
        const gtfs::Timetable timetable = Read(With(SmallFeed(), "stop_times.txt", large.stopTimes));
        ASSERT_EQ(timetable.stations.size(), 1u);
        ASSERT_EQ(timetable.stations[0].services.size(), 1u);
        EXPECT_EQ(timetable.stations[0].services[0].stopTimes, large.rows);
        EXPECT_EQ(Skipped(timetable), (std::vector<std::string>{"stop_times.txt: 1 Zeile übersprungen, deren trip_id "
                                                                "in trips.txt fehlt (die erste: Zeile " +
                                                                std::to_string(large.unknownTripLine) + ")"}));
    }
    // In a zip, one thread inflates while another counts; the inflating
    // thread's failure is told as the reader's would be.
    const Large large = LargeStopTimes("t1,x,A1\n");
    const testfiles::TempDir dir;
    std::string zip = ZipOf({With(SmallFeed(), "stop_times.txt", large.stopTimes)});
    testfiles::WriteAll(dir / "feed.zip", zip);
    gtfs::ReadOptions options;
    options.compose = Compose;
    const gtfs::Timetable fromZip =
        gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir / "feed.zip"), options);
    EXPECT_EQ(fromZip.stations.at(0).services.at(0).stopTimes, large.rows);
    // Deflated bytes of stop_times.txt, after its local header and name.
    const std::size_t data = zip.find("stop_times.txt") + 14 + 1000;
    zip[data] = static_cast<char>(zip[data] ^ 0x55);
    testfiles::WriteAll(dir / "feed.zip", zip);
    try {
        gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir / "feed.zip"), options);
        ADD_FAILURE() << "a damaged member was read";
    } catch (const gtfs::EFeedUnreadable& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("stop_times.txt: ")) << e.what();
    }
}

// Blanks after the closing quotes of a large stop_times.txt, read by
// several threads from a folder and by two from a zip; other text after a
// quote in the first part or the last is told at its line.
TEST(FeedTables, BlanksAfterQuotesInALargeStopTimesTxtAreReadInEveryPart)
{
    const Large large = LargeStopTimes("t1,x,A1\n");
    const std::string quoted = Quoted(large.stopTimes, " \t");
    const std::string skipped = "stop_times.txt: 1 Zeile übersprungen, deren trip_id in trips.txt fehlt (die erste: "
                                "Zeile " + std::to_string(large.unknownTripLine) + ")";
    const Files files = With(SmallFeed(), "stop_times.txt", quoted);
    const gtfs::Timetable timetable = Read(files);
    EXPECT_EQ(timetable.stations.at(0).services.at(0).stopTimes, large.rows);
    EXPECT_EQ(Skipped(timetable), std::vector<std::string>{skipped});
    const testfiles::TempDir dir;
    testfiles::WriteAll(dir / "feed.zip", ZipOf(files));
    gtfs::ReadOptions options;
    options.compose = Compose;
    const gtfs::Timetable fromZip =
        gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir / "feed.zip"), options);
    EXPECT_EQ(fromZip.stations.at(0).services.at(0).stopTimes, large.rows);
    EXPECT_EQ(Skipped(fromZip), std::vector<std::string>{skipped});

    const std::string fault = "\"t1\" x,\"x\",\"A1\"\n";
    const std::size_t second = quoted.find('\n') + 1;
    for (const std::string& broken : {quoted.substr(0, second) + fault + quoted.substr(second), quoted + fault}) {
        const std::size_t line = broken == quoted + fault
                                     ? static_cast<std::size_t>(std::count(broken.begin(), broken.end(), '\n'))
                                     : 2;
        EXPECT_EQ(Refusal(With(SmallFeed(), "stop_times.txt", broken)),
                  "Unreadable: stop_times.txt, Zeile " + std::to_string(line) +
                      ", Spalte 1 (trip_id): Text nach dem schließenden Anführungszeichen");
    }
}

TEST(FeedTables, AQuoteLeftOpenInTheSecondHalfIsToldAtItsLine)
{
    Large large = LargeStopTimes("t1,x,A1\n");
    large.stopTimes += "t1,\"x,A1\n";
    const auto lines = std::count(large.stopTimes.begin(), large.stopTimes.end(), '\n');
    EXPECT_EQ(Refusal(With(SmallFeed(), "stop_times.txt", large.stopTimes)),
              "Unreadable: stop_times.txt, Zeile " + std::to_string(lines) +
                  ", Spalte 2 (stop_headsign): Anführungszeichen nicht geschlossen");
}

}  // namespace

namespace {

// Trips of one route in both directions, branching, beginning at more
// stops than a route keeps patterns for, and a trip whose rows stand apart:
// each stop time counts once.
TEST(FeedTables, EveryStopTimeCountsHoweverTheTripsOfARouteRun)
{
    const std::string trips[][4] = {{"t1", "A", "B", "C"}, {"t2", "C", "B", "A"}, {"t3", "A", "B", "D"},
                                    {"t4", "A", "B", "C"}, {"t5", "E", "", ""},   {"t6", "F", "", ""},
                                    {"t7", "G", "", ""},   {"t8", "H", "", ""},   {"t9", "A", "B", "C"},
                                    {"t1", "D", "", ""}};
    std::string stopTimes = "trip_id,stop_id\n", tripsFile = "route_id,trip_id\n";
    for (const auto& trip : trips) {
        for (int k = 1; k < 4 && !trip[k].empty(); ++k)
            stopTimes += trip[0] + "," + trip[k] + "\n";
        if (tripsFile.find(trip[0] + "\n") == std::string::npos)
            tripsFile += "T," + trip[0] + "\n";
    }
    Files files = With(With(SmallFeed(), "stop_times.txt", stopTimes), "trips.txt", tripsFile);
    files = With(files, "stops.txt", "stop_id,stop_name\nA,A\nB,B\nC,C\nD,D\nE,E\nF,F\nG,G\nH,H\n");
    std::vector<std::string> counted;
    for (const gtfs::Station& station : Read(files).stations)
        counted.push_back(station.stopId + ":" + std::to_string(station.services.at(0).stopTimes));
    EXPECT_EQ(counted, (std::vector<std::string>{"A:5", "B:5", "C:4", "D:2", "E:1", "F:1", "G:1", "H:1"}));
}

// A route's patterns hold only so many stops, and their ids only so many
// bytes; the stop times of a trip beyond count the same, counted trips or
// not, and so do the rows skipped.
TEST(FeedTables, StopTimesCountTheSameHoweverFewStopsAPatternHolds)
{
    const std::string longId(40, 'L');
    std::string longTrip;  // beyond the 64 stops a pattern holds at most
    for (int k = 0; k < 100; ++k)
        longTrip += std::string("t3,") + "ABCD"[k % 4] + "\n";
    const std::string stopTimes = "trip_id,stop_id\n"
                                  "t1,A\nt1,B\nt1,C\nt1,D\nt1,A\nt1,B\nt1,C\nt1,D\n"
                                  "t2,A\nt2,B\nt2,C\nt2,D\n"
                                  "t1,A\n"
                                  "s1,A\ns1,B\ns1,Z\ns1,C\ns1,N\ns1,D\n"
                                  "x1," + longId + "\nx1," + longId + "\nx1,A\nx1," + longId + "\nx1,B\n"
                                  "t2,A\nt2,B\nt2,D\nt2,C\nt2," + longId + "\nt2,D\n"
                                  "q,A\n" +
                                  longTrip;
    Files files = With(SmallFeed(), "stop_times.txt", stopTimes);
    files = With(files, "trips.txt", "route_id,service_id,trip_id\nT,W,t1\nT,W,t2\nT,S,s1\nX,W,x1\nT,W,t3\n");
    files = With(files, "stops.txt",
                 "stop_id,stop_name,location_type\nA,A,\nB,B,\nC,C,\nD,D,\nN,N,2\n" + longId + ",L,\n");
    const std::vector<std::string> skipped = {
        "stop_times.txt: 1 Zeile übersprungen, deren stop_id in stops.txt fehlt (die erste: Zeile 17)",
        "stop_times.txt: 1 Zeile übersprungen, deren stop_id eine Station, ein Eingang oder ein Knoten ist, kein "
        "Halt (die erste: Zeile 19)",
        "stop_times.txt: 1 Zeile übersprungen, deren trip_id in trips.txt fehlt (die erste: Zeile 32)"};
    // Stop times by route, T and X; s1 runs on Saturdays and Sundays only.
    const std::vector<std::string> everyDay = {"A T31 X1", "B T30 X1", "C T30", "D T31", longId + " T1 X3"};
    const std::vector<std::string> thursday = {"A T30 X1", "B T29 X1", "C T29", "D T30", longId + " T1 X3"};
    for (const std::size_t patternStops : {0, 1, 2, 3, 64}) {
        for (const bool onThursday : {false, true}) {
            gtfs::ReadOptions options;
            options.patternStops = patternStops;
            if (onThursday)
                options.day = std::chrono::year(2026) / 6 / 4;
            const gtfs::Timetable timetable = Read(files, options);
            std::vector<std::string> counted;
            for (const gtfs::Station& station : timetable.stations) {
                counted.push_back(station.stopId);
                for (const gtfs::Service& service : station.services)
                    counted.back() += " " + timetable.routes.at(static_cast<std::size_t>(service.route)).id +
                                      std::to_string(service.stopTimes);
            }
            EXPECT_EQ(counted, onThursday ? thursday : everyDay) << patternStops;
            EXPECT_EQ(Skipped(timetable), skipped) << patternStops;
        }
    }
}

// trips.txt's trips are added to the index a few rows after they are read;
// its skipped rows are still told in the order of their lines, whatever
// the kinds.
TEST(FeedTables, SkippedRowsOfTripsTxtAreToldInTheOrderOfTheirLines)
{
    Files files = With(SmallFeed(), "trips.txt",
                       "route_id,service_id,trip_id\nT,W,t1\nT,W,t1\nQ,W,q1\nT,W\nT,W,t2\nT,W,t2\nQ,W,q2\nX,S,x1\n");
    const gtfs::Timetable timetable = Read(files);
    EXPECT_EQ(Skipped(timetable),
              (std::vector<std::string>{
                  "trips.txt: 2 Zeilen übersprungen, deren ID schon in einer früheren Zeile steht (die erste gilt) "
                  "(die erste: Zeile 3)",
                  "trips.txt: 2 Zeilen übersprungen, deren route_id in routes.txt fehlt (die erste: Zeile 4)",
                  "trips.txt: 1 Zeile übersprungen, mit einer anderen Zahl von Feldern als die Kopfzeile "
                  "(die erste: Zeile 5)",
              }));
    EXPECT_EQ(Records(timetable), SmallRecords);
}

// A folder's large trips.txt is read beside stops.txt, each by a thread of
// its own, a zip's one after the other: the same timetable, the same
// skipped rows in the same order, the same notes.
TEST(FeedTables, ALargeTripsTxtReadBesideStopsTxtReadsAsOneAfterTheOther)
{
    std::string trips = "route_id,service_id,trip_id\nT,W,t1\nT,W,t2\nX,S,x1\n";
    for (int k = 0; trips.size() < (9u << 20); ++k)
        trips += (k % 3 == 0 ? "X,S,unused-trip-" : "T,W,unused-trip-") + std::to_string(k) + "\n";
    trips += "Q,W,q1\nT,W,t2\nT,W\n";
    Files files = With(SmallFeed(), "trips.txt", trips);
    // Windows-1252 and a repeated stop: a note and a skipped row of stops.txt.
    files = With(files, "stops.txt",
                 "stop_id,stop_name,location_type,parent_station\nA,Hauptbahnhof,1,\nA1,Gleis 1,0,A\n"
                 "A2,Gleis 2,,A\nB,Invalidenpark M\xFC"
                 "hle,0,\nB,Zweimal,0,\n");
    const testfiles::TempDir folder, zip;
    WriteFolder(folder.Path(), files);
    testfiles::WriteAll(zip / "feed.zip", ZipOf(files));
    gtfs::ReadOptions options;
    options.compose = Compose;
    const auto read = [&](const std::string& path) {
        return gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), path), options);
    };
    const gtfs::Timetable beside = read(folder.Path()), oneAfterTheOther = read(zip / "feed.zip");
    EXPECT_EQ(Records(beside), (std::vector<std::string>{"Hauptbahnhof||5|Straßenbahn", "Invalidenpark Mühle||5|Bus"}));
    EXPECT_EQ(Records(beside), Records(oneAfterTheOther));
    EXPECT_EQ(Skipped(beside), Skipped(oneAfterTheOther));
    EXPECT_EQ(Skipped(beside).size(), 4u);
    EXPECT_EQ(beside.notes, oneAfterTheOther.notes);
    EXPECT_EQ(beside.notes.size(), 1u);

    // A quote left open near its end refuses it the same way from both.
    files = With(files, "trips.txt", trips + "T,W,\"t9\n");
    const testfiles::TempDir broken;
    WriteFolder(broken.Path(), files);
    testfiles::WriteAll(broken / "feed.zip", ZipOf(files));
    const auto refusal = [&](const std::string& path) {
        try {
            read(path);
            return std::string();
        } catch (const gtfs::EFeedUnreadable& e) {
            return std::string(e.what());
        }
    };
    const std::string fromFolder = refusal(broken.Path());
    EXPECT_TRUE(fromFolder.starts_with("trips.txt, Zeile ")) << fromFolder;
    EXPECT_EQ(fromFolder, refusal(broken / "feed.zip"));
}

}  // namespace
