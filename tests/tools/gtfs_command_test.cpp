// haltestellen-datei gtfs through its real binary: the records it writes,
// its exit status, what it tells, and what it leaves of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feedtesting.h"
#include "testfiles.h"
#include "toolrunner.h"

using namespace testfiles;
using feedtesting::Files;
using feedtesting::FilesOfZip;
using feedtesting::SmallFeed;
using feedtesting::With;

namespace {

// A record file's records as export shows them, without the header.
std::string Exported(const std::string& path)
{
    const std::string csv = RunTool({"export", path}).out;
    return csv.substr(csv.find('\n') + 1);
}

const std::string SmallRecords = "Hauptbahnhof;;5;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n"
                                 "Invalidenpark;;5;0;0;0;0;0;0;0;0;0;;Bus\r\n";

TEST(GtfsCommand, WritesTheStationsOfAFolderOrAZipAsRecords)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), SmallFeed());
    WriteAll(dir / "feed.zip", feedtesting::ZipOf(SmallFeed()));
    for (const std::string& feed : {dir.Path(), dir / "feed.zip"}) {
        const Result r = RunTool({"gtfs", feed, dir / "h.dat"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "routes.txt: „M5“ als Linie 5\nroutes.txt: „N5“ als Linie 5\n2 Datensätze nach " +
                             dir / "h.dat" + " geschrieben.\n");
        EXPECT_EQ(Exported(dir / "h.dat"), SmallRecords);
    }
    // Options anywhere before "--", and "-" for standard output.
    const Result out = RunTool({"gtfs", dir.Path(), "--linie", "N5", "-", "--agentur=BVG"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out.size(), 2 * 174u);
    EXPECT_EQ(out.out.substr(0, 13), "\x0CHauptbahnhof");
    EXPECT_EQ(out.err, "routes.txt: „M5“ als Linie 5\nroutes.txt: „N5“ als Linie 5\n");
}

TEST(GtfsCommand, UebersichtShowsTheAgenciesAndLinesAndWritesNothing)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), SmallFeed());
    const Result r = RunTool({"gtfs", "--uebersicht", dir.Path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Agenturen (agency_id, agency_name):\n"
                     "  „BVG“  „Berliner Verkehrsbetriebe“\n"
                     "Linien (route_short_name, Fahrzeugtyp, Liniennummer, Stationen mit Fahrten):\n"
                     "  „M5“  Straßenbahn  Linie 5  2 Stationen\n"
                     "  „N5“  Bus  Linie 5  2 Stationen\n");
    EXPECT_EQ(r.err, "");
}

// Washington's Metrorail, with a blank after the last quote of agency.txt,
// is read where agency.txt is: for the overview and for --agentur.
TEST(GtfsCommand, ReadsWashingtonsMetrorailWithTheBlankAfterItsLastQuote)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), feedtesting::WmataFeed());
    const Result overview = RunTool({"gtfs", "--uebersicht", dir.Path()});
    EXPECT_EQ(overview.status, 0) << overview.err;
    EXPECT_TRUE(overview.out.starts_with("Agenturen (agency_id, agency_name):\n  „MET“  „WMATA“\nLinien"))
        << overview.out;
    const Result records = RunTool({"gtfs", "--agentur", "MET", dir.Path(), dir / "h.dat"});
    EXPECT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(Exported(dir / "h.dat"), "Farragut North;;0;0;0;0;0;0;0;0;0;0;;U-Bahn\r\n"
                                       "Metro Center;;0;0;0;0;0;0;0;0;0;0;;U-Bahn\r\n");
}

// A file the call does not read refuses nothing, not even one the user may
// not read: agency.txt without --agentur and --uebersicht.
TEST(GtfsCommand, AFileTheCallDoesNotReadMayBeUnreadable)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), SmallFeed());
    ::chmod((dir / "agency.txt").c_str(), 0);
    const Result r = RunTool({"gtfs", dir.Path(), "-"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 2 * 174u);
    EXPECT_EQ(RunTool({"gtfs", "--agentur", "BVG", dir.Path(), "-"}, true).status, 2);
    EXPECT_EQ(RunTool({"gtfs", "--uebersicht", dir.Path()}, true).status, 2);
}

// Exit 1 for a feed whose content is refused, 2 for one that cannot be
// read and for a wrong call; the target stays as it was either way.
TEST(GtfsCommand, RefusalsAndFailuresLeaveTheTargetAsItWas)
{
    const TempDir dir;
    std::string many = "stop_id,stop_name\n", manyTimes = "trip_id,stop_id\n";
    for (int k = 0; k < 501; ++k) {
        many += "s" + std::to_string(k) + ",Halt " + std::to_string(k) + "\n";
        manyTimes += "t1,s" + std::to_string(k) + "\n";
    }
    struct Case {
        const char* what;
        Files files;
        std::vector<std::string> options;
        int status;
        std::string err;  // its last line
    };
    const std::string usage = "  haltestellen-datei --help | --version\n";
    const Case cases[] = {
        {"too many", With(With(SmallFeed(), "stops.txt", many), "stop_times.txt", manyTimes), {}, 1,
         "501 Stationen gewählt, in eine Datei passen höchstens 500; weniger wählen --linie, --umkreis, --ort (mit "
         "--ort-aus-namen), --agentur oder --datum, die Namen dafür zeigt --uebersicht\n"},
        {"none", SmallFeed(), {"--umkreis", "48,7.8,1"}, 1,
         "keine der 2 Stationen mit Fahrten passt zu den Angaben; die Namen für --linie und --agentur zeigt "
         "--uebersicht\n"},
        {"an unknown agency", SmallFeed(), {"--agentur", "VBB"}, 1, "  „BVG“  „Berliner Verkehrsbetriebe“\n"},
        {"a character Windows-1252 lacks", With(SmallFeed(), "stops.txt", "stop_id,stop_name\nA1,Łódź\nB,Zoo\n"), {},
         1,
         "stops.txt, Zeile 2 (stop_id „A1“), Haltestelle: „Łódź“: Zeichen 1 „Ł“ (U+0141) und Zeichen 4 „ź“ "
         "(U+017A) gibt es in Windows-1252 nicht\n1 Fehler, nichts geschrieben.\n"},
        {"names too long",
         With(SmallFeed(), "stops.txt", "stop_id,stop_name\nA1," + std::string(31, 'x') + "\nB," +
                                            std::string(40, 'y') + "\n"),
         {}, 1,
         "Hinweis: 2 Texte sind länger als ihr Feld; mit --kuerzen werden sie gekürzt statt abgelehnt, wie „Ändern“ "
         "im Fenster kürzt\n2 Fehler, nichts geschrieben.\n"},
        {"a missing file", With(SmallFeed(), "trips.txt", ""), {}, 2, "trips.txt fehlt\n"},
        {"a missing column", With(SmallFeed(), "trips.txt", "route_id\nT\n"), {}, 2,
         "trips.txt: Spalte „trip_id“ fehlt in der Kopfzeile\n"},
        {"a quote left open", With(SmallFeed(), "stops.txt", "stop_id,stop_name\nA,\"Markt\n"), {}, 2,
         "stops.txt, Zeile 2, Spalte 2 (stop_name): Anführungszeichen nicht geschlossen\n"},
        {"--ort alone", SmallFeed(), {"--ort", "Berlin"}, 2, usage},
        {"a day that does not exist", SmallFeed(), {"--datum", "2026-02-29"}, 2, usage},
        {"a day written otherwise", SmallFeed(), {"--datum", "4.6.2026"}, 2, usage},
        {"a latitude beyond 90", SmallFeed(), {"--umkreis", "91,13,1"}, 2, usage},
        {"a longitude beyond 180", SmallFeed(), {"--umkreis", "52,-181,1"}, 2, usage},
        {"a negative distance", SmallFeed(), {"--umkreis", "52,13,-1"}, 2, usage},
        {"a decimal comma", SmallFeed(), {"--umkreis", "52,5,13,4,1"}, 2, usage},
        {"an overview with a choice", SmallFeed(), {"--uebersicht", "--linie", "M5"}, 2, usage},
    };
    for (const Case& c : cases) {
        const TempDir feed;
        feedtesting::WriteFolder(feed.Path(), c.files);
        WriteAll(dir / "h.dat", "alt");
        std::vector<std::string> args = {"gtfs"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(feed.Path());
        if (std::string(c.what) != "an overview with a choice")
            args.push_back(dir / "h.dat");
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_TRUE(r.err.ends_with(c.err)) << c.what << "\n" << r.err;
        EXPECT_EQ(ReadAll(dir / "h.dat"), "alt") << c.what;
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"h.dat"}) << c.what;
    }
    // What names a wrong call, and a feed that is none.
    WriteAll(dir / "x.txt", "kein Zip");
    struct Wrong {
        std::vector<std::string> args;
        std::string first;
    };
    for (const Wrong& w : {Wrong{{"gtfs", "--ort", "Berlin", dir.Path(), dir / "h.dat"},
                                 "haltestellen-datei: --ort wählt nach dem Ort aus den Namen und verlangt darum "
                                 "--ort-aus-namen\n"},
                           Wrong{{"gtfs", "--datum", "2026-02-29", dir.Path(), dir / "h.dat"},
                                 "haltestellen-datei: --datum „2026-02-29“ ist kein Tag; erwartet JJJJ-MM-TT, etwa "
                                 "2026-06-04\n"},
                           Wrong{{"gtfs", "-", dir / "h.dat"},
                                 "haltestellen-datei: ein Fahrplan wird aus einer Zip-Datei oder einem Ordner "
                                 "gelesen, nicht von der Standardeingabe\n"},
                           Wrong{{"gtfs", dir / "x.txt", dir / "h.dat"},
                                 "haltestellen-datei: " + dir / "x.txt" + ": weder ein Ordner noch eine Zip-Datei\n"},
                           Wrong{{"gtfs", dir / "nichts.zip", dir / "h.dat"},
                                 "haltestellen-datei: " + dir / "nichts.zip" + ": Datei nicht gefunden\n"}}) {
        const Result r = RunTool(w.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with(w.first)) << r.err;
    }
}

// A target that is a file that reading the feed may open, by any name, is
// refused before anything is read or written: a file of a folder's feed,
// also one this call does not read (calendar.txt without --datum), and the
// zip file.
TEST(GtfsCommand, ATargetThatIsAFileOfTheFeedIsRefused)
{
    const TempDir dir;
    const std::string feed = dir / "feed";
    std::filesystem::create_directory(feed);
    feedtesting::WriteFolder(feed, SmallFeed());
    WriteAll(dir / "feed.zip", feedtesting::ZipOf(SmallFeed()));
    std::filesystem::create_hard_link(feed + "/trips.txt", dir / "zweit.txt");
    std::filesystem::create_symlink(feed + "/stop_times.txt", dir / "link.txt");
    struct Case {
        std::string feed;
        std::string target;
        std::string source;  // as the message names it
    };
    const Case cases[] = {
        {feed, feed + "/stops.txt", feed + "/stops.txt"},
        {feed + "/", feed + "/stops.txt", feed + "/stops.txt"},
        {feed, feed + "/calendar.txt", feed + "/calendar.txt"},
        {feed, dir / "zweit.txt", feed + "/trips.txt"},
        {feed, dir / "link.txt", feed + "/stop_times.txt"},
        {dir / "feed.zip", dir / "feed.zip", dir / "feed.zip"},
    };
    const std::vector<std::string> names{"feed", "feed.zip", "link.txt", "zweit.txt"};
    for (const Case& c : cases) {
        const Result r = RunTool({"gtfs", c.feed, c.target});
        EXPECT_EQ(r.status, 2) << c.target;
        EXPECT_EQ(r.err, "haltestellen-datei: Quelle „" + c.source + "“ und Ziel „" + c.target +
                             "“ sind dieselbe Datei; nichts geschrieben\n");
        for (const auto& [name, content] : SmallFeed())
            EXPECT_EQ(ReadAll(feed + "/" + name), content) << c.target;
        EXPECT_EQ(ReadAll(dir / "feed.zip"), feedtesting::ZipOf(SmallFeed()));
        EXPECT_EQ(FolderContents(dir.Path()), names);
    }
    // A file beside the feed's is any target.
    const Result r = RunTool({"gtfs", feed, feed + "/h.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A file of a folder's feed that cannot be read is named, not the folder.
TEST(GtfsCommand, AFileOfTheFeedThatCannotBeReadIsNamed)
{
    const TempDir dir;
    const std::string feed = dir / "feed";
    std::filesystem::create_directory(feed);
    feedtesting::WriteFolder(feed, SmallFeed());
    ::chmod((feed + "/stop_times.txt").c_str(), 0);
    const Result r = RunTool({"gtfs", feed, dir / "h.dat"}, true);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "haltestellen-datei: " + feed + "/stop_times.txt: Dateizugriff verweigert\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "h.dat"));
}

// Of two members of one name, readers differ in which they take: such a
// zip is refused where the call reads that file, and read where it does
// not.  In a folder of the zip too.
TEST(GtfsCommand, AZipWithTwoMembersOfOneNameIsRefusedWhereThatFileIsRead)
{
    const TempDir dir;
    // libzip adds no second member of one name: one of another name, as
    // long, is renamed in the zip's bytes.
    const auto twice = [](const std::string& name, const std::string& folder) {
        const std::string standIn = std::string(name.size() - 4, 'Q') + ".txt";
        feedtesting::Files files;
        for (const auto& [file, content] : SmallFeed()) {
            files.push_back({folder + file, content});
            if (file == name)
                files.push_back({folder + standIn, content});
        }
        return Replaced(feedtesting::ZipOf(files), folder + standIn, folder + name);
    };
    struct Case {
        std::string name;
        std::string folder;
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const std::string refused = ": mehrmals in der Zip-Datei, welche gilt, ist unklar; bitte jede Datei nur einmal "
                                "packen\n";
    const std::string zip = "haltestellen-datei: " + dir / "feed.zip" + ": ";
    const Case cases[] = {
        {"stops.txt", "", {}, 2, zip + "stops.txt" + refused},
        {"stops.txt", "gtfs/", {}, 2, zip + "stops.txt" + refused},
        {"stop_times.txt", "gtfs/", {}, 2, zip + "stop_times.txt" + refused},
        {"calendar.txt", "", {"--datum", "2026-06-04"}, 2, zip + "calendar.txt" + refused},
        {"calendar.txt", "", {}, 0, "2 Datensätze nach " + dir / "h.dat" + " geschrieben.\n"},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "feed.zip", twice(c.name, c.folder));
        std::vector<std::string> args{"gtfs", dir / "feed.zip", dir / "h.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_TRUE(r.err.ends_with(c.err)) << c.name << "\n" << r.err;
        EXPECT_EQ(std::filesystem::exists(dir / "h.dat"), c.status == 0) << c.name;
        std::filesystem::remove(dir / "h.dat");
    }
}

// How the route names read as line numbers is told before the texts are
// refused, as when they are cut.
TEST(GtfsCommand, TheRouteNamesAreToldAlsoWhenTheTextsAreRefused)
{
    const TempDir dir;
    const std::string longName = std::string(31, 'x');
    const feedtesting::Files files =
        With(With(SmallFeed(), "routes.txt", "route_id,agency_id,route_short_name,route_type\nT,BVG,M10,900\nX,BVG,,3\n"),
             "stops.txt", "stop_id,stop_name\nA1," + longName + "\nA2,Zoo\nB,Zoo\n");
    std::filesystem::create_directory(dir / "feed");
    feedtesting::WriteFolder(dir / "feed", files);
    const std::string routes = "routes.txt: „M10“ als Linie 10\nroutes.txt: „“: kein Name, keine Liniennummer\n";
    Result r = RunTool({"gtfs", dir / "feed", dir / "h.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, routes + "stops.txt, Zeile 2 (stop_id „A1“), Haltestelle: „" + longName +
                         "“ hat 31 Zeichen, erlaubt sind 30\nHinweis: 1 Text ist länger als sein Feld; mit --kuerzen "
                         "werden sie gekürzt statt abgelehnt, wie „Ändern“ im Fenster kürzt\n1 Fehler, nichts "
                         "geschrieben.\n");
    r = RunTool({"gtfs", "--kuerzen", dir / "feed", dir / "h.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, routes + "stops.txt, Zeile 2 (stop_id „A1“), Haltestelle: „" + longName + "“ gekürzt auf „" +
                         longName.substr(1) + "“\n3 Datensätze nach " + dir / "h.dat" + " geschrieben.\n");
}

TEST(GtfsCommand, TellsSkippedRowsAndEncodingsAndStillWrites)
{
    const TempDir dir;
    const Files files =
        With(With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\nt1,A1\nt9,A1\nt9,B\nt1,B\nt2,A2\nx1,A1\nx1,B\n"),
             "agency.txt", "agency_id,agency_name\nBVG,Berliner Verkehrsbetriebe \xC4" "g\n");
    feedtesting::WriteFolder(dir.Path(), files);
    const Result r = RunTool({"gtfs", "--agentur", "BVG", dir.Path(), dir / "h.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "stop_times.txt: 2 Zeilen übersprungen, deren trip_id in trips.txt fehlt (die erste: Zeile 3)\n"
                     "Hinweis: agency.txt, Zeile 2 ist kein gültiges UTF-8; die Datei wird darum als Windows-1252 "
                     "gelesen\n"
                     "routes.txt: „M5“ als Linie 5\nroutes.txt: „N5“ als Linie 5\n2 Datensätze nach " +
                         dir / "h.dat" + " geschrieben.\n");
    EXPECT_EQ(Exported(dir / "h.dat"), SmallRecords);
}

// A terminal as standard error shows how far stop_times.txt has been read,
// and clears it; records are not written to a terminal, by no name of it.
TEST(GtfsCommand, ATerminalShowsProgressAndTakesNoRecords)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), SmallFeed());
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string side = ::ptsname(terminal);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(out, 0);
    const pid_t pid = StartTool({"gtfs", dir.Path(), dir / "h.dat"}, out, side, {});
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(ExitStatus(status), 0);
    // Nor records on a terminal as standard output.
    const int terminalOut = ::open(side.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminalOut, 0);
    const pid_t refused = StartTool({"gtfs", dir.Path(), "-"}, terminalOut, dir / "err", {});
    ::waitpid(refused, &status, 0);
    ::close(terminalOut);
    EXPECT_EQ(ExitStatus(status), 2);
    EXPECT_EQ(ReadAll(dir / "err"), "haltestellen-datei: Standardausgabe ist ein Terminal, die Datensätze sind binär; "
                                    "bitte eine Datei oder eine Pipe angeben\n");
    // Nor by another name of a terminal, here standard error's.
    const pid_t named = StartTool({"gtfs", dir.Path(), "/dev/stderr"}, out, side, {});
    ::waitpid(named, &status, 0);
    EXPECT_EQ(ExitStatus(status), 2);
    std::string shown;
    char part[4096];
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(terminal, part, sizeof part)) > 0;)
        shown.append(part, static_cast<std::size_t>(n));
    ::close(terminal);
    ::close(out);
    EXPECT_NE(shown.find("\rstop_times.txt: 100 %\r" + std::string(22, ' ') + "\r"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 Datensätze nach"), std::string::npos) << shown;
    EXPECT_NE(shown.find("haltestellen-datei: Ziel „/dev/stderr“ ist ein Terminal, die Datensätze sind binär; "
                         "bitte eine Datei oder eine Pipe angeben"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("\x0CHauptbahnhof"), std::string::npos) << "records on the terminal";
    // Without a terminal, nothing of it.
    const Result r = RunTool({"gtfs", dir.Path(), dir / "h.dat"});
    EXPECT_EQ(r.err.find("stop_times.txt:"), std::string::npos) << r.err;
}

// --aktualisieren: a record file made from the M5 feed, its Werbung typed
// in by hand, brought up to date from the same feed and from changed
// copies of it, each a folder.
const std::string M5 = std::string(GTFS_SHARED_FEEDS) + "/vbb-m5-tram.zip";

std::string Member(const Files& files, const std::string& name)
{
    for (const auto& [member, content] : files)
        if (member == name)
            return content;
    throw std::runtime_error("no " + name);
}

Files Edited(const Files& files, const std::string& name, const std::string& from, const std::string& to)
{
    return With(files, name, Replaced(Member(files, name), from, to));
}

Files Appended(const Files& files, const std::string& name, const std::string& rows)
{
    return With(files, name, Member(files, name) + rows);
}

// The feed with a route of its own, "M6" or "M7", whose one trip "tM6"
// or "tM7" stops at the platforms given.
Files WithRoute(Files files, const std::string& line, const std::vector<std::string>& platforms)
{
    files = Appended(files, "routes.txt", "," + line + ",796,900," + line + "\n");
    files = Appended(files, "trips.txt", line + ",1028,Test,1,t" + line + ",1,1\n");
    for (std::size_t k = 0; k < platforms.size(); ++k)
        files = Appended(files, "stop_times.txt",
                         "t" + line + ",20:0" + std::to_string(k) + ":00,20:00:00," + platforms[k] + "," +
                             std::to_string(k) + ",\n");
    return files;
}

const std::string Arnimstr = "de:11000:900152509::4";      // a platform of "Arnimstr. (Berlin)"
const std::string Bueschingstr = "de:11000:900120511::4";  // of "Büschingstr. (Berlin)"

// A station renamed, one left without trips, one added and a line moved:
// "Clara-Jaschke-Str. (Berlin)" is "Clara-Jaschke-Straße (Berlin)",
// "Falkenberg (Berlin)" has no trip, the M6 stops at the new "Neuer Halt
// (Berlin)" and at "Arnimstr. (Berlin)".
Files ChangedM5()
{
    Files files = Edited(FilesOfZip(M5), "stops.txt", "Clara-Jaschke-Str. (Berlin)", "Clara-Jaschke-Straße (Berlin)");
    files = Appended(files, "stops.txt", "neu,,Neuer Halt (Berlin),,52.5,13.4,0,,0,,,\n");
    files = Edited(files, "stop_times.txt", "294929579,20:07:00,20:07:00,de:11000:900152007::6,34,Fahrt endet hier\n",
                   "");
    return WithRoute(files, "M6", {Arnimstr, "neu"});
}

// "Büschingstr. (Berlin)" named "Arnimstr. (Berlin)" too, and the stops
// of the M5's trip at the platforms given made by the line's trip instead.
Files RepeatedM5(const std::string& line, const std::vector<std::string>& platforms)
{
    Files files = WithRoute(Edited(FilesOfZip(M5), "stops.txt", "Büschingstr. (Berlin)", "Arnimstr. (Berlin)"), line, {});
    for (const std::string& platform : platforms) {
        const std::string times = Member(files, "stop_times.txt");
        const std::size_t row = times.rfind('\n', times.find("," + platform + ",")) + 1;
        files = With(files, "stop_times.txt", times.substr(0, row) + "t" + line + times.substr(times.find(',', row)));
    }
    return files;
}

// The record file's rows as export gives them.
std::vector<std::string> Rows(const std::string& path)
{
    std::vector<std::string> rows;
    const std::string csv = Exported(path);
    for (std::size_t from = 0; from < csv.size();) {
        const std::size_t end = csv.find("\r\n", from);
        rows.push_back(csv.substr(from, end - from));
        from = end + 2;
    }
    return rows;
}

// "Arnimstr. (Berlin);;5;6;0;0;0;0;0;0;0;0;Text 3;Straßenbahn"
std::string Row(const std::string& name, const std::vector<int>& lines, const std::string& werbung,
                const std::string& vehicle = "Straßenbahn")
{
    std::string row = name + ";";
    for (std::size_t k = 0; k < 10; ++k)
        row += ";" + std::to_string(k < lines.size() ? lines[k] : 0);
    return row + ";" + werbung + ";" + vehicle;
}

// Every record given the Werbung "Text N", N its number from 1, but
// "Falkenberg (Berlin)", which gets none.
void TypeTexts(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    const int count = static_cast<int>(bytes.size() / stopdata::RecordSize);
    std::memcpy(table->data(), bytes.data(), bytes.size());
    for (int k = 0; k < count; ++k) {
        const stopdata::THaltestelle r = (*table)[static_cast<std::size_t>(k)];
        stopdata::TLinienWerte lines{};
        std::copy(std::begin(r.Linien), std::end(r.Linien), lines.begin());
        const std::string name(stopdata::TextOf(r.Haltestelle));
        stopdata::StoreFields(*table, k, name, stopdata::TextOf(r.Stadtteil),
                              name == "Falkenberg (Berlin)" ? "" : "Text " + std::to_string(k + 1), lines, std::nullopt);
    }
    WriteAll(path, std::string(stopdata::RecordBytes(*table, count)));
}

// Records of one's own after the others: "Eigener Halt 1" and on, line
// 99, Bus, with the Werbung "Eigen 1" and on.
void AddOwn(const std::string& path, int count)
{
    std::string bytes = ReadAll(path);
    for (int k = 1; k <= count; ++k) {
        stopdata::TDatensaetze one{};
        stopdata::StoreFields(one, 0, "Eigener Halt " + std::to_string(k), "", "Eigen " + std::to_string(k), {99}, 0);
        bytes += Bytes(one[0]);
    }
    WriteAll(path, bytes);
}

// What gtfs itself tells of the feed with these choices: its notes, without
// the line of the file written.
std::string FeedNotes(const std::string& feed, const std::vector<std::string>& choices)
{
    const TempDir dir;
    std::vector<std::string> args = {"gtfs", "--kuerzen", feed, dir / "h.dat"};
    args.insert(args.end(), choices.begin(), choices.end());
    std::string err = RunTool(args).err;
    err.pop_back();
    return err.substr(0, err.rfind('\n') + 1);
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

TEST(GtfsCommand, AktualisierenKeepsTheWerbungAndTellsWhatChanged)
{
    if (!std::filesystem::exists(M5))
        GTEST_SKIP() << "the shared feeds are not at " << M5;
    const TempDir dir;
    const std::string changed = dir / "changed", repeated = dir / "repeated", swapped = dir / "swapped",
                      tie = dir / "tie";
    for (const std::string& folder : {changed, repeated, swapped, tie})
        std::filesystem::create_directory(folder);
    feedtesting::WriteFolder(changed, ChangedM5());
    // Of the two "Arnimstr. (Berlin)", the first served by the M6 alone;
    // then the other; then both by the M7 alone, sharing no line with
    // either record.
    feedtesting::WriteFolder(repeated, RepeatedM5("M6", {Bueschingstr}));
    feedtesting::WriteFolder(swapped, RepeatedM5("M6", {Arnimstr}));
    feedtesting::WriteFolder(tie, RepeatedM5("M7", {Arnimstr, Bueschingstr}));
    const TempDir target;
    const std::string file = target / "h.dat";

    // The rows of the file built from the M5 feed, with their texts.
    ASSERT_EQ(RunTool({"gtfs", "--kuerzen", M5, file}).status, 0);
    TypeTexts(file);
    const std::vector<std::string> rows = Rows(file);
    ASSERT_EQ(rows.size(), 35u);
    ASSERT_EQ(rows[2], Row("Arnimstr. (Berlin)", {5}, "Text 3"));
    ASSERT_EQ(rows[8], Row("Clara-Jaschke-Str. (Berlin)", {5}, "Text 9"));
    ASSERT_EQ(rows[9], Row("Falkenberg (Berlin)", {5}, ""));
    const auto changedRows = [&](bool kept) {
        std::vector<std::string> after = rows;
        after[2] = Row("Arnimstr. (Berlin)", {5, 6}, "Text 3");
        after.insert(after.begin() + 9, Row("Clara-Jaschke-Straße (Berlin)", {5}, ""));
        after.insert(after.begin() + 19, Row("Neuer Halt (Berlin)", {6}, ""));  // before "Oberseestr. (Berlin)"
        if (!kept) {
            after.erase(after.begin() + 10);  // Falkenberg
            after.erase(after.begin() + 8);   // Clara-Jaschke-Str.
        }
        return after;
    };
    // The file built from the feed of the repeated name: "Büschingstr.
    // (Berlin)" is the first "Arnimstr. (Berlin)", the texts after it one
    // on.
    const std::vector<std::string> repeatedRows = [&] {
        std::vector<std::string> built = rows;
        built.erase(built.begin() + 7);
        built.insert(built.begin() + 2, Row("Arnimstr. (Berlin)", {6}, "Text 3"));
        for (std::size_t k = 3; k <= 7; ++k)
            built[k] = Replaced(built[k], "Text " + std::to_string(k), "Text " + std::to_string(k + 1));
        return built;
    }();
    const auto withRows = [](std::vector<std::string> all, std::size_t at, const std::vector<std::string>& these) {
        std::copy(these.begin(), these.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
        return all;
    };
    std::vector<std::string> ownRows = changedRows(true);
    for (int k = 3; k >= 1; --k)
        ownRows.insert(ownRows.begin() + 10,
                       Row("Eigener Halt " + std::to_string(k), {99}, "Eigen " + std::to_string(k), "Bus"));

    const std::string renamed = ", vielleicht umbenannt in „Clara-Jaschke-Straße (Berlin)“";
    const std::string untaken = " (" + file + ", Datensatz ";
    const std::string notChosen = "): nicht unter den gewählten Stationen";
    const std::vector<std::string> changedNotes = {"„Clara-Jaschke-Straße (Berlin)“: neu", "„Neuer Halt (Berlin)“: neu",
                                                   "„Arnimstr. (Berlin)“: Linien 5, 6 statt 5"};
    const std::string changedSummary =
        " nach " + file + " geschrieben: 35 mit ihrer Werbung oder wie bisher, 2 neu, 2 nicht gefunden und behalten";
    const std::string tooMany = "haltestellen-datei: " + file + ": 502 Datensätze mit den behaltenen, in eine Datei "
                                "passen höchstens 500; 467 davon nicht gefunden und behalten, welche, zeigen "
                                "--nur-zeigen und --alte-entfernen; nichts geschrieben\n";

    struct Case {
        const char* what;
        std::string feed;
        std::vector<std::string> choices;  // as gtfs takes them, besides --kuerzen
        std::vector<std::string> options;  // of --aktualisieren alone
        std::string told;                  // after the feed's notes
        // The file's rows after; none: the file unchanged, or with
        // kept, every row it had.
        std::vector<std::string> rows;
        int status = 0;
        // The file as it was before: built from this feed, the texts
        // typed, and these records of one's own added.
        std::string builtFrom = M5;
        int own = 0;
        bool toldEnds = false;  // told is only the end of it
        bool kept = false;
    };
    const Case cases[] = {
        {"the same feed", M5, {}, {},
         Lines({"35 Datensätze nach " + file + " geschrieben: 35 mit ihrer Werbung oder wie bisher, 0 neu, 0 nicht "
                                               "gefunden und behalten."}),
         rows},
        {"a changed feed", changed, {}, {},
         Lines({"„Clara-Jaschke-Str. (Berlin)“" + untaken + "9, mit Werbung" + notChosen + renamed + "; behalten",
                "„Falkenberg (Berlin)“" + untaken + "10, ohne Werbung" + notChosen + renamed + "; behalten",
                changedNotes[0], changedNotes[1], changedNotes[2], "37 Datensätze" + changedSummary + "."}),
         changedRows(true)},
        {"a changed feed, the old ones removed", changed, {}, {"--alte-entfernen"},
         Lines({"„Clara-Jaschke-Str. (Berlin)“" + untaken + "9, mit Werbung" + notChosen + renamed +
                    "; entfernt, die Werbung war „Text 9“",
                "„Falkenberg (Berlin)“" + untaken + "10, ohne Werbung" + notChosen + renamed + "; entfernt",
                changedNotes[0], changedNotes[1], changedNotes[2],
                "35 Datensätze nach " + file + " geschrieben: 33 mit ihrer Werbung oder wie bisher, 2 neu, 2 nicht "
                                               "gefunden und entfernt."}),
         changedRows(false)},
        {"a changed feed, only shown", changed, {}, {"--nur-zeigen"},
         Lines({"„Clara-Jaschke-Str. (Berlin)“" + untaken + "9, mit Werbung" + notChosen + renamed + "; behalten",
                "„Falkenberg (Berlin)“" + untaken + "10, ohne Werbung" + notChosen + renamed + "; behalten",
                changedNotes[0], changedNotes[1], changedNotes[2],
                "37 Datensätze würden" + changedSummary + "; nichts geschrieben."}),
         {}},
        {"lines swapped between two of one name", swapped, {}, {},
         Lines({"35 Datensätze nach " + file + " geschrieben: 35 mit ihrer Werbung oder wie bisher, 0 neu, 0 nicht "
                                               "gefunden und behalten."}),
         withRows(repeatedRows, 2,
                  {Row("Arnimstr. (Berlin)", {5}, "Text 4"), Row("Arnimstr. (Berlin)", {6}, "Text 3")}),
         0, repeated},
        {"a tie between two of one name", tie, {}, {},
         Lines({"„Arnimstr. (Berlin)“: Linien 7 statt 6", "„Arnimstr. (Berlin)“: Linien 7 statt 5",
                "„Arnimstr. (Berlin)“: mehrmals in " + file + " mit gleich vielen gemeinsamen Linien; die Werbung "
                                                             "ging nach der Reihenfolge der Datei",
                "35 Datensätze nach " + file + " geschrieben: 35 mit ihrer Werbung oder wie bisher, 0 neu, 0 nicht "
                                               "gefunden und behalten."}),
         withRows(repeatedRows, 2,
                  {Row("Arnimstr. (Berlin)", {7}, "Text 3"), Row("Arnimstr. (Berlin)", {7}, "Text 4")}),
         0, repeated},
        {"other choices than the file's", M5, {"--ort-aus-namen", "--ort", "Berlin"}, {},
         Lines({"Hinweis: kein Datensatz von " + file + " gefunden; wohl andere Angaben als beim Schreiben der Datei "
                                                        "(--linie, --ort-aus-namen, --kuerzen …)",
                "68 Datensätze nach " + file + " geschrieben: 35 mit ihrer Werbung oder wie bisher, 33 neu, 35 "
                                               "nicht gefunden und behalten."}),
         {}, 0, M5, 0, true, true},
        {"more than 500 with the kept ones", changed, {}, {}, tooMany, {}, 1, M5, 465},
        {"more than 500, shown", changed, {}, {"--nur-zeigen"},
         "„Eigener Halt 465“" + untaken + "500, mit Werbung" + notChosen + "; behalten\n" +
             Lines(changedNotes) + tooMany,
         {}, 1, M5, 465, true},
        {"more than 500, the old ones removed", changed, {}, {"--alte-entfernen"},
         "„Eigener Halt 465“" + untaken + "500, mit Werbung" + notChosen + "; entfernt, die Werbung war „Eigen 465“\n" +
             Lines(changedNotes) + "35 Datensätze nach " + file +
             " geschrieben: 33 mit ihrer Werbung oder wie bisher, 2 neu, 467 nicht gefunden und entfernt.\n",
         changedRows(false), 0, M5, 465, true},
        {"records of one's own", changed, {}, {},
         Lines({"„Clara-Jaschke-Str. (Berlin)“" + untaken + "9, mit Werbung" + notChosen + renamed + "; behalten",
                "„Falkenberg (Berlin)“" + untaken + "10, ohne Werbung" + notChosen + renamed + "; behalten",
                "„Eigener Halt 1“" + untaken + "36, mit Werbung" + notChosen + "; behalten",
                "„Eigener Halt 2“" + untaken + "37, mit Werbung" + notChosen + "; behalten",
                "„Eigener Halt 3“" + untaken + "38, mit Werbung" + notChosen + "; behalten", changedNotes[0],
                changedNotes[1], changedNotes[2],
                "40 Datensätze nach " + file + " geschrieben: 38 mit ihrer Werbung oder wie bisher, 2 neu, 5 nicht "
                                               "gefunden und behalten."}),
         ownRows, 0, M5, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunTool({"gtfs", "--kuerzen", c.builtFrom, file}).status, 0) << c.what;
        TypeTexts(file);
        AddOwn(file, c.own);
        const std::string before = ReadAll(file);
        std::vector<std::string> args = {"gtfs", "--aktualisieren", "--kuerzen"};
        args.insert(args.end(), c.choices.begin(), c.choices.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.feed, file});
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        const std::string notes = FeedNotes(c.feed, c.choices);
        EXPECT_TRUE(r.err.starts_with(notes)) << c.what << "\n" << r.err;
        if (c.toldEnds)
            EXPECT_TRUE(r.err.ends_with(c.told)) << c.what << "\n" << r.err;
        else
            EXPECT_EQ(r.err.substr(std::min(notes.size(), r.err.size())), c.told) << c.what;
        if (c.kept) {
            const std::vector<std::string> after = Rows(file);
            for (const std::string& row : rows)
                EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << c.what << ": " << row;
        } else if (c.rows.empty()) {
            EXPECT_TRUE(ReadAll(file) == before) << c.what << ": the file changed";
        } else {
            EXPECT_EQ(Rows(file), c.rows) << c.what;
        }
        EXPECT_EQ(FolderContents(target.Path()), std::vector<std::string>{"h.dat"}) << c.what;
    }
}

// What pruefen finds in the file is told first; what "Laden" reads is
// taken: a long length byte cut, the rest after the last record ignored.
TEST(GtfsCommand, AktualisierenTellsWhatPruefenFindsAndReadsTheFileAsLadenReadsIt)
{
    if (!std::filesystem::exists(M5))
        GTEST_SKIP() << "the shared feeds are not at " << M5;
    const TempDir dir;
    const std::string file = dir / "h.dat";
    ASSERT_EQ(RunTool({"gtfs", "--kuerzen", M5, file}).status, 0);
    TypeTexts(file);
    std::string bytes = ReadAll(file);
    stopdata::THaltestelle arnimstr;
    std::memcpy(&arnimstr, bytes.data() + 2 * stopdata::RecordSize, sizeof arnimstr);
    ASSERT_EQ(stopdata::TextOf(arnimstr.Haltestelle), "Arnimstr. (Berlin)");
    arnimstr.Werbung.Length = 120;
    std::memset(arnimstr.Werbung.Chars + 6, 'w', sizeof arnimstr.Werbung.Chars - 6);
    stopdata::THaltestelle own{};
    own.Haltestelle.Length = 40;
    std::memset(own.Haltestelle.Chars, 'x', sizeof own.Haltestelle.Chars);
    std::memcpy(own.Haltestelle.Chars, "Eigener Halt", 12);
    own.Werbung.Length = 5;
    std::memcpy(own.Werbung.Chars, "Eigen", 5);
    own.Fahrzeugtyp = 9;
    bytes.replace(2 * stopdata::RecordSize, stopdata::RecordSize, Bytes(arnimstr));
    WriteAll(file, bytes + Bytes(own) + "abc");

    const Result r = RunTool({"gtfs", "--aktualisieren", "--kuerzen", M5, file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Lines({file + ": Rest am Dateiende: 3 Bytes, kürzer als ein Datensatz (174 Bytes)",
                            file + ": Datensatz 3, Feld Werbung: Längenbyte 120 ist größer als 100",
                            file + ": Datensatz 36, Feld Haltestelle: Längenbyte 40 ist größer als 30",
                            file + ": Datensatz 36, Feld Fahrzeugtyp: 9 ist größer als 4"}) +
                         FeedNotes(M5, {}) +
                         Lines({"„Eigener Haltxxxxxxxxxxxxxxxxxx“ (" + file +
                                    ", Datensatz 36, mit Werbung): nicht unter den gewählten Stationen; behalten",
                                "36 Datensätze nach " + file + " geschrieben: 36 mit ihrer Werbung oder wie bisher, 0 "
                                                               "neu, 1 nicht gefunden und behalten."}));
    const std::vector<std::string> rows = Rows(file);
    ASSERT_EQ(rows.size(), 36u);
    EXPECT_EQ(rows[2], Row("Arnimstr. (Berlin)", {5}, "Text 3" + std::string(94, 'w')));
    EXPECT_EQ(RunTool({"pruefen", file}).out, "36 Datensätze\nDatensatz 10, Feld Fahrzeugtyp: 9 ist größer als 4\n"
                                              "1 Auffälligkeit.\n");
    stopdata::THaltestelle stored;
    std::memcpy(&stored, ReadAll(file).data() + 9 * stopdata::RecordSize, sizeof stored);
    own.Haltestelle.Length = 30;
    EXPECT_EQ(Bytes(stored), Bytes(own)) << "stored again, the bytes after its texts 0";
}

// Refused in this order: a file that "Laden" refuses, before the feed is
// read; too many stations; texts that do not fit.  A wrong call is one
// before anything is read.  The file stays as it was.
TEST(GtfsCommand, AktualisierenRefusesInItsOrderAndLeavesTheFileAsItWas)
{
    if (!std::filesystem::exists(M5))
        GTEST_SKIP() << "the shared feeds are not at " << M5;
    const TempDir dir;
    const std::string file = dir / "h.dat";
    std::string many = "stop_id,stop_name\n", manyTimes = "trip_id,stop_id\n";
    for (int k = 0; k < 501; ++k) {
        many += "s" + std::to_string(k) + ",Halt " + std::to_string(k) + "\n";
        manyTimes += "t1,s" + std::to_string(k) + "\n";
    }
    const TempDir tooMany;
    feedtesting::WriteFolder(tooMany.Path(), With(With(SmallFeed(), "stops.txt", many), "stop_times.txt", manyTimes));
    const std::string usage = "  haltestellen-datei --help | --version\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "gtfs"
        int status;
        std::string err;  // its start, or its end
        std::string fileHolds = FileOfCount(3);
    };
    const Case cases[] = {
        {"more than Laden reads, the feed missing", {"--aktualisieren", dir / "fehlt.zip", file}, 1,
         "haltestellen-datei: " + file + ": mehr als 500 Datensätze, das Fenster lädt sie nicht; nichts geschrieben\n",
         FileOfCount(501)},
        {"too many stations", {"--aktualisieren", tooMany.Path(), file}, 1,
         "501 Stationen gewählt, in eine Datei passen höchstens 500; weniger wählen --linie, --umkreis, --ort (mit "
         "--ort-aus-namen), --agentur oder --datum, die Namen dafür zeigt --uebersicht\n"},
        {"names too long", {"--aktualisieren", M5, file}, 1, "Fehler, nichts geschrieben.\n"},
        {"with --uebersicht", {"--aktualisieren", "--uebersicht", M5}, 2,
         "haltestellen-datei: --aktualisieren schreibt DATEI, --uebersicht nichts; nur eins von beiden\n"},
        {"--nur-zeigen alone", {"--nur-zeigen", "--kuerzen", M5, file}, 2,
         "haltestellen-datei: --nur-zeigen gehört zu --aktualisieren\n"},
        {"--alte-entfernen alone", {"--alte-entfernen", "--kuerzen", M5, file}, 2,
         "haltestellen-datei: --alte-entfernen gehört zu --aktualisieren\n"},
        {"standard output", {"--aktualisieren", "--kuerzen", M5, "-"}, 2,
         "haltestellen-datei: --aktualisieren liest und schreibt eine Datei, nicht die Standardausgabe\n"},
        {"a file that is not there", {"--aktualisieren", "--kuerzen", M5, dir / "neu.dat"}, 2,
         "haltestellen-datei: --aktualisieren: " + dir / "neu.dat" +
             " nicht gefunden; ohne --aktualisieren wird die Datei neu geschrieben\n"},
        {"the feed as the file", {"--aktualisieren", "--kuerzen", file, file}, 2,
         "haltestellen-datei: Quelle „" + file + "“ und Ziel „" + file + "“ sind dieselbe Datei; nichts geschrieben\n"},
    };
    for (const Case& c : cases) {
        WriteAll(file, c.fileHolds);
        std::vector<std::string> args = {"gtfs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err) || r.err.ends_with(c.err)) << c.what << "\n" << r.err;
        EXPECT_EQ(r.status == 2, r.err.ends_with(usage) || r.err.starts_with("haltestellen-datei: Quelle"))
            << c.what << ": a wrong call shows the usage";
        EXPECT_TRUE(ReadAll(file) == c.fileHolds) << c.what;
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"h.dat"}) << c.what;
    }
}

// A zip bomb (a member that inflates to hundreds of megabytes of one line)
// and a member that says it is far smaller than it is: an answer in
// bounded memory.
TEST(GtfsCommand, AZipBombIsAnsweredInBoundedMemory)
{
    if (Sanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    const TempDir dir;
    {
        // Made here, and gone before the tool starts as a copy of this
        // process, whose memory counts as its own until it runs.
        std::string zip = feedtesting::ZipOf(
            With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\n" + std::string(300u << 20, 'x')));
        feedtesting::SetUncompressedSize(zip, 1000);
        WriteAll(dir / "bomb.zip", zip);
        ASSERT_LT(zip.size(), 1u << 20);
    }
    const Result r = RunTool({"gtfs", dir / "bomb.zip", dir / "h.dat"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_LT(r.peakKiB, 100 << 10);
    EXPECT_TRUE(r.err.starts_with("stop_times.txt: 1 Zeile übersprungen, mit einer anderen Zahl von Feldern als die "
                                  "Kopfzeile (die erste: Zeile 2)\n"))
        << r.err;
}

// One trip of a gigabyte of stop times, from a folder and from a zip: read
// within the memory of a large city's feed, as any order and length of
// trips is.
TEST(GtfsCommand, ATripOfAGigabyteIsReadInBoundedMemory)
{
    if (Sanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    const TempDir dir;
    const std::string rows = "t1,08:00:00,08:00:00,A1,1\nt1,08:01:00,08:01:00,B,2\n";
    const feedtesting::LongFile trip{"stop_times.txt",
                                     "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                     "t2,08:00:00,08:00:00,A2,1\nx1,08:00:00,08:00:00,A1,1\nx1,08:01:00,08:01:00,B,2\n",
                                     rows, (std::uint64_t{1} << 30) / rows.size()};
    const Files files = With(SmallFeed(), "stop_times.txt", "");
    ASSERT_EQ(::mkdir((dir / "feed").c_str(), 0755), 0);
    feedtesting::WriteFolder(dir / "feed", files, trip);
    WriteAll(dir / "feed.zip", feedtesting::ZipOf(files, trip));
    for (const std::string& feed : {dir / "feed", dir / "feed.zip"}) {
        const Result r = RunTool({"gtfs", feed, dir / "h.dat"});
        EXPECT_EQ(r.status, 0) << feed << ": " << r.err;
        EXPECT_LT(r.peakKiB, 150 << 10) << feed;
        EXPECT_EQ(Exported(dir / "h.dat"), "Hauptbahnhof;;5;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n"
                                           "Invalidenpark;;5;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n")
            << feed;
    }
}

}  // namespace
