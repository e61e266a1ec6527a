// haltestellen-datei gtfs through its real binary: the records it writes,
// its exit status, what it tells, and what it leaves of the target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feedtesting.h"
#include "testfiles.h"
#include "toolrunner.h"

using namespace testfiles;
using feedtesting::Files;
using feedtesting::SmallFeed;
using feedtesting::With;

namespace {

// A record file's records as export shows them, without the header.
std::string Exported(const std::string& path)
{
    // export writes a header line first, and everything up to and including the first '\n' is
    // dropped.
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
    // The same target is written by both feed forms, and each pass must export the same records.
    for (const std::string& feed : {dir.Path(), dir / "feed.zip"}) {
        const Result r = RunTool({"gtfs", feed, dir / "h.dat"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // Standard error carries the mapping of each route name to a line number, then the count
        // and the target. Nothing goes to standard output when a file is named.
        EXPECT_EQ(r.err, "routes.txt: „M5“ als Linie 5\nroutes.txt: „N5“ als Linie 5\n2 Datensätze nach " +
                             dir / "h.dat" + " geschrieben.\n");
        EXPECT_EQ(Exported(dir / "h.dat"), SmallRecords);
    }
    // Options anywhere before "--", and "-" for standard output.
    const Result out = RunTool({"gtfs", dir.Path(), "--linie", "N5", "-", "--agentur=BVG"});
    EXPECT_EQ(out.status, 0) << out.err;
    // With "-" as the target the raw records go to standard output: two of them, 174 bytes each.
    EXPECT_EQ(out.out.size(), 2 * 174u);
    // A record begins with its name's length byte: "Hauptbahnhof" has 12 characters, hence 0x0C.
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

// Exit 1 for a feed whose content is refused, 2 for one that cannot be
// read and for a wrong call; the target stays as it was either way.
TEST(GtfsCommand, RefusalsAndFailuresLeaveTheTargetAsItWas)
{
    const TempDir dir;
    // There are 501 stops, each on trip t1, which is one more than a record file holds.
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
    // This is the last line of the usage text. Wrong calls are recognised by standard error ending
    // with it.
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
    // Each case gets its own feed folder, and the target is reset to "alt" so that an untouched
    // target can be checked.
    for (const Case& c : cases) {
        const TempDir feed;
        feedtesting::WriteFolder(feed.Path(), c.files);
        WriteAll(dir / "h.dat", "alt");
        std::vector<std::string> args = {"gtfs"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(feed.Path());
        // The overview case gets no target operand, so the call is wrong only because of --linie
        // together with --uebersicht.
        if (std::string(c.what) != "an overview with a choice")
            args.push_back(dir / "h.dat");
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // Only the end of standard error is compared, because the cases before the last line vary
        // in what they report.
        EXPECT_TRUE(r.err.ends_with(c.err)) << c.what << "\n" << r.err;
        EXPECT_EQ(ReadAll(dir / "h.dat"), "alt") << c.what;
        // The folder must hold only h.dat, so no temporary file of an aborted save is left behind.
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
        // Here the first line is checked: it names the reason for the wrong call, before the usage
        // text follows.
        const Result r = RunTool(w.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with(w.first)) << r.err;
    }
}

TEST(GtfsCommand, TellsSkippedRowsAndEncodingsAndStillWrites)
{
    const TempDir dir;
    const Files files =
        With(With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\nt1,A1\nt9,A1\nt9,B\nt1,B\nt2,A2\nx1,A1\nx1,B\n"),
             "agency.txt", "agency_id,agency_name\nBVG,Berliner Verkehrsbetriebe \xC4" "g\n");
    feedtesting::WriteFolder(dir.Path(), files);
    const Result r = RunTool({"gtfs", dir.Path(), dir / "h.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "stop_times.txt: 2 Zeilen übersprungen, deren trip_id in trips.txt fehlt (die erste: Zeile 3)\n"
                     "Hinweis: agency.txt, Zeile 2 ist kein gültiges UTF-8; die Datei wird darum als Windows-1252 "
                     "gelesen\n"
                     "routes.txt: „M5“ als Linie 5\nroutes.txt: „N5“ als Linie 5\n2 Datensätze nach " +
                         dir / "h.dat" + " geschrieben.\n");
    EXPECT_EQ(Exported(dir / "h.dat"), SmallRecords);
}

// A terminal as standard error shows how far stop_times.txt has been read,
// and clears it; records are not written to a terminal.
TEST(GtfsCommand, ATerminalShowsProgressAndTakesNoRecords)
{
    const TempDir dir;
    feedtesting::WriteFolder(dir.Path(), SmallFeed());
    // This is the master side of a pseudo-terminal. grantpt and unlockpt make its slave side,
    // named by ptsname, openable as the tool's standard error.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string side = ::ptsname(terminal);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(out, 0);
    // Standard output goes to a plain file and standard error to the terminal, so only the
    // progress display differs from a normal run.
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
    // Exit 2 means the tool refuses binary records on a terminal before writing anything. Its
    // message goes to the file named as standard error.
    EXPECT_EQ(ExitStatus(status), 2);
    EXPECT_EQ(ReadAll(dir / "err"), "haltestellen-datei: Standardausgabe ist ein Terminal, die Datensätze sind binär; "
                                    "bitte eine Datei oder eine Pipe angeben\n");
    std::string shown;
    char part[4096];
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(terminal, part, sizeof part)) > 0;)
        shown.append(part, static_cast<std::size_t>(n));
    ::close(terminal);
    ::close(out);
    // The progress line ends at 100 % and is then overwritten with blanks, followed by a carriage
    // return.
    EXPECT_NE(shown.find("\rstop_times.txt: 100 %\r" + std::string(22, ' ') + "\r"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 Datensätze nach"), std::string::npos) << shown;
    // A record's length byte followed by its name would show that records reached the terminal.
    EXPECT_EQ(shown.find("\x0CHauptbahnhof"), std::string::npos) << "records on the terminal";
    // Without a terminal, nothing of it.
    const Result r = RunTool({"gtfs", dir.Path(), dir / "h.dat"});
    EXPECT_EQ(r.err.find("stop_times.txt:"), std::string::npos) << r.err;
}

// A zip bomb (a member that inflates to hundreds of megabytes of one line)
// and a member that says it is far smaller than it is: an answer in
// bounded memory.
TEST(GtfsCommand, AZipBombIsAnsweredInBoundedMemory)
{
    // Under AddressSanitizer the peak memory bound below would not hold, so the test is skipped.
    if (Sanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    const TempDir dir;
    {
        // Made here, and gone before the tool starts as a copy of this
        // process, whose memory counts as its own until it runs.
        std::string zip = feedtesting::ZipOf(
            With(SmallFeed(), "stop_times.txt", "trip_id,stop_id\n" + std::string(300u << 20, 'x')));
        // The member's header claims 1000 bytes, while it actually inflates to over 300 MiB.
        feedtesting::SetUncompressedSize(zip, 1000);
        WriteAll(dir / "bomb.zip", zip);
        // The zip is under 1 MiB, so the 300 MiB string above is the only large allocation, and it
        // is freed at the closing brace.
        ASSERT_LT(zip.size(), 1u << 20);
    }
    const Result r = RunTool({"gtfs", dir / "bomb.zip", dir / "h.dat"});
    EXPECT_EQ(r.status, 1) << r.err;
    // 100 << 10 KiB is 100 MiB, a third of the inflated member's size.
    EXPECT_LT(r.peakKiB, 100 << 10);
    // The single huge row has one field against the header's two, so it is skipped, and the run
    // ends with exit 1.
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
    // Each repetition is 26 + 25 = 51 bytes, so (1 << 30) / 51 = 21,053,761 repetitions come just
    // under a GiB of stop times.
    const std::string rows = "t1,08:00:00,08:00:00,A1,1\nt1,08:01:00,08:01:00,B,2\n";
    const feedtesting::LongFile trip{"stop_times.txt",
                                     "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                     "t2,08:00:00,08:00:00,A2,1\nx1,08:00:00,08:00:00,A1,1\nx1,08:01:00,08:01:00,B,2\n",
                                     rows, (std::uint64_t{1} << 30) / rows.size()};
    // The empty stop_times.txt entry is supplied instead by the long file, both in the folder and
    // in the zip.
    const Files files = With(SmallFeed(), "stop_times.txt", "");
    ASSERT_EQ(::mkdir((dir / "feed").c_str(), 0755), 0);
    feedtesting::WriteFolder(dir / "feed", files, trip);
    WriteAll(dir / "feed.zip", feedtesting::ZipOf(files, trip));
    for (const std::string& feed : {dir / "feed", dir / "feed.zip"}) {
        const Result r = RunTool({"gtfs", feed, dir / "h.dat"});
        EXPECT_EQ(r.status, 0) << feed << ": " << r.err;
        // 150 << 10 KiB is 150 MiB, far below the gigabyte the trip occupies.
        EXPECT_LT(r.peakKiB, 150 << 10) << feed;
        // Unlike SmallRecords, Invalidenpark's type is Straßenbahn here.
        EXPECT_EQ(Exported(dir / "h.dat"), "Hauptbahnhof;;5;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n"
                                           "Invalidenpark;;5;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n")
            << feed;
    }
}

}  // namespace
