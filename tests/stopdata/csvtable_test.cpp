#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "csvtable.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using testfiles::EveryByteRecords;
using testfiles::Meaning;
using testfiles::Replaced;

namespace {

const std::string Header =
    "Haltestelle;Stadtteil;Linie 1;Linie 2;Linie 3;Linie 4;Linie 5;Linie 6;Linie 7;Linie 8;Linie 9;"
    "Linie 10;Werbung;Fahrzeugtyp\r\n";
const std::string Bom = "\xEF\xBB\xBF";

// The composition is the tool's business (tests/tools); here texts pass as
// they are.
std::string AsIs(std::string_view utf8)
{
    return std::string(utf8);
}

// The message on a cell beyond the 14 columns, after "Zeile N".
std::string Beyond(const std::string& letters)
{
    return ", Spalte " + letters + ": nicht leer, aber nur die Spalten A bis N gehören zur Tabelle; Spalte " + letters +
           " löschen";
}

// A UTF-8 text as UTF-16, little or big endian, without a mark.
std::string Utf16(std::string_view utf8, bool bigEndian)
{
    std::string out;
    const auto unit = [&](char32_t u) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = NextUtf8(utf8, pos).value();
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

const std::string Utf16LeMark = "\xFF\xFE";
const std::string Utf16BeMark = "\xFE\xFF";

struct Read {
    std::unique_ptr<TDatensaetze> table = std::make_unique<TDatensaetze>();
    CsvReadResult result;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

Read ReadOf(const std::string& csv, bool cutLongTexts = false)
{
    Read r;
    const auto into = [](std::vector<std::string>& lines) {
        return [&lines](const std::string& line) { lines.push_back(line); };
    };
    r.result = ReadCsv(csv, {AsIs, cutLongTexts, into(r.problems), into(r.notes)}, *r.table);
    EXPECT_EQ(r.result.problems, static_cast<int>(r.problems.size()));
    return r;
}

// A data row of name, line 1 and type, the other cells empty.
std::string Row(const std::string& name, const std::string& line1 = "", const std::string& type = "Bus")
{
    return name + ";;" + line1 + ";;;;;;;;;;;" + type + "\r\n";
}

std::string Repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

TEST(CsvTable, WritesUtf8WithMarkSemicolonsCrlfAndQuotesOnlyWhereNeeded)
{
    auto table = std::make_unique<TDatensaetze>();
    StoreFields(*table, 0, "a;b", "say \"hi\"", "x\r\ny,z \xC4\x80", {0, 1, 255, 7}, 1);
    StoreFields(*table, 1, "Zoo", "", "", {}, 9);
    EXPECT_EQ(WriteCsv(*table, 2), Bom + Header +
                                       "\"a;b\";\"say \"\"hi\"\"\";0;1;255;7;0;0;0;0;0;0;\"x\r\ny,z Ä€\";Straßenbahn\r\n"
                                       "Zoo;;0;0;0;0;0;0;0;0;0;0;;9\r\n");
    EXPECT_EQ(WriteCsv(*table, 0), Bom + Header);
}

TEST(CsvTable, WritesEveryTypeByItsButtonsCaption)
{
    auto table = std::make_unique<TDatensaetze>();
    for (int t = 0; t < 5; ++t)
        StoreFields(*table, t, "", "", "", {}, t);
    const std::string rows = WriteCsv(*table, 5).substr(Bom.size() + Header.size());
    EXPECT_EQ(rows, ";;0;0;0;0;0;0;0;0;0;0;;Bus\r\n;;0;0;0;0;0;0;0;0;0;0;;Straßenbahn\r\n"
                    ";;0;0;0;0;0;0;0;0;0;0;;S-Bahn\r\n;;0;0;0;0;0;0;0;0;0;0;;U-Bahn\r\n"
                    ";;0;0;0;0;0;0;0;0;0;0;;sonstiges\r\n");
}

// Column names as the messages give them.
const std::string A = ", Spalte A (Haltestelle): ";
const std::string B = ", Spalte B (Stadtteil): ";
const std::string C = ", Spalte C (Linie 1): ";
const std::string M = ", Spalte M (Werbung): ";
const std::string N = ", Spalte N (Fahrzeugtyp): ";
// The problem of rows that end otherwise than the header row.
std::string LineEnds(const std::string& rows, const std::string& header)
{
    return "Zeile 2: die Zeilen enden mit " + rows + ", die Kopfzeile aber mit " + header +
           "; bitte die Tabelle mit gleichen Zeilenenden speichern (etwa erneut aus der Tabellenkalkulation)";
}

const std::string MixedAdvice =
    ": die Tabelle mischt zwei Zeichensätze; bitte die falsch gezeigten Zeichen berichtigen und die Tabelle als UTF-8 "
    "speichern";
const std::string Types = "erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl von 0 bis 255";

// Every character of text, named as not in Windows-1252.
std::string AllForeign(const std::string& character, const std::string& code, int count)
{
    std::string named;
    for (int k = 1; k <= count; ++k)
        named += std::string(k == 1 ? "" : k == count ? " und " : ", ") + "Zeichen " + std::to_string(k) + " „" +
                 character + "“ (" + code + ")";
    return named;
}

TEST(CsvTable, RefusesBadInputsNamingRowColumnAndText)
{
    struct Case {
        std::string csv;
        std::vector<std::string> problems;
        std::vector<std::string> notes = {};
        int tooLong = 0;  // texts refused as longer than their field
    };
    const std::string longName = Repeat("x", 31);
    const std::string utf16Row = Utf16(Header + Row("a"), false);
    const Case cases[] = {
        {"", {"Zeile 1: Kopfzeile fehlt"}},
        {Bom, {"Zeile 1: Kopfzeile fehlt"}},
        {"\r\n" + Header, {"Zeile 1: Kopfzeile fehlt"}},
        {"Haltestelle;Stadtteil\r\n", {"Zeile 1: Kopfzeile mit 2 statt 14 Spalten"}},
        {Header.substr(0, Header.size() - 2) + ";Notiz\r\n", {"Zeile 1" + Beyond("O")}},
        {"Haltestelle;Stadtteil;Linie1" + Header.substr(29), {"Zeile 1" + C + "„Linie1“ statt „Linie 1“"}},
        {"haltestelle" + Header.substr(11), {"Zeile 1" + A + "„haltestelle“ statt „Haltestelle“"}},
        {"Haltestelle;Stadtteil;Linie \xB9" + Header.substr(29), {"Zeile 1" + C + "„Linie ¹“ statt „Linie 1“"}},
        {"\"Haltestelle" + Header, {"Zeile 1" + A + "Anführungszeichen nicht geschlossen"}},
        // Text that is no table: the likely cause, not the header.
        {"Haltestelle|Stadtteil|Linie 1\r\n", {"Zeile 1: Trennzeichen „|“ statt „;“, „,“ oder Tabulator; bitte mit „;“ speichern"}},
        {"Name Ort Linie\r\nZoo Mitte 5\r\n", {"Zeile 1: kein Trennzeichen „;“, „,“ oder Tabulator in der Kopfzeile"}},
        {Utf16(Header, false), {"Zeile 1: Zeichensatz UTF-16 ohne Byte-Order-Mark; bitte als UTF-8 speichern"}},
        {Utf16(Header, true), {"Zeile 1: Zeichensatz UTF-16 ohne Byte-Order-Mark; bitte als UTF-8 speichern"}},
        {Utf16("Haltestelle\tStadtteil\r\n", false), {"Zeile 1: Zeichensatz UTF-16 ohne Byte-Order-Mark; bitte als UTF-8 speichern"}},
        {std::string("H\0\0\0a\0\0\0", 8), {"Zeile 1: Zeichensatz UTF-32; bitte als UTF-8 speichern"}},
        {std::string("\0\0\0H\0\0\0a", 8), {"Zeile 1: Zeichensatz UTF-32; bitte als UTF-8 speichern"}},
        {std::string("\xFF\xFE\0\0H\0\0\0", 8), {"Zeile 1: Zeichensatz UTF-32; bitte als UTF-8 speichern"}},
        {std::string("\0\0\xFE\xFF\0\0\0H", 8), {"Zeile 1: Zeichensatz UTF-32; bitte als UTF-8 speichern"}},
        {testfiles::FileOf({testfiles::MakeRecord("Hauptbahnhof")}),
         {"Zeile 1: keine CSV-Tabelle, sondern Binärdaten (etwa eine Haltestellen-Datei)"}},
        {testfiles::FileOf({testfiles::MakeRecord("")}),
         {"Zeile 1: keine CSV-Tabelle, sondern Binärdaten (etwa eine Haltestellen-Datei)"}},
        // UTF-16 with its mark is read; what it holds is checked as ever.
        {Utf16LeMark + Utf16(Header + Row("Bus 🚏"), false),
         {"Zeile 2" + A + "„Bus 🚏“: Zeichen 5 „🚏“ (U+1F68F) gibt es in Windows-1252 nicht"}},
        {Utf16BeMark + Utf16(Header + Row("a") + Row("Bus 🚏"), true),
         {"Zeile 3" + A + "„Bus 🚏“: Zeichen 5 „🚏“ (U+1F68F) gibt es in Windows-1252 nicht"}},
        {Utf16LeMark + Utf16(Header, false) + std::string("\x00\xD8", 2) + Utf16(Row(""), false),
         {"Zeile 2" + A + "„�“: Zeichen 1 „�“ (U+FFFD) gibt es in Windows-1252 nicht"}},
        // A UTF-16 file cut off in the middle of a character: its end is
        // named in the row where it lies.
        {Utf16BeMark + Utf16(Header + Row("a"), true) + "x",
         {"Zeile 3: die Datei endet mitten in einem Zeichen (UTF-16 mit ungerader Zahl von Bytes)"}},
        {Utf16LeMark + utf16Row.substr(0, utf16Row.size() - 5),
         {"Zeile 2" + N + "„Bu“ ist kein Fahrzeugtyp; " + Types,
          "Zeile 2: die Datei endet mitten in einem Zeichen (UTF-16 mit ungerader Zahl von Bytes)"}},
        {Utf16LeMark + utf16Row.substr(0, 7), {"Zeile 1: kein Trennzeichen „;“, „,“ oder Tabulator in der Kopfzeile"}},
        {Header + "a;b\r\n", {"Zeile 2: 2 statt 14 Spalten"}},
        {Header + Row("a").substr(0, 13) + ";Bus;x\r\n", {"Zeile 2" + Beyond("O")}},
        {Header + Row("a").substr(0, 13) + ";Bus;;;\"\"\"\"\r\n", {"Zeile 2" + Beyond("Q")}},
        {Header + Repeat(Row("a").substr(0, 17) + ";;;\r\n", 2) + Row("b").substr(0, 17) + ";;x\r\n",
         {"Zeile 4" + Beyond("P")}},
        // A row of more columns than a spreadsheet has, even all empty.
        {Header + std::string(16384, ';') + "\r\n", {"Zeile 2: mehr als 16384 Spalten"}},
        {std::string(16384, ';') + "\r\n", {"Zeile 1: mehr als 16384 Spalten"}},
        // A quote left open at the end of the table, even in an otherwise
        // empty row.
        {Header + Row("a") + "\"", {"Zeile 3" + A + "Anführungszeichen nicht geschlossen"}},
        {Header + Row("a") + ";;\"", {"Zeile 3" + C + "Anführungszeichen nicht geschlossen"}},
        {Header + "\"\r\n", {"Zeile 2" + A + "Anführungszeichen nicht geschlossen"}},
        {Header + ";;;;;;;;;;;;;;;\"", {"Zeile 2, Spalte P: Anführungszeichen nicht geschlossen"}},
        // Cells far longer than any field: kept only in part, refused.
        {Header + Row(Repeat("x", 5000)), {"Zeile 2" + A + "„" + Repeat("x", 60) + "…“ hat mehr als 1024 Zeichen, erlaubt sind 30"},
         {}, 1},
        {Header + Row("\"" + Repeat("\"\"", 3000) + "\""),
         {"Zeile 2" + A + "„" + Repeat("\"", 60) + "…“ hat mehr als 1024 Zeichen, erlaubt sind 30"}, {}, 1},
        {Header + Row(Repeat("€", 400) + "ł"), {"Zeile 2" + A + "„" + Repeat("€", 60) + "…“ hat mehr als 341 Zeichen, erlaubt sind 30"},
         {}, 1},
        {Header + Row("a", Repeat("0", 2000)), {"Zeile 2" + C + "„" + Repeat("0", 60) + "…“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "", Repeat(" ", 2000) + "Bus"),
         {"Zeile 2" + N + "„" + Repeat(" ", 60) + "…“ ist kein Fahrzeugtyp; " + Types}},
        {Bom + Header + Row("M\xFChle"), {"Zeile 2" + A + "„M�hle“ ist kein gültiges UTF-8"}},
        {Header + Row("Łódź"),
         {"Zeile 2" + A + "„Łódź“: Zeichen 1 „Ł“ (U+0141) und Zeichen 4 „ź“ (U+017A) gibt es in Windows-1252 nicht"}},
        {Header + Row("Łódź Kaliska Gdańsk"),
         {"Zeile 2" + A + "„Łódź Kaliska Gdańsk“: Zeichen 1 „Ł“ (U+0141), Zeichen 4 „ź“ (U+017A) und Zeichen 17 „ń“ "
          "(U+0144) gibt es in Windows-1252 nicht"}},
        // U+0080 is a control character that Windows-1252 has no byte for.
        // A message shows it, and every other control character, so that
        // it stays on its line and no terminal takes it for a command.
        {Header + Row("\xC2\x80"), {"Zeile 2" + A + "„�“: Zeichen 1 „�“ (U+0080) gibt es in Windows-1252 nicht"}},
        {Header + Row("a", "\"1\r\n2\x1B\""), {"Zeile 2" + C + "„1␍␊2␛“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "\x7F"), {"Zeile 2" + C + "„␡“ ist keine Zahl von 0 bis 255"}},
        // Lengths are counted in characters, as the record stores them;
        // a text with a character beyond the code page has both problems.
        {Header + Row(longName), {"Zeile 2" + A + "„" + longName + "“ hat 31 Zeichen, erlaubt sind 30"}, {}, 1},
        {Header + ";" + Repeat("ö", 31) + Row("").substr(1) + Row(longName),
         {"Zeile 2" + B + "„" + Repeat("ö", 31) + "“ hat 31 Zeichen, erlaubt sind 30",
          "Zeile 3" + A + "„" + longName + "“ hat 31 Zeichen, erlaubt sind 30"},
         {}, 2},
        {Header + ";;;;;;;;;;;;" + Repeat("ä", 101) + ";Bus\r\n",
         {"Zeile 2" + M + "„" + Repeat("ä", 60) + "…“ hat 101 Zeichen, erlaubt sind 100"}, {}, 1},
        {Header + Row(Repeat("ł", 31)),
         {"Zeile 2" + A + "„" + Repeat("ł", 31) + "“: " + AllForeign("ł", "U+0142", 31) + " gibt es in Windows-1252 nicht",
          "Zeile 2" + A + "„" + Repeat("ł", 31) + "“ hat 31 Zeichen, erlaubt sind 30"},
         {}, 1},
        {Header + Row("a", "+5"), {"Zeile 2" + C + "„+5“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "5,0"), {"Zeile 2" + C + "„5,0“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "$FF"), {"Zeile 2" + C + "„$FF“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "256"), {"Zeile 2" + C + "„256“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "99999999999999999999"), {"Zeile 2" + C + "„99999999999999999999“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "-1"), {"Zeile 2" + C + "„-1“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "1 2"), {"Zeile 2" + C + "„1 2“ ist keine Zahl von 0 bis 255"}},
        {Header + Row("a", "M\xFC"), {"Zeile 2" + C + "„Mü“ ist keine Zahl von 0 bis 255"},
         {"Hinweis: Zeile 2 ist kein gültiges UTF-8; die Tabelle wird darum als Windows-1252 gelesen"}},
        {Bom + Header + Row("a", "M\xFC"), {"Zeile 2" + C + "„M�“ ist keine Zahl von 0 bis 255"}},
        // Without the mark, UTF-8 and bytes that are not UTF-8 in one table:
        // neither reading fits it whole; the first row of each is named.
        {Header + Row("Köln Straße") + Row("M\xFChle"), {"Zeile 2 ist UTF-8, Zeile 3 nicht" + MixedAdvice}},
        {Header + Row("M\xFChle") + "\r\n" + Row("x", "", "Straßenbahn") + Row("€"),
         {"Zeile 4 ist UTF-8, Zeile 2 nicht" + MixedAdvice}},
        {Header + Row("\"a\nb\"") + Row("„Zoo“") + Row("Caf\xE9"), {"Zeile 3 ist UTF-8, Zeile 4 nicht" + MixedAdvice}},
        {Header + Row("Gr\xFCn", "", "Straßenbahn"), {"Zeile 2 ist teils UTF-8, teils nicht" + MixedAdvice}},
        {Header + Row("a", "", ""), {"Zeile 2" + N + "leer; " + Types}},
        {Header + Row("a", "", "  "), {"Zeile 2" + N + "leer; " + Types}},
        {Header + Row("a", "", "Tram"), {"Zeile 2" + N + "„Tram“ ist kein Fahrzeugtyp; " + Types}},
        {Header + Row("a", "", "256"), {"Zeile 2" + N + "„256“ ist kein Fahrzeugtyp; " + Types}},
        {Header + Row("\"a\"b"), {"Zeile 2" + A + "Text nach dem schließenden Anführungszeichen"}},
        // A blank too, unlike in a timetable's files.
        {Header + Row("\"a\" "), {"Zeile 2" + A + "Text nach dem schließenden Anführungszeichen"}},
        {Header + ";;;;;;;;;;;;;\"Bus\"\t\r\n", {"Zeile 2" + N + "Text nach dem schließenden Anführungszeichen"}},
        {Header + ";;;;;;;;;;;;\"offen;Bus\r\n", {"Zeile 2" + M + "Anführungszeichen nicht geschlossen"}},
        // Rows are counted as a spreadsheet counts them: a line break inside
        // quotes is no new row, an empty row is one.
        {Header + Row("\"a\nb\"") + "\r\n" + Row("c", "x") + Row("d", "", "?"),
         {"Zeile 4" + C + "„x“ ist keine Zahl von 0 bis 255", "Zeile 5" + N + "„?“ ist kein Fahrzeugtyp; " + Types}},
        {Header + Row(longName, "300", ""),
         {"Zeile 2" + A + "„" + longName + "“ hat 31 Zeichen, erlaubt sind 30",
          "Zeile 2" + C + "„300“ ist keine Zahl von 0 bis 255", "Zeile 2" + N + "leer; " + Types},
         {}, 1},
        // Beyond 500 records, rows are only counted.
        {Header + Repeat(Row("a") + "\r\n", 500) + Row("b") + Row("c"),
         {"Zeile 1002: mehr als 500 Datensätze, die Tabelle hat 502 Datenzeilen"}},
        {Header + Repeat(Row("a"), 501) + Row("b", "x") + Row("\"c"),
         {"Zeile 502: mehr als 500 Datensätze, die Tabelle hat 503 Datenzeilen"}},
        // CR alone ends the rows when it ends the header row; LF is then
        // part of a cell.
        {Replaced(Header + Row("a", "x") + Row("b", "", "Tram"), "\r\n", "\r"),
         {"Zeile 2" + C + "„x“ ist keine Zahl von 0 bis 255", "Zeile 3" + N + "„Tram“ ist kein Fahrzeugtyp; " + Types}},
        {Replaced(Header, "\r\n", "\r") + "a;;5\n;;;;;;;;;;;Bus\r", {"Zeile 2" + C + "„5␊“ ist keine Zahl von 0 bis 255"}},
        // Rows that end otherwise than the header row: all of them, or
        // the last one, run together into one row.
        {Header + Replaced(Row("a") + Row("b"), "\r\n", "\r"), {LineEnds("CR allein", "CRLF")}},
        {Header + Replaced(Row("a"), "\r\n", "\r"), {LineEnds("CR allein", "CRLF")}},
        {Replaced(Header, "\r\n", "\n") + Replaced(Row("a") + Row("b"), "\r\n", "\r"), {LineEnds("CR allein", "LF")}},
        {Replaced(Header, "\r\n", "\r") + Replaced(Row("a") + Row("b"), "\r\n", "\n"), {LineEnds("LF", "CR allein")}},
        // A CR alone inside a cell of a CRLF table is part of the cell.
        {Header + Row("x\ry", "300"), {"Zeile 2" + C + "„300“ ist keine Zahl von 0 bis 255"}},
        // A second byte-order mark is named, not shown as an invisible
        // character before a caption that looks right.
        {Bom + Bom + Header, {"Zeile 1" + A + "U+FEFF (Byte-Order-Mark) vor „Haltestelle“; bitte dieses unsichtbare Zeichen löschen"}},
        {Utf16LeMark + Utf16("\uFEFF" + Header, false),
         {"Zeile 1" + A + "U+FEFF (Byte-Order-Mark) vor „Haltestelle“; bitte dieses unsichtbare Zeichen löschen"}},
        {Bom + Bom + "haltestelle" + Header.substr(11),
         {"Zeile 1" + A + "U+FEFF (Byte-Order-Mark) vor „haltestelle“ statt „Haltestelle“"}},
    };
    for (const Case& c : cases) {
        const Read r = ReadOf(c.csv);
        EXPECT_EQ(r.problems, c.problems) << c.csv.substr(0, 200);
        EXPECT_EQ(r.notes, c.notes) << c.csv.substr(0, 200);
        EXPECT_EQ(r.result.tooLong, c.tooLong) << c.csv.substr(0, 200);
    }
}

TEST(CsvTable, ListsEveryProblemOfTheFirstFiveHundredRecordsAndCountsTheRest)
{
    const Read r = ReadOf(Header + Repeat(Row("a", "x", "?"), 499) + "\r\n" + Repeat(Row("b", "x", "?"), 300));
    ASSERT_EQ(r.problems.size(), 1001u);
    for (int record = 1; record <= 500; ++record) {
        const std::string row = "Zeile " + std::to_string(record < 500 ? record + 1 : 502);
        ASSERT_EQ(r.problems[static_cast<std::size_t>(2 * record - 2)], row + C + "„x“ ist keine Zahl von 0 bis 255");
        ASSERT_EQ(r.problems[static_cast<std::size_t>(2 * record - 1)], row + N + "„?“ ist kein Fahrzeugtyp; " + Types);
    }
    EXPECT_EQ(r.problems.back(), "Zeile 503: mehr als 500 Datensätze, die Tabelle hat 799 Datenzeilen");
}

TEST(CsvTable, ReadsWhatSpreadsheetsWrite)
{
    // LF, "," as separator, no mark, quoted cells, blanks around numbers,
    // captions in any case, empty rows, no line end after the last row.
    const std::string csv =
        "Haltestelle,Stadtteil,Linie 1,Linie 2,Linie 3,Linie 4,Linie 5,Linie 6,Linie 7,Linie 8,Linie 9,\"Linie 10\","
        "Werbung,Fahrzeugtyp\n"
        "\"Markt, Ost\",\"Süd\"\"\",  007 ,,0,255,,,,,,1,\"a\r\nb\n\",STRASSENBAHN\n"
        ",,,,,,,,,,,,,\n"
        "\n"
        "x\ry, ,,,,,,,,,,,, straßenbahn \n"
        ",,,,,,,,,,,,\"\", u-BAHN\n"
        ",,,,,,,,,,,,,042";
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 4);
    const TDatensaetze& t = *r.table;
    EXPECT_EQ(TextOf(t[0].Haltestelle), "Markt, Ost");
    EXPECT_EQ(TextOf(t[0].Stadtteil), "S\xFC\x64\"");
    EXPECT_EQ(std::vector<int>(std::begin(t[0].Linien), std::end(t[0].Linien)),
              (std::vector<int>{7, 0, 0, 255, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(TextOf(t[0].Werbung), "a\r\nb\n");
    EXPECT_EQ(t[0].Fahrzeugtyp, 1);
    EXPECT_EQ(TextOf(t[1].Haltestelle), "x\ry");
    EXPECT_EQ(TextOf(t[1].Stadtteil), " ");
    EXPECT_EQ(t[1].Fahrzeugtyp, 1);
    EXPECT_EQ(t[2].Fahrzeugtyp, 3);
    EXPECT_EQ(t[3].Fahrzeugtyp, 42);
}

TEST(CsvTable, ReadsCrAloneAsTheLineEndWhenTheHeaderRowEndsSo)
{
    // As older spreadsheets for the Mac save "CSV (Macintosh)": CR alone
    // ends each row, and an LF belongs to its cell as a CR does in an LF
    // table.
    const std::string csv = Replaced(Header, "\r\n", "\r") + "\"a\rb\r\nc\";;1;;;;;;;;;;;Bus\r\r" +
                            "x\ny;;;;;;;;;;;;;U-Bahn";
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 2);
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "a\rb\r\nc");
    EXPECT_EQ((*r.table)[0].Linien[0], 1);
    EXPECT_EQ(TextOf((*r.table)[1].Haltestelle), "x\ny");
    EXPECT_EQ((*r.table)[1].Fahrzeugtyp, 3);
}

// A text that a spreadsheet would run as a formula gets the apostrophe
// that marks a text there; reading takes it away, and only it.
TEST(CsvTable, TextsThatLookLikeFormulasComeBackAsTheyWere)
{
    struct Case {
        std::string text;
        std::string cell;
    };
    const Case cases[] = {
        {"=1+1", "'=1+1"}, {"+49 30", "'+49 30"}, {"-x", "'-x"},      {"@SUMME(A1)", "'@SUMME(A1)"},
        {"'=1", "''=1"},   {"''+", "'''+"},       {"'a", "'a"},       {"'", "'"},
        {"a=b", "a=b"},    {" =1", " =1"},        {"", ""},           {"=\"a;b\"", "\"'=\"\"a;b\"\"\""},
    };
    for (const Case& c : cases) {
        auto table = std::make_unique<TDatensaetze>();
        StoreFields(*table, 0, c.text, c.text, c.text, {}, 0);
        const std::string csv = WriteCsv(*table, 1);
        EXPECT_EQ(csv, Bom + Header + c.cell + ";" + c.cell + ";0;0;0;0;0;0;0;0;0;0;" + c.cell + ";Bus\r\n");
        const Read r = ReadOf(csv);
        ASSERT_EQ(r.problems, std::vector<std::string>{}) << c.text;
        EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), c.text);
        EXPECT_EQ(TextOf((*r.table)[0].Stadtteil), c.text);
        EXPECT_EQ(TextOf((*r.table)[0].Werbung), c.text);
    }
    // A formula a spreadsheet wrote, without the mark, is a text as well.
    const Read r = ReadOf(Header + Row("=1+1"));
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "=1+1");
    // The apostrophe is no character of the text: 30 after it fit.
    const Read full = ReadOf(Header + Row("'" + Repeat("-", 30)));
    EXPECT_EQ(full.problems, std::vector<std::string>{});
}

// With cutting, a text longer than its field is stored as its first
// characters, as the window's "Ändern" stores it; only the stored part must
// fit the code page.
TEST(CsvTable, CutsLongTextsToTheirFieldsWhenAsked)
{
    struct Case {
        std::string row;
        std::string stored;  // the name and the advertising, as Windows-1252 bytes
        std::vector<std::string> cuts;
        std::vector<std::string> problems;
    };
    const std::string x30 = Repeat("x", 30);
    const Case cases[] = {
        {Row(x30), x30, {}, {}},
        {Row(x30 + "y"), x30, {"Zeile 2" + A + "„" + x30 + "y“ gekürzt auf „" + x30 + "“"}, {}},
        {Row(x30 + "ł"), x30, {"Zeile 2" + A + "„" + x30 + "ł“ gekürzt auf „" + x30 + "“"}, {}},
        {Row("ł" + x30), "", {}, {"Zeile 2" + A + "„ł" + x30 + "“: Zeichen 1 „ł“ (U+0142) gibt es in Windows-1252 nicht"}},
        {Row(Repeat("x", 5000)), x30, {"Zeile 2" + A + "„" + Repeat("x", 60) + "…“ gekürzt auf „" + x30 + "“"}, {}},
        {Row("'=" + x30), "=" + Repeat("x", 29), {"Zeile 2" + A + "„=" + x30 + "“ gekürzt auf „=" + Repeat("x", 29) + "“"}, {}},
        {";;;;;;;;;;;;" + Repeat("ä", 101) + ";Bus\r\n", Repeat("\xE4", 100),
         {"Zeile 2" + M + "„" + Repeat("ä", 60) + "…“ gekürzt auf „" + Repeat("ä", 100) + "“"}, {}},
        {Row(x30 + "y", "300"), "", {"Zeile 2" + A + "„" + x30 + "y“ gekürzt auf „" + x30 + "“"},
         {"Zeile 2" + C + "„300“ ist keine Zahl von 0 bis 255"}},
    };
    for (const Case& c : cases) {
        const Read r = ReadOf(Header + c.row, true);
        EXPECT_EQ(r.problems, c.problems) << c.row;
        EXPECT_EQ(r.result.cuts, c.cuts) << c.row;
        if (c.problems.empty()) {
            const THaltestelle& back = (*r.table)[0];
            EXPECT_EQ(std::string(TextOf(back.Haltestelle)) + std::string(TextOf(back.Werbung)), c.stored);
        }
    }
}

TEST(CsvTable, ReadsWindows1252WithoutMark)
{
    const std::string csv = Header + "M\xFChlenweg;Gr\xFCnau;3;;;;;;;;;;\x80 5 \x84Zoo\x93;Stra\xDF" "enbahn\r\n";
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    EXPECT_EQ(r.notes, std::vector<std::string>{
                           "Hinweis: Zeile 2 ist kein gültiges UTF-8; die Tabelle wird darum als Windows-1252 gelesen"});
    ASSERT_EQ(r.result.count, 1);
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "M\xFChlenweg");
    EXPECT_EQ(TextOf((*r.table)[0].Stadtteil), "Gr\xFCnau");
    EXPECT_EQ(TextOf((*r.table)[0].Werbung), "\x80 5 \x84Zoo\x93");
    EXPECT_EQ((*r.table)[0].Fahrzeugtyp, 1);
    // Windows-1252 text may hold pairs of bytes that are UTF-8 of a
    // character Windows-1252 does not have ("ß”" is U+07D4, "Ä“" U+0113):
    // they do not make the table UTF-8.
    const Read pairs = ReadOf(Header + Row("Gro\xDF\x94 \xC4\x93") + Row("M\xFChle"));
    ASSERT_EQ(pairs.problems, std::vector<std::string>{});
    EXPECT_EQ(pairs.notes, std::vector<std::string>{
                               "Hinweis: Zeile 3 ist kein gültiges UTF-8; die Tabelle wird darum als Windows-1252 gelesen"});
    ASSERT_EQ(pairs.result.count, 2);
    EXPECT_EQ(TextOf((*pairs.table)[0].Haltestelle), "Gro\xDF\x94 \xC4\x93");
    // The same text as UTF-8 without mark is read as UTF-8, not as the
    // two Windows-1252 characters of each umlaut.
    const Read utf8 = ReadOf(Header + Row("Mühlenweg"));
    EXPECT_EQ(utf8.notes, std::vector<std::string>{});
    ASSERT_EQ(utf8.result.count, 1);
    EXPECT_EQ(TextOf((*utf8.table)[0].Haltestelle), "M\xFChlenweg");
}

TEST(CsvTable, FullFieldsAndFiveHundredRowsAreAccepted)
{
    const Read r = ReadOf(Header + Repeat(Repeat("Ä", 30) + ";" + Repeat("ß", 30) + ";1;2;3;4;5;6;7;8;9;10;" +
                                              Repeat("€", 100) + ";sonstiges\r\n\r\n",
                                          500));
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    EXPECT_EQ(r.result.count, 500);
    EXPECT_EQ(TextOf((*r.table)[499].Werbung), Repeat("\x80", 100));
}

// The table with a tab between cells instead of ";".
std::string Tabbed(std::string csv)
{
    std::replace(csv.begin(), csv.end(), ';', '\t');
    return csv;
}

TEST(CsvTable, ReadsUtf16WithItsMarkAndTabsBetweenCells)
{
    // What spreadsheets save as "Unicode" (UTF-16 with ";" or ",") and as
    // "Unicode text" (UTF-16 with tabs), and tabs in UTF-8.
    const std::string table = Header + Row("Mühle €", "7", "U-Bahn") + "\r\n" + Row("\"a;b\"\"\"", "", "Bus");
    const std::string tabbed = Tabbed(Header) + Tabbed(Row("Mühle €", "7", "U-Bahn")) + "\r\n" +
                               Tabbed(Row("", "", "Bus")).insert(0, "\"a;b\"\"\"");
    for (const std::string& csv : {Utf16LeMark + Utf16(table, false), Utf16BeMark + Utf16(table, true),
                                   Utf16LeMark + Utf16(tabbed, false), Utf16BeMark + Utf16(tabbed, true), tabbed,
                                   Bom + tabbed}) {
        const Read r = ReadOf(csv);
        ASSERT_EQ(r.problems, std::vector<std::string>{}) << csv;
        ASSERT_EQ(r.result.count, 2);
        EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "M\xFChle \x80");
        EXPECT_EQ((*r.table)[0].Linien[0], 7);
        EXPECT_EQ((*r.table)[0].Fahrzeugtyp, 3);
        EXPECT_EQ(TextOf((*r.table)[1].Haltestelle), "a;b\"");
    }
}

TEST(CsvTable, IgnoresColumnsBeyondTheTableThatAreEmptyEverywhere)
{
    // As a spreadsheet writes a table with something once typed into
    // columns O and P, then deleted.
    const std::string csv = Header.substr(0, Header.size() - 2) + ";;\r\n" + Row("a").substr(0, 17) + ";\"\";\r\n" +
                            std::string(16383, ';') + "\r\n" + Row("b").substr(0, 17) + "\r\n";
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 2);
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "a");
    EXPECT_EQ(TextOf((*r.table)[1].Haltestelle), "b");
}

TEST(CsvTable, NamesAColumnBeyondTheTableByItsSpreadsheetLetters)
{
    for (const auto& [column, letters] : std::vector<std::pair<int, std::string>>{
             {14, "O"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}}) {
        const std::string row = Row("a").substr(0, 17) + std::string(static_cast<std::size_t>(column - 13), ';') + "x\r\n";
        EXPECT_EQ(ReadOf(Header + row).problems, std::vector<std::string>{"Zeile 2" + Beyond(letters)});
    }
}

TEST(CsvTable, HeaderAloneGivesNoRecords)
{
    for (const std::string& csv : {Bom + Header, Header, Header + "\r\n;;\r\n"}) {
        const Read r = ReadOf(csv);
        EXPECT_EQ(r.problems, std::vector<std::string>{});
        EXPECT_EQ(r.result.count, 0);
    }
}

TEST(CsvTable, RecordsWithEveryByteSurviveTheTripThroughCsv)
{
    auto table = std::make_unique<TDatensaetze>();
    const std::vector<THaltestelle> records = EveryByteRecords();
    std::copy(records.begin(), records.end(), table->begin());
    std::string seen;
    for (const THaltestelle& r : records)
        seen += std::string(TextOf(r.Haltestelle)) + std::string(TextOf(r.Stadtteil)) + std::string(TextOf(r.Werbung));
    for (int b = 0; b < 256; ++b)
        ASSERT_NE(seen.find(static_cast<char>(b)), std::string::npos) << "byte " << b;

    const std::string csv = WriteCsv(*table, 4);
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 4);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const THaltestelle& back = (*r.table)[i];
        EXPECT_EQ(Meaning(back), Meaning(records[i])) << i;
        // Nothing but the text follows a length byte: the rest is zeros.
        EXPECT_EQ(std::string(back.Haltestelle.Chars + back.Haltestelle.Length, 30 - back.Haltestelle.Length),
                  std::string(30 - back.Haltestelle.Length, '\0'));
    }
    EXPECT_EQ((*r.table)[2].Stadtteil.Length, 30);
    EXPECT_EQ((*r.table)[2].Werbung.Length, 100);
    EXPECT_EQ(WriteCsv(*r.table, 4), csv);
}

TEST(CsvTable, ExampleFileSurvivesTheTripThroughCsv)
{
    testfiles::Window w;
    LoadRecords(w.table, w.indices, testfiles::Choose(HALTESTELLEN_EXAMPLE_FILE));
    const int count = w.indices.LastIndex() + 1;
    const std::string csv = WriteCsv(w.table, count);
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 20);
    // The example's unused bytes are zeros, so every byte comes back.
    EXPECT_EQ(std::memcmp(r.table->data(), w.table.data(), 20 * RecordSize), 0);
    EXPECT_EQ(WriteCsv(*r.table, count), csv);
}

}  // namespace
