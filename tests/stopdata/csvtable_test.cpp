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
};

Read ReadOf(const std::string& csv)
{
    Read r;
    r.result = ReadCsv(csv, AsIs, *r.table);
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

TEST(CsvTable, RefusesBadInputsNamingRowAndColumn)
{
    struct Case {
        std::string csv;
        std::vector<std::string> problems;
    };
    const std::string longName = Repeat("x", 31);
    const Case cases[] = {
        {"", {"Zeile 1: Kopfzeile fehlt"}},
        {Bom, {"Zeile 1: Kopfzeile fehlt"}},
        {"\r\n" + Header, {"Zeile 1: Kopfzeile fehlt"}},
        {"Haltestelle;Stadtteil\r\n", {"Zeile 1: Kopfzeile mit 2 statt 14 Spalten"}},
        {Header.substr(0, Header.size() - 2) + ";Notiz\r\n", {"Zeile 1" + Beyond("O")}},
        {"Haltestelle;Stadtteil;Linie1" + Header.substr(29), {"Zeile 1, Spalte 3: „Linie 1“ erwartet"}},
        {"haltestelle" + Header.substr(11), {"Zeile 1, Spalte 1: „Haltestelle“ erwartet"}},
        {"\"Haltestelle" + Header, {"Zeile 1, Spalte Haltestelle: Anführungszeichen nicht geschlossen"}},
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
         {"Zeile 2, Spalte Haltestelle: Zeichen U+1F68F gibt es in Windows-1252 nicht"}},
        {Utf16BeMark + Utf16(Header + Row("a") + Row("Bus 🚏"), true),
         {"Zeile 3, Spalte Haltestelle: Zeichen U+1F68F gibt es in Windows-1252 nicht"}},
        {Utf16LeMark + Utf16(Header, false) + std::string("\x00\xD8", 2) + Utf16(Row(""), false),
         {"Zeile 2, Spalte Haltestelle: Zeichen U+FFFD gibt es in Windows-1252 nicht"}},
        {Utf16BeMark + Utf16(Header + Row("a"), true) + "x", {"Zeile 3: 1 statt 14 Spalten"}},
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
        {Header + Row("a") + "\"", {"Zeile 3, Spalte Haltestelle: Anführungszeichen nicht geschlossen"}},
        {Header + Row("a") + ";;\"", {"Zeile 3, Spalte Linie 1: Anführungszeichen nicht geschlossen"}},
        {Header + "\"\r\n", {"Zeile 2, Spalte Haltestelle: Anführungszeichen nicht geschlossen"}},
        {Header + ";;;;;;;;;;;;;;;\"", {"Zeile 2, Spalte P: Anführungszeichen nicht geschlossen"}},
        // Cells far longer than any field: kept only in part, refused.
        {Header + Row(Repeat("x", 5000)), {"Zeile 2, Spalte Haltestelle: länger als 30 Zeichen"}},
        {Header + Row("\"" + Repeat("\"\"", 3000) + "\""), {"Zeile 2, Spalte Haltestelle: länger als 30 Zeichen"}},
        {Header + Row("a", Repeat("0", 2000)), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "", Repeat(" ", 2000) + "Bus"),
         {"Zeile 2, Spalte Fahrzeugtyp: erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl von 0 "
          "bis 255"}},
        {Bom + Header + Row("M\xFChle"), {"Zeile 2, Spalte Haltestelle: kein gültiges UTF-8"}},
        {Header + Row("Łódź"), {"Zeile 2, Spalte Haltestelle: Zeichen U+0141 gibt es in Windows-1252 nicht"}},
        {Header + Row("Bus \xF0\x9F\x9A\x8F"), {"Zeile 2, Spalte Haltestelle: Zeichen U+1F68F gibt es in Windows-1252 nicht"}},
        // U+0080 is a control character that Windows-1252 has no byte for.
        {Header + Row("\xC2\x80"), {"Zeile 2, Spalte Haltestelle: Zeichen U+0080 gibt es in Windows-1252 nicht"}},
        {Header + Row(longName), {"Zeile 2, Spalte Haltestelle: länger als 30 Zeichen"}},
        {Header + ";" + Repeat("ö", 31) + Row("").substr(1), {"Zeile 2, Spalte Stadtteil: länger als 30 Zeichen"}},
        {Header + ";;;;;;;;;;;;" + Repeat("ä", 101) + ";Bus\r\n", {"Zeile 2, Spalte Werbung: länger als 100 Zeichen"}},
        {Header + Row("a", "+5"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "5,0"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "$FF"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "256"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "99999999999999999999"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "-1"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "1 2"), {"Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255"}},
        {Header + Row("a", "", ""),
         {"Zeile 2, Spalte Fahrzeugtyp: leer; erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl "
          "von 0 bis 255"}},
        {Header + Row("a", "", "  "),
         {"Zeile 2, Spalte Fahrzeugtyp: leer; erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl "
          "von 0 bis 255"}},
        {Header + Row("a", "", "Tram"),
         {"Zeile 2, Spalte Fahrzeugtyp: erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl von 0 "
          "bis 255"}},
        {Header + Row("a", "", "256"),
         {"Zeile 2, Spalte Fahrzeugtyp: erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl von 0 "
          "bis 255"}},
        {Header + Row("\"a\"b"), {"Zeile 2, Spalte Haltestelle: Text nach dem schließenden Anführungszeichen"}},
        {Header + ";;;;;;;;;;;;\"offen;Bus\r\n", {"Zeile 2, Spalte Werbung: Anführungszeichen nicht geschlossen"}},
        // Rows are counted as a spreadsheet counts them: a line break inside
        // quotes is no new row, an empty row is one.
        {Header + Row("\"a\nb\"") + "\r\n" + Row("c", "x") + Row("d", "", "?"),
         {"Zeile 4, Spalte Linie 1: keine Zahl von 0 bis 255",
          "Zeile 5, Spalte Fahrzeugtyp: erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl von 0 bis "
          "255"}},
        {Header + Row(longName, "300", ""),
         {"Zeile 2, Spalte Haltestelle: länger als 30 Zeichen", "Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255",
          "Zeile 2, Spalte Fahrzeugtyp: leer; erwartet Bus, Straßenbahn, S-Bahn, U-Bahn, sonstiges oder eine Zahl "
          "von 0 bis 255"}},
        {Header + Repeat(Row("a") + "\r\n", 500) + Row("b") + Row("c"), {"Zeile 1002: mehr als 500 Datensätze"}},
        {Header + Repeat(Row("a"), 501) + Row("b", "x"),
         {"Zeile 502: mehr als 500 Datensätze", "Zeile 503, Spalte Linie 1: keine Zahl von 0 bis 255"}},
    };
    for (const Case& c : cases) {
        const Read r = ReadOf(c.csv);
        EXPECT_EQ(r.result.problems, c.problems) << c.csv.substr(0, 200);
        EXPECT_EQ(r.result.unlisted, 0);
    }
}

TEST(CsvTable, ListsTheFirstTwentyProblemsAndCountsTheRest)
{
    const Read r = ReadOf(Header + Repeat(Row("a", "x"), 25));
    ASSERT_EQ(r.result.problems.size(), 20u);
    EXPECT_EQ(r.result.problems.front(), "Zeile 2, Spalte Linie 1: keine Zahl von 0 bis 255");
    EXPECT_EQ(r.result.problems.back(), "Zeile 21, Spalte Linie 1: keine Zahl von 0 bis 255");
    EXPECT_EQ(r.result.unlisted, 5);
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
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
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

TEST(CsvTable, ReadsWindows1252WithoutMark)
{
    const std::string csv = Header + "M\xFChlenweg;Gr\xFCnau;3;;;;;;;;;;\x80 5 \x84Zoo\x93;Stra\xDF" "enbahn\r\n";
    const Read r = ReadOf(csv);
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 1);
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "M\xFChlenweg");
    EXPECT_EQ(TextOf((*r.table)[0].Stadtteil), "Gr\xFCnau");
    EXPECT_EQ(TextOf((*r.table)[0].Werbung), "\x80 5 \x84Zoo\x93");
    EXPECT_EQ((*r.table)[0].Fahrzeugtyp, 1);
    // The same text as UTF-8 without mark is read as UTF-8, not as the
    // two Windows-1252 characters of each umlaut.
    const Read utf8 = ReadOf(Header + Row("Mühlenweg"));
    ASSERT_EQ(utf8.result.count, 1);
    EXPECT_EQ(TextOf((*utf8.table)[0].Haltestelle), "M\xFChlenweg");
}

TEST(CsvTable, FullFieldsAndFiveHundredRowsAreAccepted)
{
    const Read r = ReadOf(Header + Repeat(Repeat("Ä", 30) + ";" + Repeat("ß", 30) + ";1;2;3;4;5;6;7;8;9;10;" +
                                              Repeat("€", 100) + ";sonstiges\r\n\r\n",
                                          500));
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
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
        ASSERT_EQ(r.result.problems, std::vector<std::string>{}) << csv;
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
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 2);
    EXPECT_EQ(TextOf((*r.table)[0].Haltestelle), "a");
    EXPECT_EQ(TextOf((*r.table)[1].Haltestelle), "b");
}

TEST(CsvTable, NamesAColumnBeyondTheTableByItsSpreadsheetLetters)
{
    for (const auto& [column, letters] : std::vector<std::pair<int, std::string>>{
             {14, "O"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}}) {
        const std::string row = Row("a").substr(0, 17) + std::string(static_cast<std::size_t>(column - 13), ';') + "x\r\n";
        EXPECT_EQ(ReadOf(Header + row).result.problems, std::vector<std::string>{"Zeile 2" + Beyond(letters)});
    }
}

TEST(CsvTable, HeaderAloneGivesNoRecords)
{
    for (const std::string& csv : {Bom + Header, Header, Header + "\r\n;;\r\n"}) {
        const Read r = ReadOf(csv);
        EXPECT_EQ(r.result.problems, std::vector<std::string>{});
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
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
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
    ASSERT_EQ(r.result.problems, std::vector<std::string>{});
    ASSERT_EQ(r.result.count, 20);
    // The example's unused bytes are zeros, so every byte comes back.
    EXPECT_EQ(std::memcmp(r.table->data(), w.table.data(), 20 * RecordSize), 0);
    EXPECT_EQ(WriteCsv(*r.table, count), csv);
}

}  // namespace
