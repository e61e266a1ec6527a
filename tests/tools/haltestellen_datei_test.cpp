// The command-line companion through its real binary: what it prints, its
// exit status, and what it leaves in the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <csignal>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "faultyfilesystem.h"
#include "testfiles.h"
#include "toolrunner.h"

using namespace testfiles;

namespace {

const std::string Example = ReachableCopy(HALTESTELLEN_EXAMPLE_FILE, "haltestellen.dat");
const std::string Bom = "\xEF\xBB\xBF";
const std::string Header =
    "Haltestelle;Stadtteil;Linie 1;Linie 2;Linie 3;Linie 4;Linie 5;Linie 6;Linie 7;Linie 8;Linie 9;"
    "Linie 10;Werbung;Fahrzeugtyp\r\n";

// A socket bound to path, which stays in the folder after it is closed.
void MakeSocket(const std::string& path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

std::string Row(const std::string& name, const std::string& line1 = "", const std::string& type = "Bus")
{
    return name + ";;" + line1 + ";;;;;;;;;;;" + type + "\r\n";
}

// The confirmation of a written file, on standard error.
std::string Written(int count, const std::string& path)
{
    return std::to_string(count) + (count == 1 ? " Datensatz" : " Datensätze") + " nach " + path + " geschrieben.\n";
}

TEST(HaltestellenDatei, PruefenReportsEveryFinding)
{
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string out;
        int status;
    };
    std::string many = FileOfCount(502) + std::string(100, 'x');
    auto* records = reinterpret_cast<stopdata::THaltestelle*>(many.data());
    records[2].Stadtteil.Length = 31;
    records[6].Fahrzeugtyp = 9;
    records[501].Haltestelle.Length = 200;
    records[501].Werbung.Length = 255;
    const Case cases[] = {
        {"", "0 Datensätze\nKeine Auffälligkeiten.\n", 0},
        {FileOfCount(1), "1 Datensatz\nKeine Auffälligkeiten.\n", 0},
        {ReadAll(Example), "20 Datensätze\nKeine Auffälligkeiten.\n", 0},
        {FileOfCount(500), "500 Datensätze\nKeine Auffälligkeiten.\n", 0},
        {std::string(173, '\0'),
         "0 Datensätze\nRest am Dateiende: 173 Bytes, kürzer als ein Datensatz (174 Bytes)\n1 Auffälligkeit.\n", 1},
        {many,
         "502 Datensätze\n"
         "Rest am Dateiende: 100 Bytes, kürzer als ein Datensatz (174 Bytes)\n"
         "Datensatz 3, Feld Stadtteil: Längenbyte 31 ist größer als 30\n"
         "Datensatz 7, Feld Fahrzeugtyp: 9 ist größer als 4\n"
         "Datensatz 502, Feld Haltestelle: Längenbyte 200 ist größer als 30\n"
         "Datensatz 502, Feld Werbung: Längenbyte 255 ist größer als 100\n"
         "Die Datei enthält mehr als 500 Datensätze\n"
         "6 Auffälligkeiten.\n",
         1},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "f.dat", c.bytes);
        const Result r = RunTool({"pruefen", dir / "f.dat"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status) << c.out;
    }
}

// A record file that a loss of power left torn while it was written in
// place, beside the copy of its old records: pruefen names the copy and
// how to put it back, and changes nothing; import refuses to write over it
// with the same words.
TEST(HaltestellenDatei, PruefenAndImportNameTheCopyBesideATornFile)
{
    TempDir dir;
    const std::string target = dir / "h.dat", copy = dir / ".h.dat.alte-daten";
    const Window w(1);
    WriteAll(dir / "eins.dat", FileOfCount(1));
    ASSERT_EQ(RunTool({"export", dir / "eins.dat", dir / "eins.csv"}).status, 0);
    WriteAll(target, FileOfCount(20));
    LeaveSaveCut(target, FileOf({w.table[0], w.table[1]}),
                 [](Step step, const std::string& name) { return step == Step::Write && name == "h.dat"; });
    const std::string torn = ReadAll(target), kept = ReadAll(copy);
    const std::string words =
        "Datei nur zum Teil geschrieben; eine Kopie ihrer alten Daten liegt daneben: die ersten 3480 Bytes von "
        "„.h.dat.alte-daten“; zurücklegen mit „head -c 3480 .h.dat.alte-daten > h.dat“ im Ordner der Datei, dann "
        "die Kopie löschen";

    Result r = RunTool({"pruefen", target});
    EXPECT_EQ(r.out, "20 Datensätze\n" + words + "\n1 Auffälligkeit.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    r = RunTool({"import", dir / "eins.csv", target});
    EXPECT_EQ(r.err, "haltestellen-datei: " + target + ": " + words + "; nichts geschrieben\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ReadAll(target), torn);
    EXPECT_EQ(ReadAll(copy), kept);
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{".h.dat.alte-daten", "eins.csv", "eins.dat", "h.dat"}));
}

TEST(HaltestellenDatei, FilesThatCannotBeReadGiveTheWindowsMessage)
{
    TempDir dir;
    WriteAll(dir / "501.dat", FileOfCount(501));
    WriteAll(dir / "gesperrt", "");
    ::chmod((dir / "gesperrt").c_str(), 0);
    // Opening a socket fails with an error of its own; it is no file to read.
    MakeSocket(dir / "socket");
    struct Case {
        std::string path;
        std::string message;
        bool unprivileged;
    };
    const Case cases[] = {
        {dir / "fehlt", "Datei nicht gefunden", false},
        {dir / "fehlt/f.dat", "Ungültiger Dateiname", false},
        {dir.Path(), "Dateizugriff verweigert", false},
        {dir / "gesperrt", "Dateizugriff verweigert", true},
        {dir / "socket", "Dateizugriff verweigert", false},
    };
    for (const Case& c : cases) {
        const std::string expected = "haltestellen-datei: " + c.path + ": " + c.message + "\n";
        for (const auto& args : {std::vector<std::string>{"pruefen", c.path}, {"export", c.path},
                                 {"import", c.path, dir / "ziel.dat"}}) {
            const Result r = RunTool(args, c.unprivileged);
            EXPECT_EQ(r.err, expected) << args[0];
            EXPECT_EQ(r.status, 2) << args[0] << " " << c.path;
            EXPECT_FALSE(std::filesystem::exists(dir / "ziel.dat"));
        }
    }
    // Loading refuses more than 500 records; export says so as the window does.
    const Result r = RunTool({"export", dir / "501.dat"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "501.dat" + ": Die Datei enthält mehr als 500 Datensätze.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

TEST(HaltestellenDatei, ExportWritesTheSameCsvToAFileAndToStandardOutput)
{
    TempDir dir;
    const Result toFile = RunTool({"export", Example, dir / "h.csv"});
    EXPECT_EQ(toFile.err, Written(20, dir / "h.csv"));
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.status, 0);
    const Result toStdout = RunTool({"export", Example});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(toStdout.out, ReadAll(dir / "h.csv"));
    const std::string start =
        Bom + Header + "Hauptbahnhof;Altstadt;1;4;12;33;0;0;0;0;0;0;Bäckerei Müller – frische Brötchen ab 6 Uhr;S-Bahn\r\n";
    EXPECT_EQ(toStdout.out.substr(0, start.size()), start);
}

TEST(HaltestellenDatei, ExportTellsNoRecordsFromOneBlankRecord)
{
    TempDir dir;
    const std::string blank = Bytes(stopdata::THaltestelle{});
    const std::string blankRow = ";;0;0;0;0;0;0;0;0;0;0;;Bus\r\n";
    for (const auto& [bytes, csv] : {std::pair<std::string, std::string>{"", Bom + Header},
                                     {std::string(173, 'x'), Bom + Header},
                                     {blank, Bom + Header + blankRow},
                                     {blank + std::string(173, 'x'), Bom + Header + blankRow}}) {
        WriteAll(dir / "f.dat", bytes);
        const Result r = RunTool({"export", dir / "f.dat"});
        EXPECT_EQ(r.out, csv) << bytes.size();
        EXPECT_EQ(r.status, 0);
    }
}

TEST(HaltestellenDatei, ExampleFileSurvivesExportAndImport)
{
    TempDir dir;
    ASSERT_EQ(RunTool({"export", Example, dir / "h.csv"}).status, 0);
    const Result r = RunTool({"import", dir / "h.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, Written(20, dir / "h.dat"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    // Its unused bytes are zeros, so the file comes back byte for byte.
    EXPECT_EQ(ReadAll(dir / "h.dat"), ReadAll(Example));
    EXPECT_EQ(RunTool({"export", dir / "h.dat"}).out, ReadAll(dir / "h.csv"));
}

TEST(HaltestellenDatei, EveryByteSurvivesExportAndImport)
{
    TempDir dir;
    const std::vector<stopdata::THaltestelle> records = EveryByteRecords();
    WriteAll(dir / "alle.dat", FileOf(records));
    ASSERT_EQ(RunTool({"export", dir / "alle.dat", dir / "alle.csv"}).status, 0);
    ASSERT_EQ(RunTool({"import", dir / "alle.csv", dir / "zurueck.dat"}).status, 0);
    const std::string back = ReadAll(dir / "zurueck.dat");
    ASSERT_EQ(back.size(), records.size() * stopdata::RecordSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
        stopdata::THaltestelle r{};
        std::memcpy(&r, back.data() + i * sizeof r, sizeof r);
        EXPECT_EQ(Meaning(r), Meaning(records[i])) << i;
    }
    EXPECT_EQ(RunTool({"export", dir / "zurueck.dat"}).out, ReadAll(dir / "alle.csv"));
}

TEST(HaltestellenDatei, ImportComposesDecomposedLetters)
{
    TempDir dir;
    std::string decomposed;
    for (int i = 0; i < 30; ++i)
        decomposed += "a\xCC\x88";  // "a" and a combining diaeresis: 60 characters, 30 once composed
    WriteAll(dir / "n.csv", Header + Row(decomposed));
    const Result r = RunTool({"import", dir / "n.csv", dir / "n.dat"});
    EXPECT_EQ(r.err, Written(1, dir / "n.dat"));
    ASSERT_EQ(r.status, 0);
    const std::string file = ReadAll(dir / "n.dat");
    EXPECT_EQ(file.substr(0, 31), "\x1E" + std::string(30, '\xE4'));
}

TEST(HaltestellenDatei, HeaderAloneWritesAnEmptyFile)
{
    TempDir dir;
    WriteAll(dir / "leer.csv", Bom + Header);
    WriteAll(dir / "h.dat", ReadAll(Example));
    const Result r = RunTool({"import", dir / "leer.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, Written(0, dir / "h.dat"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadAll(dir / "h.dat"), "");
    EXPECT_EQ(RunTool({"export", dir / "h.dat"}).out, Bom + Header);
}

// The note after the problems when texts were refused as too long.
std::string KuerzenNote(int texts)
{
    return "Hinweis: " + std::to_string(texts) + (texts == 1 ? " Text ist länger als sein Feld" : " Texte sind länger als ihr Feld") +
           "; mit --kuerzen werden sie gekürzt statt abgelehnt, wie „Ändern“ im Fenster kürzt\n";
}

TEST(HaltestellenDatei, ImportThatFailsLeavesTheTargetUntouched)
{
    TempDir dir;
    const std::string old = ReadAll(Example);
    WriteAll(dir / "h.dat", old);
    std::string manyProblems = Header;
    for (int i = 0; i < 23; ++i)
        manyProblems += Row("x", "-" + std::to_string(i));
    struct Case {
        std::string csv;
        std::string err;
    };
    const Case cases[] = {
        {Header + Row("gut") + ";;;;;;;;;;;;" + std::string(101, 'w') + ";Bus\r\n" + Row("gut", "256"),
         "Zeile 3, Spalte M (Werbung): „" + std::string(60, 'w') + "…“ hat 101 Zeichen, erlaubt sind 100\n"
         "Zeile 4, Spalte C (Linie 1): „256“ ist keine Zahl von 0 bis 255\n" +
             KuerzenNote(1) + "2 Fehler, nichts geschrieben.\n"},
        {manyProblems, [] {
             std::string err;
             for (int row = 2; row < 25; ++row)
                 err += "Zeile " + std::to_string(row) + ", Spalte C (Linie 1): „-" + std::to_string(row - 2) +
                        "“ ist keine Zahl von 0 bis 255\n";
             return err + "23 Fehler, nichts geschrieben.\n";
         }()},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "q.csv", c.csv);
        const Result r = RunTool({"import", dir / "q.csv", dir / "h.dat"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ReadAll(dir / "h.dat"), old);
        EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"h.dat", "q.csv"}));
    }
}

// A table of 35 stops whose names are longer than the 30 characters of
// their field, as a transport association publishes them.
struct LongNames {
    std::string csv = Header;
    std::vector<std::string> refused;  // the line naming each
    std::vector<std::string> cut;      // the line naming each cut
    std::vector<std::string> shortened;  // each name as stored
};

LongNames ThirtyFiveLongNames()
{
    LongNames t;
    for (int i = 10; i < 45; ++i) {
        const std::string number = "Nr. " + std::to_string(i);
        const std::string name = number + " Straße am Großen Müggelsee Süd";  // 37 characters
        const std::string cell = "Zeile " + std::to_string(i - 8) + ", Spalte A (Haltestelle): „" + name + "“";
        t.csv += Row(name, "7");
        t.refused.push_back(cell + " hat 37 Zeichen, erlaubt sind 30");
        t.shortened.push_back(number + " Straße am Großen Müggel");
        t.cut.push_back(cell + " gekürzt auf „" + t.shortened.back() + "“");
    }
    return t;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST(HaltestellenDatei, ImportListsEveryProblemWithItsTextAndKuerzenCutsTheTexts)
{
    TempDir dir;
    const LongNames t = ThirtyFiveLongNames();
    WriteAll(dir / "lang.csv", t.csv);
    Result r = RunTool({"import", dir / "lang.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, Lines(t.refused) + KuerzenNote(35) + "35 Fehler, nichts geschrieben.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "h.dat"));

    r = RunTool({"import", "--kuerzen", dir / "lang.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, Lines(t.cut) + Written(35, dir / "h.dat"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    // As "Ändern" stores them: the first 30 characters.
    std::string rows;
    for (const std::string& name : t.shortened)
        rows += name + ";;7;0;0;0;0;0;0;0;0;0;;Bus\r\n";
    EXPECT_EQ(RunTool({"export", dir / "h.dat"}).out, Bom + Header + rows);
}

// Every problem of a cell is named with the cell's text; with --kuerzen
// only those that still refuse the table.
TEST(HaltestellenDatei, KuerzenRefusesEveryOtherProblem)
{
    TempDir dir;
    const std::string werbung = std::string(59, 'w') + "äöü" + std::string(40, 'x');  // 102 characters
    const std::string csv = Header + Row("Gdańsk Główny") + ";;;;;;;;;;;;" + werbung + ";Bus\r\n" +
                            Row(std::string(31, 'n'), "300") + Row("Zoo", "", "Tram");
    const std::string gdansk =
        "Zeile 2, Spalte A (Haltestelle): „Gdańsk Główny“: Zeichen 4 „ń“ (U+0144) und Zeichen 9 „ł“ (U+0142) gibt es "
        "in Windows-1252 nicht\n";
    const std::string line = "Zeile 4, Spalte C (Linie 1): „300“ ist keine Zahl von 0 bis 255\n";
    const std::string type =
        "Zeile 5, Spalte N (Fahrzeugtyp): „Tram“ ist kein Fahrzeugtyp; erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, "
        "sonstiges oder eine Zahl von 0 bis 255\n";
    const std::string longWerbung = "Zeile 3, Spalte M (Werbung): „" + std::string(59, 'w') +
                                    "ä…“ hat 102 Zeichen, erlaubt sind 100\n";
    const std::string longName =
        "Zeile 4, Spalte A (Haltestelle): „" + std::string(31, 'n') + "“ hat 31 Zeichen, erlaubt sind 30\n";
    WriteAll(dir / "q.csv", csv);
    Result r = RunTool({"import", dir / "q.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, gdansk + longWerbung + longName + line + type + KuerzenNote(2) + "5 Fehler, nichts geschrieben.\n");
    EXPECT_EQ(r.status, 1);
    r = RunTool({"import", "--kuerzen", dir / "q.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, gdansk + line + type + "3 Fehler, nichts geschrieben.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "h.dat"));
}

TEST(HaltestellenDatei, ImportReadsStandardInputAndOtherPipes)
{
    TempDir dir;
    WriteAll(dir / "a.dat", ReadAll(Example));
    const std::string changed = Replaced(RunTool({"export", Example}).out, "Altstadt", "Mitte");
    ASSERT_NE(changed, RunTool({"export", Example}).out);
    const std::string edit = "$HD export a.dat | sed s/Altstadt/Mitte/";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    for (const std::string& script : {edit + " | $HD import - b.dat", edit + " | $HD import /dev/stdin b.dat",
                                      "$HD import <(" + edit + ") b.dat", "(" + edit + " >fifo &)\n$HD import fifo b.dat"}) {
        const Result r = RunScript(dir, "set -o pipefail\n" + script + "\n");
        EXPECT_EQ(r.err, Written(20, "b.dat")) << script;
        EXPECT_EQ(r.out, "") << script;
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_TRUE(RunTool({"export", dir / "b.dat"}).out == changed) << script;
        std::filesystem::remove(dir / "b.dat");
    }

    // A pipe is read up to the cap and one byte more: 64 MB are read (and
    // are no table), one byte more is refused for its size.
    Result r = RunScript(dir, "head -c $((64 << 20)) /dev/zero | $HD import - b.dat\n");
    EXPECT_EQ(r.err, "Zeile 1: keine CSV-Tabelle, sondern Binärdaten (etwa eine Haltestellen-Datei)\n"
                     "1 Fehler, nichts geschrieben.\n");
    EXPECT_EQ(r.status, 1);
    r = RunScript(dir, "head -c $(((64 << 20) + 1)) /dev/zero | $HD import - b.dat\n");
    EXPECT_EQ(r.err, "haltestellen-datei: Standardeingabe: größer als 64 MB, keine Tabelle von höchstens 500 "
                     "Haltestellen; nichts geschrieben\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"a.dat", "fifo"}));
}

// A terminal as standard input would wait for a table to be typed, and as
// standard output for records would be garbled by their bytes: both are
// refused before the table is read.
TEST(HaltestellenDatei, ImportRefusesATerminalForTheTableOrTheRecords)
{
    TempDir dir;
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    const std::string input = "haltestellen-datei: Standardeingabe ist ein Terminal; bitte eine Datei oder eine Pipe "
                              "angeben\n";
    const std::string output = "haltestellen-datei: Standardausgabe ist ein Terminal, die Datensätze sind binär; bitte "
                               "eine Datei oder eine Pipe angeben\n";
    struct Case {
        std::string source;
        std::string target;
        std::string err;
    };
    for (const Case& c : {Case{"-", dir / "h.dat", input}, Case{"/dev/stdin", dir / "h.dat", input},
                          Case{dir / "q.csv", "-", output}, Case{dir / "q.csv", "/dev/stdout", output}}) {
        const pid_t pid = StartTool({"import", c.source, c.target}, side, dir / "err", {.input = side});
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(ReadAll(dir / "err"), c.err) << c.source << " " << c.target;
        EXPECT_EQ(ExitStatus(status), 2);
    }
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_EQ(::read(terminal, &byte, 1), -1) << "the terminal got bytes";
    ::close(side);
    ::close(terminal);
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"err", "q.csv"}));
}

// The null device takes an export and keeps nothing, known by its device
// number (1, 3) whatever its name; other devices stay refused.
TEST(HaltestellenDatei, ExportToTheNullDeviceSucceeds)
{
    Result r = RunTool({"export", Example, "/dev/null"});
    EXPECT_EQ(r.err, Written(20, "/dev/null"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    r = RunTool({"export", Example}, false, "/dev/null");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    if (!IsRoot())
        GTEST_SKIP() << "making device files needs root";
    TempDir dir;
    if (::mknod((dir / "nichts").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 && errno == EPERM)
        GTEST_SKIP() << "this machine lets no one make device files (no CAP_MKNOD)";
    if (const int fd = ::open((dir / "nichts").c_str(), O_WRONLY); fd >= 0)
        ::close(fd);
    else
        GTEST_SKIP() << "device files cannot be opened under " << dir.Path() << " (mounted nodev)";
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);  // as /dev/full
    r = RunTool({"export", Example, dir / "nichts"});
    EXPECT_EQ(r.err, Written(20, dir / "nichts"));
    EXPECT_EQ(r.status, 0);
    r = RunTool({"export", Example, dir / "null"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "null" +
                         ": Dateizugriff verweigert: das Gerät /dev/full (1, 7), keine Datei; es wird nicht geöffnet\n");
    EXPECT_EQ(r.status, 2);
}

// CRLF, LF, and CR alone as older spreadsheets for the Mac write it.
TEST(HaltestellenDatei, ImportReadsEveryLineEnd)
{
    TempDir dir;
    const std::string crlf = RunTool({"export", Example}).out;
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        WriteAll(dir / "h.csv", Replaced(crlf, "\r\n", lineEnd));
        const Result r = RunTool({"import", dir / "h.csv", dir / "h.dat"});
        EXPECT_EQ(r.err, Written(20, dir / "h.dat"));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(ReadAll(dir / "h.dat") == ReadAll(Example)) << lineEnd.size();
    }
}

// ASCII text as UTF-16, little endian, with its mark.
std::string AsciiAsUtf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

TEST(HaltestellenDatei, ImportSaysHowItReadTheTableAndWhyNot)
{
    TempDir dir;
    struct Case {
        std::string csv;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {AsciiAsUtf16(Header + Row("a")) + "x",
         "Zeile 3: die Datei endet mitten in einem Zeichen (UTF-16 mit ungerader Zahl von Bytes)\n"
         "1 Fehler, nichts geschrieben.\n",
         1},
        {AsciiAsUtf16(Header + "a") + "b",
         "Zeile 2: 1 statt 14 Spalten\n"
         "Zeile 2: die Datei endet mitten in einem Zeichen (UTF-16 mit ungerader Zahl von Bytes)\n"
         "2 Fehler, nichts geschrieben.\n",
         1},
        {Header + Row("Zoo") + Row("\"a\r\nb\"") + Row("M\xFChle") + Row("Br\xFC" "cke"),
         "Hinweis: Zeile 4 ist kein gültiges UTF-8; die Tabelle wird darum als Windows-1252 gelesen\n" +
             Written(4, dir / "h.dat"),
         0},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "q.csv", c.csv);
        const Result r = RunTool({"import", dir / "q.csv", dir / "h.dat"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// A text that a spreadsheet would run as a formula is exported with an
// apostrophe before it, which import removes again.
TEST(HaltestellenDatei, TextsThatLookLikeFormulasComeBackAsTheyWere)
{
    TempDir dir;
    struct Case {
        std::string text;
        std::string cell;
    };
    const Case cases[] = {
        {"=1+1", "'=1+1"}, {"+49 30 12345", "'+49 30 12345"}, {"-Mitte-", "'-Mitte-"}, {"@home", "'@home"},
        {"'=schon", "''=schon"}, {"''-", "'''-"}, {"'Apostroph", "'Apostroph"}, {"a=b", "a=b"}, {"'", "'"},
    };
    std::vector<stopdata::THaltestelle> records;
    std::string rows;
    for (const Case& c : cases) {
        stopdata::TDatensaetze one{};
        stopdata::StoreFields(one, 0, c.text, c.text, c.text, {}, 0);
        records.push_back(one[0]);
        rows += c.cell + ";" + c.cell + ";0;0;0;0;0;0;0;0;0;0;" + c.cell + ";Bus\r\n";
    }
    WriteAll(dir / "f.dat", FileOf(records));
    const Result r = RunTool({"export", dir / "f.dat", dir / "f.csv"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ReadAll(dir / "f.csv"), Bom + Header + rows);
    ASSERT_EQ(RunTool({"import", dir / "f.csv", dir / "zurueck.dat"}).status, 0);
    EXPECT_TRUE(ReadAll(dir / "zurueck.dat") == FileOf(records));
}

TEST(HaltestellenDatei, TargetsThatCannotBeWrittenGiveTheWindowsMessage)
{
    TempDir dir;
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    const std::string old = ReadAll(Example);
    std::filesystem::create_directory(dir / "fest");
    WriteAll(dir / "fest/h.dat", old);
    ::chmod((dir / "fest/h.dat").c_str(), 0444);
    ::chmod((dir / "fest").c_str(), 0555);

    Result r = RunTool({"import", dir / "q.csv", dir / "fest/h.dat"}, true);
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "fest/h.dat" + ": Dateizugriff verweigert\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ReadAll(dir / "fest/h.dat"), old);

    r = RunTool({"import", dir / "q.csv", dir / "fehlt/h.dat"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "fehlt/h.dat" + ": Ungültiger Dateiname\n");
    EXPECT_EQ(r.status, 2);

    r = RunTool({"export", Example, dir / "fest/h.csv"}, true);
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "fest/h.csv" + ": Dateizugriff verweigert\n");
    EXPECT_EQ(r.status, 2);

    // Far larger than 500 rows can be: refused before it is read.
    ::truncate((dir / "q.csv").c_str(), (64 << 20) + 1);
    r = RunTool({"import", dir / "q.csv", dir / "fest/h.dat"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "q.csv" +
                         ": größer als 64 MB, keine Tabelle von höchstens 500 Haltestellen; nichts geschrieben\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadAll(dir / "fest/h.dat"), old);

    // A device that is no terminal takes no table, as it gives none.
    r = RunTool({"export", Example, "/dev/full"});
    EXPECT_EQ(r.err, "haltestellen-datei: /dev/full: Dateizugriff verweigert: das Gerät /dev/full (1, 7), keine "
                     "Datei; es wird nicht geöffnet\n");
    EXPECT_EQ(r.status, 2);

    r = RunTool({"export", Example}, false, "/dev/full");
    EXPECT_EQ(r.err, "haltestellen-datei: Standardausgabe: Dateizugriff verweigert\n");
    EXPECT_EQ(r.status, 2);

    // Standard output to a file, beyond the size limit.
    r = RunTool({"export", Example}, Runner{false, 1000}, dir / "aus.csv");
    EXPECT_EQ(r.err, "haltestellen-datei: Standardausgabe: Zu wenig Speicherplatz\n");
    EXPECT_EQ(r.status, 2);
    ::chmod((dir / "fest").c_str(), 0755);
}

// A target that must be written in place (it has a second name) is read
// into memory first: one larger than 64 MB is refused, saying so, also for
// root, and stays as it was.
TEST(HaltestellenDatei, ATargetTooLargeToWriteInPlaceIsRefusedWithTheLimit)
{
    TempDir dir;
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    WriteAll(dir / "h.dat", "");
    ::truncate((dir / "h.dat").c_str(), (64 << 20) + 1);
    std::filesystem::create_hard_link(dir / "h.dat", dir / "zweit.dat");
    const Result r = RunTool({"import", dir / "q.csv", dir / "h.dat"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "h.dat" +
                         ": Dateizugriff verweigert: größer als 64 MB und damit zu groß, um an Ort und Stelle "
                         "überschrieben zu werden\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::filesystem::file_size(dir / "h.dat"), (64u << 20) + 1);
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"h.dat", "q.csv", "zweit.dat"}));
}

// 500 records whose table is larger than a pipe holds (64 KiB).
std::string LongRecords()
{
    std::vector<stopdata::THaltestelle> records;
    for (int i = 0; i < 500; ++i)
        records.push_back(MakeRecord("Haltestelle mit Namen Nr. " + std::to_string(i), i % 5));
    return FileOf(records);
}

// Under a file size limit below the new file, as "ulimit -f" sets it,
// import and export fail before the target changes: both when the target
// is replaced by a new file and when a folder that refuses new files
// (mode 0555, as "nobody" sees it) lets it be written only in place.
// Without the limit, writing in place gives exactly the new file, also
// over a longer one.
TEST(HaltestellenDatei, ImportAndExportBeyondTheFileSizeLimitLeaveTheTargetWhole)
{
    TempDir dir;
    WriteAll(dir / "gross.dat", LongRecords());
    ASSERT_EQ(RunTool({"export", dir / "gross.dat", dir / "gross.csv"}).status, 0);
    const std::string bigCsv = ReadAll(dir / "gross.csv");
    const std::string oldRecords = ReadAll(Example);
    const std::string oldCsv = RunTool({"export", Example}).out;
    for (const std::string folder : {"frei", "ordner"}) {
        std::filesystem::create_directory(dir / folder);
        WriteAll(dir / folder + "/ziel.dat", oldRecords);
        WriteAll(dir / folder + "/ziel.csv", oldCsv);
        ::chmod((dir / folder + "/ziel.dat").c_str(), 0666);
        ::chmod((dir / folder + "/ziel.csv").c_str(), 0666);
    }
    ::chmod((dir / "frei").c_str(), 0777);
    ::chmod((dir / "ordner").c_str(), 0555);

    const Runner limited{true, 20 * 1024};  // ulimit -f 20
    for (const std::string folder : {"frei", "ordner"}) {
        const std::string dat = dir / folder + "/ziel.dat";
        const std::string csv = dir / folder + "/ziel.csv";
        for (const auto& [args, target] :
             {std::pair<std::vector<std::string>, std::string>{{"import", dir / "gross.csv", dat}, dat},
              {{"export", dir / "gross.dat", csv}, csv}}) {
            const Result r = RunTool(args, limited);
            EXPECT_EQ(r.err, "haltestellen-datei: " + target + ": Zu wenig Speicherplatz\n");
            EXPECT_EQ(r.status, 2) << target;
        }
        EXPECT_TRUE(ReadAll(dat) == oldRecords) << dat;
        EXPECT_TRUE(ReadAll(csv) == oldCsv) << csv;
        EXPECT_EQ(FolderContents(dir / folder), (std::vector<std::string>{"ziel.csv", "ziel.dat"}));
    }

    const std::string dat = dir / "ordner/ziel.dat";
    const std::string csv = dir / "ordner/ziel.csv";
    EXPECT_EQ(RunTool({"import", dir / "gross.csv", dat}, true).status, 0);
    EXPECT_TRUE(ReadAll(dat) == ReadAll(dir / "gross.dat"));
    EXPECT_EQ(RunTool({"export", dir / "gross.dat", csv}, true).status, 0);
    EXPECT_TRUE(ReadAll(csv) == bigCsv);
    EXPECT_EQ(RunTool({"export", Example, csv}, true).status, 0);
    EXPECT_TRUE(ReadAll(csv) == oldCsv) << "cut to the shorter table";
    EXPECT_EQ(FolderContents(dir / "ordner"), (std::vector<std::string>{"ziel.csv", "ziel.dat"}));
    ::chmod((dir / "ordner").c_str(), 0755);
}

// Reads what the program writes to fd, beginning only after a while, as a
// slow reader does, until the program has ended and closed it.
std::string ReadSlowly(int fd, pid_t pid, int& status)
{
    ::usleep(200 * 1000);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string bytes;
    bool ended = false;
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // No data now; the end (0, or EIO from a terminal) counts once the
        // program has ended, as a named pipe reads 0 before it is opened.
        if (ended && (n == 0 || errno == EIO))
            break;
        if (n < 0 && errno != EAGAIN && errno != EIO)
            break;
        if (!ended)
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        ::usleep(1000);
    }
    if (!ended)
        ::waitpid(pid, &status, 0);
    return bytes;
}

// A pseudo-terminal that passes bytes unchanged: terminal is the side the
// test reads at, path the name of the other side.
void OpenRawTerminal(int& terminal, std::string& path)
{
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    path = ::ptsname(terminal);
    const int side = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ASSERT_EQ(::tcgetattr(side, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(side, TCSANOW, &raw), 0);
    ::close(side);
}

TEST(HaltestellenDatei, ExportGivesPipesAndTerminalsEveryByteAndRefusesSockets)
{
    TempDir dir;
    WriteAll(dir / "gross.dat", LongRecords());
    const std::string csv = RunTool({"export", dir / "gross.dat"}).out;
    ASSERT_GT(csv.size(), 65536u);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);

    // A terminal that passes bytes unchanged, read at its other side.
    int terminal = -1;
    std::string terminalPath;
    ASSERT_NO_FATAL_FAILURE(OpenRawTerminal(terminal, terminalPath));

    struct Case {
        std::string target;  // empty: standard output
        int readFrom;        // -1: standard output's pipe
    };
    const int fifo = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    for (const Case& c : {Case{"", -1}, Case{"/dev/stdout", -1}, Case{dir / "fifo", fifo}, Case{terminalPath, terminal}}) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> args{"export", dir / "gross.dat"};
        if (!c.target.empty())
            args.push_back(c.target);
        const pid_t pid = StartTool(args, out[1], dir / "err", {});
        ::close(out[1]);
        int status = -1;
        const std::string got = ReadSlowly(c.readFrom < 0 ? out[0] : c.readFrom, pid, status);
        ::close(out[0]);
        // Standard output, also by a name, gets nothing but the table: a
        // written file is confirmed on standard error.
        EXPECT_EQ(ReadAll(dir / "err"), c.readFrom < 0 ? "" : Written(500, c.target)) << c.target;
        EXPECT_EQ(ExitStatus(status), 0) << c.target;
        EXPECT_EQ(got.size(), csv.size()) << c.target;
        EXPECT_TRUE(got == csv) << c.target;
    }
    ::close(fifo);
    ::close(terminal);

    // A socket as the target, or as standard output.
    MakeSocket(dir / "socket");
    Result r = RunTool({"export", Example, dir / "socket"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "socket" + ": Dateizugriff verweigert\n");
    EXPECT_EQ(r.status, 2);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t pid = StartTool({"export", Example}, pair[1], dir / "err", {});
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(ReadAll(dir / "err"), "haltestellen-datei: Standardausgabe: Dateizugriff verweigert\n");
    EXPECT_EQ(ExitStatus(status), 2);
    ::close(pair[0]);
    ::close(pair[1]);
}

// A script's case: what it leaves in the folder besides the files it
// started with, and what it prints.
struct ScriptCase {
    std::string script;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> folder;  // every name in it afterwards
};

void ExpectScripts(const TempDir& dir, const std::vector<ScriptCase>& cases,
                   const std::function<void()>& fresh)
{
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        fresh();
        const Result r = RunScript(dir, c.script + "\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes: " << r.out.substr(0, 200);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(FolderContents(dir.Path()), c.folder);
    }
}

// Options stand anywhere after the command word up to "--"; "-" is
// standard input where import reads and standard output where a command
// writes; the words' bytes reach their files.
TEST(HaltestellenDatei, ArgumentsAreTakenAsUnixToolsTakeThem)
{
    TempDir dir;
    const std::string csv = RunTool({"export", Example}).out;
    const std::string longName = std::string(31, 'n');
    const std::string cut = "Zeile 2, Spalte A (Haltestelle): „" + longName + "“ gekürzt auf „" + longName.substr(1) + "“\n";
    const auto fresh = [&] {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteAll(dir / "a.dat", ReadAll(Example));
        WriteAll(dir / "lang.csv", Header + Row(longName));
        WriteAll(dir / "-x.csv", csv);
    };
    const std::string records = ReadAll(Example);
    using V = std::vector<std::string>;
    const V start{"-x.csv", "a.dat", "lang.csv"};
    const auto with = [&](const std::string& name) {
        V names = start;
        names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string usage = RunTool({"--help"}).out.substr(0, RunTool({"--help"}).out.find("\n\n") + 1);
    ExpectScripts(dir,
                  {
                      {"$HD import lang.csv b.dat --kuerzen", 0, "", cut + Written(1, "b.dat"), with("b.dat")},
                      {"$HD import lang.csv --kuerzen", 2, "",
                       "haltestellen-datei: falsche Zahl von Angaben für „import“\n" + usage, start},
                      {"$HD import --foo a.dat", 2, "", "haltestellen-datei: unbekannte Option „--foo“\n" + usage,
                       start},
                      {"$HD export a.dat -", 0, csv, "", start},
                      {"$HD export -- a.dat", 0, csv, "", start},
                      {"$HD export -- a.dat -", 0, csv, "", start},
                      {"$HD import -- -x.csv b.dat", 0, "", Written(20, "b.dat"), with("b.dat")},
                      {"$HD import -x.csv b.dat", 2, "", "haltestellen-datei: unbekannte Option „-x“\n" + usage,
                       start},
                      {"$HD import -- -x.csv -", 0, records, "", start},
                      {"$HD import - - < -x.csv", 0, records, "", start},
                      {"$HD export a.dat $'\\xE4.csv'", 0, "", Written(20, "\xEF\xBF\xBD.csv"), with("\xE4.csv")},
                  },
                  fresh);
    EXPECT_EQ(ReadAll(dir / "\xE4.csv"), csv);
}

// Standard output carries only data; once the file is written, nothing
// that follows changes the exit status.  A closed standard stream is the
// null device, opened the other way: what the tool opens cannot take its
// place, and using it says so.
TEST(HaltestellenDatei, TheExitStatusTellsWhetherTheFileWasWritten)
{
    TempDir dir;
    const std::string csv = RunTool({"export", Example}).out;
    const std::string one = Header + Row("Zoo", "7");
    const auto fresh = [&] {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteAll(dir / "a.dat", ReadAll(Example));
        WriteAll(dir / "old.dat", ReadAll(Example));
        WriteAll(dir / "one.csv", one);
    };
    fresh();
    ASSERT_EQ(RunTool({"import", dir / "one.csv", dir / "one.dat"}).status, 0);
    const std::string records = ReadAll(dir / "one.dat");
    const std::vector<std::string> start{"a.dat", "old.dat", "one.csv"};
    const std::string notOpen = ": Datei nicht geöffnet\n";
    // Each shows what old.dat holds afterwards.
    const std::string show = "; s=$?; cat old.dat; exit $s";
    ExpectScripts(dir,
                  {
                      {"$HD import one.csv old.dat >/dev/full" + show, 0, records, Written(1, "old.dat"), start},
                      {"$HD import one.csv old.dat >&-" + show, 0, records, Written(1, "old.dat"), start},
                      {"$HD import one.csv old.dat 2>/dev/full" + show, 0, records, "", start},
                      {"$HD import one.csv old.dat 2>&-" + show, 0, records, "", start},
                      {"$HD export a.dat old.dat >/dev/full 2>&-" + show, 0, csv, "", start},
                      {"$HD import one.csv /dev/stdout > old.dat" + show, 0, records, "", start},
                      {"$HD export a.dat >&-", 2, "", "haltestellen-datei: Standardausgabe" + notOpen, start},
                      {"$HD import one.csv - >&-", 2, "", "haltestellen-datei: Standardausgabe" + notOpen, start},
                      {"$HD pruefen a.dat >&-", 2, "", "haltestellen-datei: Standardausgabe" + notOpen, start},
                      {"$HD import - old.dat <&-" + show, 2, ReadAll(Example),
                       "haltestellen-datei: Standardeingabe" + notOpen, start},
                      {"$HD import - old.dat < /dev/null" + show, 1, ReadAll(Example),
                       "Zeile 1: Kopfzeile fehlt\n1 Fehler, nichts geschrieben.\n", start},
                  },
                  fresh);
}

// With SIGPIPE ignored, as some shells and services start programs, a
// reader that is gone is said in words.
TEST(HaltestellenDatei, AClosedPipeIsSaidInWords)
{
    TempDir dir;
    WriteAll(dir / "gross.dat", LongRecords());  // more than a pipe holds, as CSV and as records
    ASSERT_EQ(RunTool({"export", dir / "gross.dat", dir / "gross.csv"}).status, 0);
    for (const std::string command : {"export gross.dat", "export gross.dat -", "import gross.csv -"}) {
        const Result r = RunScript(dir, "trap '' PIPE\n$HD " + command + " | true\nexit ${PIPESTATUS[0]}\n");
        EXPECT_EQ(r.err, "haltestellen-datei: Standardausgabe: Pipe vom Leser geschlossen\n") << command;
        EXPECT_EQ(r.status, 2) << command;
    }
}

// A target that is the source's own file, by its name, a link or a
// standard stream, is refused before anything is read or written.
TEST(HaltestellenDatei, TheSameFileAsSourceAndTargetIsRefused)
{
    TempDir dir;
    const std::string csv = RunTool({"export", Example}).out;
    const auto fresh = [&] {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteAll(dir / "x.dat", ReadAll(Example));
        WriteAll(dir / "t.csv", csv);
        std::filesystem::create_symlink("x.dat", dir / "link.dat");
        std::filesystem::create_hard_link(dir / "t.csv", dir / "zweit.csv");
    };
    const std::vector<std::string> names{"link.dat", "t.csv", "x.dat", "zweit.csv"};
    const auto same = [](const std::string& source, const std::string& target) {
        return "haltestellen-datei: Quelle „" + source + "“ und Ziel „" + target +
               "“ sind dieselbe Datei; nichts geschrieben\n";
    };
    // Each shows that both files are as they were.
    const TempDir original;
    WriteAll(original / "t.csv", csv);
    const std::string unchanged = "; s=$?; cmp -s x.dat '" + Example + "' && cmp -s t.csv '" + original / "t.csv" +
                                  "' && echo unverändert; exit $s";
    const std::string kept = "unverändert\n";
    ExpectScripts(dir,
                  {
                      {"$HD export x.dat x.dat" + unchanged, 2, kept, same("x.dat", "x.dat"), names},
                      {"$HD export x.dat link.dat" + unchanged, 2, kept, same("x.dat", "link.dat"), names},
                      {"$HD export link.dat ./x.dat" + unchanged, 2, kept, same("link.dat", "./x.dat"), names},
                      {"$HD import t.csv t.csv" + unchanged, 2, kept, same("t.csv", "t.csv"), names},
                      {"$HD import t.csv zweit.csv" + unchanged, 2, kept, same("t.csv", "zweit.csv"), names},
                      {"$HD import - t.csv < t.csv" + unchanged, 2, kept, same("Standardeingabe", "t.csv"), names},
                      {"$HD export x.dat >> x.dat" + unchanged, 2, kept, same("x.dat", "Standardausgabe"), names},
                      {"$HD import t.csv - >> t.csv" + unchanged, 2, kept, same("t.csv", "Standardausgabe"), names},
                  },
                  fresh);
}

// File names stand in messages as cell texts do: a control character as
// its symbol, so that no name colours the terminal or splits its line.
TEST(HaltestellenDatei, FileNamesInMessagesStayOnTheirLine)
{
    TempDir dir;
    const std::string red = "x\x1B[31mred.csv";
    Result r = RunTool({"export", Example, dir / red});
    EXPECT_EQ(r.err, Written(20, dir / "x␛[31mred.csv"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / red));
    r = RunTool({"export", Example, dir / "zwei\nzeilen/h.csv"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "zwei␊zeilen/h.csv" + ": Ungültiger Dateiname\n");
    EXPECT_EQ(r.status, 2);
    r = RunTool({"pruefen", dir / "fehlt\r\x7F"});
    EXPECT_EQ(r.err, "haltestellen-datei: " + dir / "fehlt␍␡" + ": Datei nicht gefunden\n");
}

// Why a link of another user's ("nobody") in a shared folder is not
// followed.
std::string LinkRefused(const std::string& link)
{
    return "der symbolische Link „" + link +
           "“ gehört einem anderen Benutzer (nobody) und liegt in einem Ordner, in den alle schreiben dürfen (wie "
           "/tmp); er wird nicht verfolgt, bitte das Ziel des Links selbst angeben";
}

// A link that another user planted in a shared sticky folder (/tmp) is not
// followed, and the tool says why; the window says "Dateizugriff
// verweigert" alone, as its design has it.
TEST(HaltestellenDatei, ALinkPlantedByAnotherUserIsRefusedWithTheReason)
{
    if (!IsRoot())
        GTEST_SKIP() << "making a link of another user needs root";
    TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    ASSERT_EQ(::chmod((dir / "tmp").c_str(), 01777), 0);
    WriteAll(dir / "wichtig.dat", ReadAll(Example));
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    std::filesystem::create_symlink(dir / "wichtig.dat", dir / "tmp/h.dat");
    ASSERT_EQ(::lchown((dir / "tmp/h.dat").c_str(), 65534, 65534), 0);  // nobody's
    const std::string refused = "haltestellen-datei: " + dir / "tmp/h.dat" + ": Dateizugriff verweigert: " +
                                LinkRefused(dir / "tmp/h.dat") + "\n";
    for (const auto& args : {std::vector<std::string>{"import", dir / "q.csv", dir / "tmp/h.dat"},
                             {"export", Example, dir / "tmp/h.dat"}}) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.err, refused) << args[0];
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(ReadAll(dir / "wichtig.dat"), ReadAll(Example));
}

// Bob ("nobody") links his name in a shared folder of mode 1777 to the
// user's private folder: an import or export through it, or through a link
// of the user's own that leads through it, would write there.  Refused,
// naming his link; the user's own links still lead where they point, and
// ".." after one goes up from the folder it led to.
TEST(HaltestellenDatei, ALinkOfAnotherUserOnAnyPartOfThePathIsRefused)
{
    if (!IsRoot())
        GTEST_SKIP() << "making a link of another user needs root";
    TempDir dir;
    const std::string priv = dir / "home/anna/priv", shared = dir / "tmp/shared";
    std::filesystem::create_directories(priv);
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 4711, 0), 0);  // as /tmp belongs to neither user
    std::filesystem::create_symlink(priv, shared + "/dir");
    ASSERT_EQ(::lchown((shared + "/dir").c_str(), 65534, 65534), 0);
    std::filesystem::create_symlink("dir/h.dat", shared + "/mine");
    std::filesystem::create_symlink(priv, shared + "/own");
    WriteAll(dir / "one.csv", Header + Row("Zoo"));
    const std::string old = ReadAll(Example);
    const std::string refused = ": Dateizugriff verweigert: " + LinkRefused(shared + "/dir") + "\n";
    struct Case {
        std::string target;
        std::string written;  // the file written, where the target may be written
    };
    const Case cases[] = {
        {shared + "/dir/h.dat", ""},
        {shared + "/mine", ""},
        {shared + "/own/h.dat", priv + "/h.dat"},
        {shared + "/own/../h.dat", dir / "home/anna/h.dat"},
    };
    for (const char* command : {"import", "export"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.target);
            WriteAll(priv + "/h.dat", old);
            std::filesystem::remove(dir / "home/anna/h.dat");
            const Result r = RunTool({command, command == std::string("import") ? dir / "one.csv" : Example, c.target});
            EXPECT_EQ(r.err, c.written.empty() ? "haltestellen-datei: " + c.target + refused
                                               : Written(command == std::string("import") ? 1 : 20, c.target));
            EXPECT_EQ(r.status, c.written.empty() ? 2 : 0);
            if (c.written.empty()) {
                EXPECT_EQ(ReadAll(priv + "/h.dat"), old);
            } else {
                EXPECT_NE(ReadAll(c.written), old);
            }
            EXPECT_FALSE(std::filesystem::exists(dir / "tmp/h.dat"));
            EXPECT_EQ(FolderContents(shared), (std::vector<std::string>{"dir", "mine", "own"}));
        }
    }
}

// Bob ("nobody") makes empty files and a named pipe, mode 0666, at the names
// the user is about to write in a shared folder of mode 1777: her records
// would be his to read.  Refused before anything is written, saying whose
// they are; the user's own files there are written.
TEST(HaltestellenDatei, AFileOfAnotherUserInASharedFolderIsRefused)
{
    if (!IsRoot())
        GTEST_SKIP() << "making a file of another user needs root";
    TempDir dir;
    const std::string shared = dir / "shared2";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 4711, 0), 0);
    WriteAll(dir / "geheim.dat", ReadAll(Example));
    ASSERT_EQ(::chmod((dir / "geheim.dat").c_str(), 0600), 0);
    WriteAll(dir / "one.csv", Header + Row("Zoo"));
    for (const char* name : {"bericht.csv", "h.dat"})
        WriteAll(shared + "/" + name, "");
    ASSERT_EQ(::mkfifo((shared + "/pipe").c_str(), 0666), 0);
    for (const char* name : {"bericht.csv", "h.dat", "pipe"}) {
        ASSERT_EQ(::chown((shared + "/" + name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod((shared + "/" + name).c_str(), 0666), 0);
    }
    // Open to read, so that opening the pipe to write would not wait.
    const int pipe = ::open((shared + "/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    const std::string whose = " gehört einem anderen Benutzer (nobody) und liegt in einem Ordner, in den alle "
                              "schreiben dürfen (wie /tmp); sie bekommt keine Daten, da ihr Besitzer sie lesen "
                              "könnte, bitte einen anderen Namen wählen\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"export", dir / "geheim.dat", shared + "/bericht.csv"},
         "haltestellen-datei: " + shared + "/bericht.csv: Dateizugriff verweigert: die Datei" + whose},
        {{"import", dir / "one.csv", shared + "/h.dat"},
         "haltestellen-datei: " + shared + "/h.dat: Dateizugriff verweigert: die Datei" + whose},
        {{"export", dir / "geheim.dat", shared + "/pipe"},
         "haltestellen-datei: " + shared + "/pipe: Dateizugriff verweigert: die benannte Pipe" + whose},
        {{"export", dir / "geheim.dat", shared + "/eigen.csv"}, Written(20, shared + "/eigen.csv")},
    };
    for (const Case& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.err, c.err) << c.args[2];
        EXPECT_EQ(r.status, c.err.starts_with("haltestellen-datei") ? 2 : 0) << c.args[2];
    }
    EXPECT_EQ(ReadAll(shared + "/bericht.csv"), "");
    EXPECT_EQ(ReadAll(shared + "/h.dat"), "");
    char byte = 0;
    EXPECT_EQ(::read(pipe, &byte, 1), 0) << "the pipe got bytes";
    ::close(pipe);
    // Her own file there, written once more.
    const Result r = RunTool({"import", dir / "one.csv", shared + "/eigen.csv"});
    EXPECT_EQ(r.err, Written(1, shared + "/eigen.csv"));
}

// Records are binary: on a terminal they show as garbage, and a crafted
// table could send it commands.  Refused before the table is read by every
// name of one, as standard output is; only the message reaches it.  An
// export still writes its table there, and /dev/tty without a terminal
// behind it is said in words.
TEST(HaltestellenDatei, RecordsGoToNoTerminalByAnyName)
{
    TempDir dir;
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    int terminal = -1;
    std::string terminalPath;
    ASSERT_NO_FATAL_FAILURE(OpenRawTerminal(terminal, terminalPath));
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    const auto shown = [&] {
        std::string got;
        char part[4096];
        for (ssize_t n; (n = ::read(terminal, part, sizeof part)) > 0;)
            got.append(part, static_cast<std::size_t>(n));
        return got;
    };
    const std::string why = "“ ist ein Terminal, die Datensätze sind binär; bitte eine Datei oder eine Pipe angeben\n";
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(out, 0);
    // Standard error is the terminal.
    for (const std::string& target : std::vector<std::string>{"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2", terminalPath}) {
        const pid_t pid = StartTool({"import", dir / "q.csv", target}, out, terminalPath, {});
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(shown(), "haltestellen-datei: Ziel „" + target + why) << target;
        EXPECT_EQ(ExitStatus(status), 2) << target;
    }
    ::close(out);
    ::close(terminal);
    EXPECT_EQ(ReadAll(dir / "out"), "");

    // Without a controlling terminal (setsid): refused for records, said in
    // words for a table.
    Result r = RunScript(dir, "setsid -w $HD import q.csv /dev/tty\n");
    EXPECT_EQ(r.err, "haltestellen-datei: Ziel „/dev/tty" + why);
    EXPECT_EQ(r.status, 2);
    WriteAll(dir / "a.dat", ReadAll(Example));
    r = RunScript(dir, "setsid -w $HD export a.dat /dev/tty\n");
    EXPECT_EQ(r.err, "haltestellen-datei: /dev/tty: Datei nicht gefunden: das Programm hat kein steuerndes "
                     "Terminal, für das /dev/tty stehen könnte\n");
    EXPECT_EQ(r.status, 2);
}

// A device that takes no table is refused by what it is, looked at by its
// numbers, before it is opened: opening a serial line or a tape may act.
// Watched with inotify: none of them is opened.
TEST(HaltestellenDatei, DevicesAreRefusedUnopenedWithWordsForWhatTheyAre)
{
    Result r = RunTool({"export", Example, "/dev/zero"});
    EXPECT_EQ(r.err, "haltestellen-datei: /dev/zero: Dateizugriff verweigert: das Gerät /dev/zero (1, 5), keine "
                     "Datei; es wird nicht geöffnet\n");
    EXPECT_EQ(r.status, 2);
    if (!IsRoot())
        GTEST_SKIP() << "making device files needs root";
    TempDir dir;
    WriteAll(dir / "q.csv", Header + Row("Zoo"));
    struct Case {
        const char* name;
        mode_t type;
        unsigned major, minor;
        std::string words;
    };
    const Case cases[] = {
        {"zero", S_IFCHR, 1, 5, "das Gerät /dev/zero (1, 5)"},
        {"ttyS0", S_IFCHR, 4, 64, "ein serielles Gerät (4, 64)"},
        {"ttyUSB0", S_IFCHR, 188, 0, "ein serielles Gerät (188, 0)"},
        {"st0", S_IFCHR, 9, 0, "ein Bandlaufwerk (9, 0)"},
        {"sda", S_IFBLK, 8, 0, "ein Blockgerät (8, 0) wie eine Festplatte oder Partition"},
        {"other", S_IFCHR, 240, 0, "ein Gerät (240, 0)"},
    };
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        if (::mknod(path.c_str(), c.type | 0666, ::makedev(c.major, c.minor)) != 0 && errno == EPERM)
            GTEST_SKIP() << "this machine lets no one make device files (no CAP_MKNOD)";
        ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
        for (const auto& args : {std::vector<std::string>{"export", Example, path},
                                 std::vector<std::string>{"import", dir / "q.csv", path}}) {
            r = RunTool(args);
            EXPECT_EQ(r.err, "haltestellen-datei: " + path + ": Dateizugriff verweigert: " + c.words +
                                 ", keine Datei; es wird nicht geöffnet\n")
                << args[0];
            EXPECT_EQ(r.status, 2);
        }
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a device was opened";
    ::close(watch);
}

TEST(HaltestellenDatei, CountsReadRightForOneAndForMore)
{
    TempDir dir;
    std::string twoFindings = FileOfCount(1) + "x";
    twoFindings[0] = 31;  // the name's length byte
    const auto problems = [](int count) {
        std::string csv = Header;
        for (int i = 0; i < count; ++i)
            csv += Row("x", "-1");
        return csv;
    };
    struct Case {
        std::string command;
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"pruefen", FileOfCount(1), "1 Datensatz\n"},
        {"pruefen", FileOfCount(2), "2 Datensätze\n"},
        {"pruefen", FileOfCount(1) + "x", "Rest am Dateiende: 1 Byte, kürzer als ein Datensatz (174 Bytes)\n"},
        {"pruefen", "xy", "Rest am Dateiende: 2 Bytes, kürzer als ein Datensatz (174 Bytes)\n"},
        {"pruefen", "x", "\n1 Auffälligkeit.\n"},
        {"pruefen", twoFindings, "\n2 Auffälligkeiten.\n"},
        {"export", FileOfCount(1), "1 Datensatz nach "},
        {"export", FileOfCount(2), "2 Datensätze nach "},
        {"import", Header + Row("a"), "1 Datensatz nach "},
        {"import", Header + Row("a") + Row("b"), "2 Datensätze nach "},
        {"import", problems(1), "\n1 Fehler, nichts geschrieben.\n"},
        {"import", problems(2), "\n2 Fehler, nichts geschrieben.\n"},
    };
    for (const Case& c : cases) {
        WriteAll(dir / "quelle", c.bytes);
        const Result r = RunTool(c.command == "pruefen" ? std::vector<std::string>{c.command, dir / "quelle"}
                                                        : std::vector<std::string>{c.command, dir / "quelle", dir / "ziel"});
        EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << c.line << "\nin:\n" << r.out + r.err;
    }
}

// Runs the program with bytes on its standard input, a pipe whose writer
// gives them as fast as the program reads.
Result RunToolOnPipe(const std::vector<std::string>& args, const std::string& bytes)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(pipe[0]);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(pipe[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0)
                ::_exit(1);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    const Result r = RunTool(args, Runner{.input = pipe[0]});
    ::close(pipe[0]);
    ::waitpid(writer, nullptr, 0);
    return r;
}

// From a file and from a pipe, whose size is known only at its end.
TEST(HaltestellenDatei, ReadsAnyTableUpToItsCapInBoundedMemory)
{
    if (Sanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    TempDir dir;
    for (const WorstCsvTable& table : WorstCsvTables()) {
        const std::string csv = table.make();
        WriteAll(dir / "t.csv", csv);
        for (const bool pipe : {false, true}) {
            const Result r = pipe ? RunToolOnPipe({"import", "-", dir / "h.dat"}, csv)
                                  : RunTool({"import", dir / "t.csv", dir / "h.dat"});
            EXPECT_LE(r.peakKiB, static_cast<long>((2 * csv.size() + (50 << 20)) / 1024)) << table.name << pipe;
            // Refused, or, for the empty rows, read as no record at all.
            EXPECT_EQ(r.status, table.name == "line_ends" ? 0 : 1) << table.name << ": " << r.err.substr(0, 300);
            // 17 problems in each of 500 rows, and the rows beyond.
            if (table.name == "bad_rows") {
                EXPECT_TRUE(r.err.ends_with("Datenzeilen\n" + KuerzenNote(1500) + "8501 Fehler, nichts geschrieben.\n"))
                    << r.err.substr(0, 300);
            }
        }
    }
}

TEST(HaltestellenDatei, RunningOutOfMemoryEndsWithAMessageAndNothingWritten)
{
    if (Sanitized)
        GTEST_SKIP() << "built with AddressSanitizer";
    TempDir dir;
    const std::string target = dir / "h.dat";
    WriteAll(dir / "gross.csv", Header + std::string(60'000'000, ';'));
    // Room enough for a row of 60 million columns, were each not kept.
    Result r = RunTool({"import", dir / "gross.csv", target}, Runner{.addressSpace = rlim_t{1'500'000} << 10});
    EXPECT_EQ(r.err, "Zeile 2: mehr als 16384 Spalten\n1 Fehler, nichts geschrieben.\n");
    EXPECT_EQ(r.status, 1);
    // As much address space as the program needs to start, and less than
    // another 60 MB: too little to read the table.
    rlim_t limit = 16 << 20;
    while (limit < (rlim_t{1} << 30) && RunTool({"--version"}, Runner{.addressSpace = limit}).status != 0)
        limit += 8 << 20;
    r = RunTool({"import", dir / "gross.csv", target}, Runner{.addressSpace = limit});
    EXPECT_EQ(r.err, "haltestellen-datei: Zu wenig Arbeitsspeicher; nichts geschrieben\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(HaltestellenDatei, ExportShowsGitWhatChangedInARecordFile)
{
    TempDir dir;
    const std::string git = "git -C '" + dir.Path() + "' -c user.name=Test -c user.email=test@example.org ";
    ASSERT_EQ(std::system((git + "init -q").c_str()), 0);
    // As the README and the manual page show it.
    WriteAll(dir / ".gitattributes", "*.dat diff=haltestellen\n");
    ASSERT_EQ(std::system((git + "config diff.haltestellen.textconv \"'" + Tool + "' export\"").c_str()), 0);
    std::string file = ReadAll(Example);
    WriteAll(dir / "h.dat", file);
    ASSERT_EQ(std::system((git + "add . && " + git + "commit -q -m eins").c_str()), 0);
    const std::string before = RunTool({"export", dir / "h.dat"}).out;
    reinterpret_cast<stopdata::THaltestelle*>(file.data())[1].Linien[0] = 99;
    WriteAll(dir / "h.dat", file);
    const std::string after = RunTool({"export", dir / "h.dat"}).out;

    // The second record's row, before and after.
    const auto secondRow = [](const std::string& csv) {
        const std::size_t start = csv.find("\r\n", csv.find("\r\n") + 2) + 2;
        return csv.substr(start, csv.find("\r\n", start) - start);
    };
    ASSERT_NE(secondRow(before), secondRow(after));
    const std::string diff = ShellOutput(git + "diff");
    EXPECT_NE(diff.find("\n-" + secondRow(before) + "\r\n+" + secondRow(after) + "\r\n"), std::string::npos) << diff;
}

TEST(HaltestellenDatei, WrongUsageExitsWithTheUsageOnStandardError)
{
    const std::string help = RunTool({"--help"}).out;
    const std::string usage = help.substr(0, help.find("\n\n") + 1);
    ASSERT_EQ(usage.substr(0, 8), "Aufruf:\n");
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{}, "Befehl fehlt"},
        {{"pruefen"}, "falsche Zahl von Angaben für „pruefen“"},
        {{"pruefen", "a", "b"}, "falsche Zahl von Angaben für „pruefen“"},
        {{"export", "a", "b", "c"}, "falsche Zahl von Angaben für „export“"},
        {{"import", "a.csv"}, "falsche Zahl von Angaben für „import“"},
        {{"import", "--kuerzen", "a.csv"}, "falsche Zahl von Angaben für „import“"},
        {{"import", "--kurz", "a.csv", "b.dat"}, "unbekannte Option „--kurz“"},
        {{"import", "--foo", "x.dat"}, "unbekannte Option „--foo“"},
        {{"import", "a.csv", "b.dat", "--kuerzen=ja"}, "Option „--kuerzen“ nimmt keinen Wert"},
        {{"import", "a.csv", "--kuerzen"}, "falsche Zahl von Angaben für „import“"},
        {{"export", "a.dat", "--", "b.csv", "c"}, "falsche Zahl von Angaben für „export“"},
        {{"pruefen", "a.dat", "--kuerzen"}, "unbekannte Option „--kuerzen“"},
        {{"--foo"}, "unbekannte Option „--foo“"},
        {{"kopieren\x1B[31m\n"}, "unbekannter Befehl „kopieren␛[31m␊“"},
        {{"--version", "x"}, "falsche Zahl von Angaben für „--version“"},
        {{"kopieren", "a"}, "unbekannter Befehl „kopieren“"},
    };
    for (const Case& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "haltestellen-datei: " + c.why + "\n");
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), usage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(RunTool({"--help"}).status, 0);
    EXPECT_NE(help.find("Rückgabewert"), std::string::npos);
    // Every command's --help, wherever it stands, shows that command's usage
    // and help as the tool's --help has them, and runs nothing.
    const std::vector<std::string> commands{"pruefen", "export", "import", "gtfs"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pruefen", "--help"}, {"export", "a.dat", "--help"}, {"import", "--help", "--kuerzen"},
          {"gtfs", "--he", "feed", "-"}}) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        const std::string firstLine = help.substr(help.find("\n  " + args[0] + " ") + 1);
        EXPECT_NE(r.out.find(firstLine.substr(0, firstLine.find('\n') + 1)), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.starts_with("Aufruf:\n  haltestellen-datei " + args[0] + " ")) << r.out;
        EXPECT_NE(r.out.find("\n  haltestellen-datei " + args[0] + " --help\n"), std::string::npos) << r.out;
        for (const std::string& other : commands)
            EXPECT_EQ(r.out.find("  haltestellen-datei " + other + " ") == std::string::npos, other != args[0])
                << r.out;
    }
    const Result version = RunTool({"--version"});
    EXPECT_EQ(version.out, "haltestellen-datei " HALTESTELLEN_VERSION "\n");
    EXPECT_EQ(version.status, 0);
}

}  // namespace

namespace {

// A name of standard output, as the shell opened it, is written through
// it: what the shell wrote before and after, or the file held before ">>",
// stays.
TEST(HaltestellenDatei, ExportToANameOfStandardOutputKeepsWhatElseGoesThere)
{
    TempDir dir;
    const std::string csv = RunTool({"export", Example}).out;
    ASSERT_FALSE(csv.empty());
    const std::string tool = "'" HALTESTELLEN_DATEI "' export '" + Example + "' ";
    struct Case {
        std::string command;
        std::string expected;
    };
    const Case cases[] = {
        {"printf 'alt 1\\nalt 2\\n' > o.txt; " + tool + "/dev/stdout >> o.txt", "alt 1\nalt 2\n" + csv},
        {"{ echo A; " + tool + "/dev/stdout; echo B; } > o.txt", "A\n" + csv + "B\n"},
        {"{ echo A >&3; " + tool + "/dev/fd/3 > /dev/null; echo B >&3; } 3> o.txt", "A\n" + csv + "B\n"},
        {"{ echo A; " + tool + "/proc/self/fd/1; } > o.txt", "A\n" + csv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(dir / "o.txt");
        ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && " + c.command).c_str()), 0);
        EXPECT_EQ(ReadAll(dir / "o.txt"), c.expected);
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"o.txt"});
    }
}

}  // namespace
