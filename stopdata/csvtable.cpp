#include "csvtable.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "codepage.h"

namespace stopdata {

const std::array<std::string_view, CsvSpaltenAnzahl> CsvSpalten = {
    "Haltestelle", "Stadtteil", "Linie 1", "Linie 2", "Linie 3", "Linie 4",  "Linie 5",
    "Linie 6",     "Linie 7",   "Linie 8", "Linie 9", "Linie 10", "Werbung", "Fahrzeugtyp",
};

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr int HaltestelleSpalte = 0;
constexpr int StadtteilSpalte = 1;
constexpr int ErsteLinienSpalte = 2;
constexpr int WerbungSpalte = 12;
constexpr int FahrzeugtypSpalte = 13;

std::string Quoted(std::string_view cell)
{
    if (cell.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(cell);
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

template <typename Cells>
void AppendRow(std::string& csv, const Cells& cells)
{
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0)
            csv += ';';
        csv += Quoted(cells[k]);
    }
    csv += "\r\n";
}

bool IsUtf8(std::string_view s)
{
    for (std::size_t pos = 0; pos < s.size();)
        if (!NextUtf8(s, pos))
            return false;
    return true;
}

// A row split into cells, and the first quoting fault in it.
struct Row {
    std::vector<std::string> cells;
    int faultColumn = -1;
    const char* fault = nullptr;
};

// Reads the row at pos and moves pos past its line end, CRLF or LF.  A
// cell is quoted when it starts with '"'; a CR alone is part of a cell.
Row ReadRow(std::string_view csv, std::size_t& pos, char separator)
{
    Row row;
    const auto cellEnds = [&] {
        return pos == csv.size() || csv[pos] == separator || csv[pos] == '\n' ||
               csv.compare(pos, 2, "\r\n") == 0;
    };
    const auto fault = [&row](const char* what) {
        if (!row.fault) {
            row.fault = what;
            row.faultColumn = static_cast<int>(row.cells.size());
        }
    };
    for (;;) {
        std::string cell;
        if (pos < csv.size() && csv[pos] == '"') {
            for (++pos;;) {
                const std::size_t quote = csv.find('"', pos);
                if (quote == std::string_view::npos) {
                    fault("Anführungszeichen nicht geschlossen");
                    cell += csv.substr(pos);
                    row.cells.push_back(std::move(cell));
                    pos = csv.size();
                    return row;
                }
                cell += csv.substr(pos, quote - pos);
                pos = quote + 1;
                if (pos == csv.size() || csv[pos] != '"')
                    break;
                cell += '"';  // a doubled quote
                ++pos;
            }
            if (!cellEnds())
                fault("Text nach dem schließenden Anführungszeichen");
        }
        const std::size_t start = pos;
        while (!cellEnds())
            ++pos;
        cell += csv.substr(start, pos - start);
        row.cells.push_back(std::move(cell));
        if (pos == csv.size())
            return row;
        if (csv[pos] == separator) {
            ++pos;
            continue;
        }
        pos += csv[pos] == '\r' ? 2 : 1;
        return row;
    }
}

std::string_view WithoutBlanks(std::string_view cell)
{
    const std::size_t first = cell.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// Decimal digits only, leading zeros allowed, 0 to 255.
std::optional<int> ByteNumber(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), 256);
    }
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

// Lower case, "ß" as "ss": "STRASSENBAHN" and "Straßenbahn" read alike.
std::string Folded(std::string_view utf8)
{
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        if (utf8.compare(pos, 2, "ß") == 0 || utf8.compare(pos, 3, "ẞ") == 0) {
            out += "ss";
            pos += utf8[pos] == '\xC3' ? 1 : 2;
        } else {
            const char c = utf8[pos];
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return out;
}

std::optional<int> Fahrzeugtyp(std::string_view cell)
{
    for (std::size_t k = 0; k < FahrzeugtypNamen.size(); ++k)
        if (Folded(cell) == Folded(FahrzeugtypNamen[k]))
            return static_cast<int>(k);
    return ByteNumber(cell);
}

// What a vehicle type cell may hold.
std::string FahrzeugtypErwartet()
{
    std::string names;
    for (std::string_view name : FahrzeugtypNamen)
        names += std::string(name) + ", ";
    names.resize(names.size() - 2);
    return "erwartet " + names + " oder eine Zahl von 0 bis 255";
}

// The first character of a UTF-8 text that the code page cannot hold.
std::string FirstForeignCharacter(std::string_view utf8)
{
    char32_t c = 0xFFFD;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::optional<char32_t> next = NextUtf8(utf8, pos);
        if (!next || !CodePointToWin1252(*next)) {
            c = next.value_or(c);
            break;
        }
    }
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

std::string Zeile(int row)
{
    return "Zeile " + std::to_string(row);
}

std::string Spalte(int column)
{
    return ", Spalte " + (column < CsvSpaltenAnzahl ? std::string(CsvSpalten[static_cast<std::size_t>(column)])
                                                    : std::to_string(column + 1));
}

// Lists the first problems and counts the rest.
class Problems {
public:
    explicit Problems(CsvReadResult& result) : result_(result) {}

    void Add(std::string problem)
    {
        if (result_.problems.size() < MaxCsvProblems)
            result_.problems.push_back(std::move(problem));
        else
            ++result_.unlisted;
    }

private:
    CsvReadResult& result_;
};

bool AllEmpty(const std::vector<std::string>& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

// Reads the header row at pos and gives the separator it uses, or nothing
// when the row is not the header.
std::optional<char> ReadHeader(std::string_view csv, std::size_t& pos, Problems& problems)
{
    std::size_t semicolonEnd = pos;
    Row row = ReadRow(csv, semicolonEnd, ';');
    char separator = ';';
    pos = semicolonEnd;
    if (row.cells.size() == 1) {
        std::size_t commaEnd = 0;
        Row byComma = ReadRow(csv, commaEnd, ',');
        if (byComma.cells.size() > 1) {
            row = std::move(byComma);
            pos = commaEnd;
            separator = ',';
        }
    }
    if (row.fault) {
        problems.Add(Zeile(1) + Spalte(row.faultColumn) + ": " + row.fault);
        return std::nullopt;
    }
    if (AllEmpty(row.cells)) {
        problems.Add(Zeile(1) + ": Kopfzeile fehlt");
        return std::nullopt;
    }
    if (row.cells.size() != CsvSpalten.size()) {
        problems.Add(Zeile(1) + ": Kopfzeile mit " + std::to_string(row.cells.size()) + " statt 14 Spalten");
        return std::nullopt;
    }
    for (std::size_t k = 0; k < CsvSpalten.size(); ++k) {
        // The header is plain ASCII, the same in both encodings.
        if (row.cells[k] != CsvSpalten[k]) {
            problems.Add(Zeile(1) + ", Spalte " + std::to_string(k + 1) + ": „" + std::string(CsvSpalten[k]) + "“ erwartet");
            return std::nullopt;
        }
    }
    return separator;
}

}  // namespace

std::string WriteCsv(const TDatensaetze& table, int count)
{
    std::string csv(ByteOrderMark);
    AppendRow(csv, CsvSpalten);
    for (int i = 0; i < count && i < MaxDatensaetze; ++i) {
        const THaltestelle& r = table[static_cast<std::size_t>(i)];
        std::array<std::string, CsvSpaltenAnzahl> cells;
        cells[HaltestelleSpalte] = Win1252ToUtf8(TextOf(r.Haltestelle));
        cells[StadtteilSpalte] = Win1252ToUtf8(TextOf(r.Stadtteil));
        for (int k = 0; k < LinienAnzahl; ++k)
            cells[static_cast<std::size_t>(ErsteLinienSpalte + k)] = std::to_string(r.Linien[k]);
        cells[WerbungSpalte] = Win1252ToUtf8(TextOf(r.Werbung));
        cells[FahrzeugtypSpalte] = r.Fahrzeugtyp < FahrzeugtypAnzahl ? std::string(FahrzeugtypNamen[r.Fahrzeugtyp])
                                                                     : std::to_string(r.Fahrzeugtyp);
        AppendRow(csv, cells);
    }
    return csv;
}

CsvReadResult ReadCsv(std::string_view csv, const ComposeUtf8& compose, TDatensaetze& table)
{
    table.fill(THaltestelle{});
    CsvReadResult result;
    Problems problems(result);

    const bool marked = csv.substr(0, ByteOrderMark.size()) == ByteOrderMark;
    if (marked)
        csv.remove_prefix(ByteOrderMark.size());
    // Without the mark, a file that is not UTF-8 is what German Windows
    // writes.  The separators are ASCII, so each cell of a UTF-8 file is
    // UTF-8 too; only a file with the mark can hold a cell that is not.
    const bool utf8 = marked || IsUtf8(csv);

    std::size_t pos = 0;
    const std::optional<char> separator = ReadHeader(csv, pos, problems);
    if (!separator)
        return result;

    int dataRows = 0;
    for (int rowNumber = 2; pos < csv.size(); ++rowNumber) {
        const Row row = ReadRow(csv, pos, *separator);
        if (AllEmpty(row.cells))
            continue;
        if (++dataRows == MaxDatensaetze + 1)
            problems.Add(Zeile(rowNumber) + ": mehr als 500 Datensätze");
        if (row.fault) {
            problems.Add(Zeile(rowNumber) + Spalte(row.faultColumn) + ": " + row.fault);
            continue;
        }
        if (row.cells.size() != CsvSpalten.size()) {
            problems.Add(Zeile(rowNumber) + ": " + std::to_string(row.cells.size()) + " statt 14 Spalten");
            continue;
        }

        std::array<std::string, 3> texts;
        TLinienWerte lines{};
        int type = 0;
        bool rowOk = true;
        const auto refuse = [&](int column, const std::string& what) {
            problems.Add(Zeile(rowNumber) + Spalte(column) + ": " + what);
            rowOk = false;
        };
        for (int k = 0; k < CsvSpaltenAnzahl; ++k) {
            const std::string& raw = row.cells[static_cast<std::size_t>(k)];
            if (utf8 && !IsUtf8(raw)) {
                refuse(k, "kein gültiges UTF-8");
                continue;
            }
            const std::string cell = utf8 ? raw : Win1252ToUtf8(raw);
            if (k == HaltestelleSpalte || k == StadtteilSpalte || k == WerbungSpalte) {
                const std::size_t field = k == WerbungSpalte ? sizeof THaltestelle::Werbung.Chars
                                                             : sizeof THaltestelle::Haltestelle.Chars;
                const std::string composed = compose(cell);
                const std::optional<std::string> bytes = Utf8ToWin1252(composed);
                if (!bytes)
                    refuse(k, "Zeichen " + FirstForeignCharacter(composed) + " gibt es in Windows-1252 nicht");
                else if (bytes->size() > field)
                    refuse(k, "länger als " + std::to_string(field) + " Zeichen");
                else
                    texts[k == WerbungSpalte ? 2 : static_cast<std::size_t>(k)] = *bytes;
            } else if (k == FahrzeugtypSpalte) {
                const std::string_view value = WithoutBlanks(cell);
                const std::optional<int> t = Fahrzeugtyp(value);
                if (value.empty())
                    refuse(k, "leer; " + FahrzeugtypErwartet());
                else if (!t)
                    refuse(k, FahrzeugtypErwartet());
                else
                    type = *t;
            } else {
                const std::string_view value = WithoutBlanks(cell);
                const std::optional<int> line = value.empty() ? 0 : ByteNumber(value);
                if (!line)
                    refuse(k, "keine Zahl von 0 bis 255");
                else
                    lines[static_cast<std::size_t>(k - ErsteLinienSpalte)] = *line;
            }
        }
        if (rowOk && dataRows <= MaxDatensaetze)
            StoreFields(table, dataRows - 1, texts[0], texts[1], texts[2], lines, type);
    }
    result.count = std::min(dataRows, MaxDatensaetze);
    return result;
}

}  // namespace stopdata
