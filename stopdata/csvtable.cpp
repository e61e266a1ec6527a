#include "csvtable.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "codepage.h"
#include "csvreader.h"
#include "textcheck.h"

namespace stopdata {

const std::array<std::string_view, CsvSpaltenAnzahl> CsvSpalten = {
    "Haltestelle", "Stadtteil", "Linie 1", "Linie 2", "Linie 3", "Linie 4",  "Linie 5",
    "Linie 6",     "Linie 7",   "Linie 8", "Linie 9", "Linie 10", "Werbung", "Fahrzeugtyp",
};

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Utf16BeMark = "\xFE\xFF";
constexpr std::string_view Utf32LeMark = std::string_view("\xFF\xFE\0\0", 4);
constexpr std::string_view Utf32BeMark = std::string_view("\0\0\xFE\xFF", 4);
constexpr const char* Utf32 = "Zeichensatz UTF-32; bitte als UTF-8 speichern";
constexpr int HaltestelleSpalte = 0;
constexpr int StadtteilSpalte = 1;
constexpr int ErsteLinienSpalte = 2;
constexpr int WerbungSpalte = 12;
constexpr int FahrzeugtypSpalte = 13;

// Whether a text, after any apostrophes it begins with, begins as a
// spreadsheet's formula does.  Such a text is written with one apostrophe
// more, the mark of a text in spreadsheets, and reading takes one away, so
// that "=1+1" comes back as it was and "'=1+1" too.
bool LooksLikeFormula(std::string_view text)
{
    const std::size_t first = text.find_first_not_of('\'');
    return first != std::string_view::npos && std::string_view("=+-@").find(text[first]) != std::string_view::npos;
}

std::string AsText(std::string text)
{
    return LooksLikeFormula(text) ? "'" + text : text;
}

std::string WithoutTextMark(std::string text)
{
    if (text.starts_with('\'') && LooksLikeFormula(text))
        text.erase(0, 1);
    return text;
}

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

// A cell longer than this is kept only up to it and one byte more: no text
// that fits its field (100 characters, each at most 3 bytes of UTF-8 before
// composition) and no number comes near it.
constexpr std::size_t MaxCellBytes = 1024;

// As many columns as LibreOffice Calc and Excel have (A to XFD); a row of
// more is no spreadsheet's.
constexpr std::size_t MaxSpalten = 16384;

// Whether a row holds nothing: a table may have empty rows anywhere.
bool Empty(const CsvReader& row)
{
    return row.FirstFilledBeyond() == std::string_view::npos &&
           std::all_of(row.Cells().begin(), row.Cells().end(), [](std::string_view c) { return c.empty(); });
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

std::string Zeile(int row)
{
    return "Zeile " + std::to_string(row);
}

// The column's letters in a spreadsheet: A to Z, then AA, AB and so on.
std::string Buchstaben(std::size_t column)
{
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// A column as the spreadsheet shows it, by its letters, and a column of the
// table with its caption too: "Spalte A (Haltestelle)", "Spalte O".
std::string Spalte(std::size_t column)
{
    std::string name = ", Spalte " + Buchstaben(column);
    if (column < CsvSpalten.size())
        name += " (" + std::string(CsvSpalten[column]) + ")";
    return name;
}

std::string TooWide(int row)
{
    return Zeile(row) + ": mehr als " + std::to_string(MaxSpalten) + " Spalten";
}

std::string FilledBeyond(int row, std::size_t column)
{
    return Zeile(row) + Spalte(column) + ": nicht leer, aber nur die Spalten A bis N gehören zur Tabelle; Spalte " +
           Buchstaben(column) + " löschen";
}

// The text of a cell as read: UTF-8, or Windows-1252 made UTF-8.
std::string CellText(std::string_view raw, bool utf8)
{
    return utf8 ? std::string(raw) : Win1252ToUtf8(raw);
}

// Why a header row that is not the header may be so, when its first bytes
// tell: a character set this reader does not take, or no text at all.
std::optional<std::string> LikelyCause(std::string_view csv, std::size_t headerEnd)
{
    const auto zero = [&](std::size_t k) { return k < csv.size() && csv[k] == '\0'; };
    if (csv.size() >= 4 && ((!zero(0) && zero(1) && zero(2) && zero(3)) || (zero(0) && zero(1) && zero(2) && !zero(3))))
        return Zeile(1) + ": " + Utf32;
    if (csv.size() >= 2 && zero(0) != zero(1))
        return Zeile(1) + ": Zeichensatz UTF-16 ohne Byte-Order-Mark; bitte als UTF-8 speichern";
    const std::string_view header = csv.substr(0, std::min(headerEnd, MaxCellBytes));
    if (std::any_of(header.begin(), header.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
        }))
        return Zeile(1) + ": keine CSV-Tabelle, sondern Binärdaten (etwa eine Haltestellen-Datei)";
    return std::nullopt;
}

// Why the header row of a table is not its header.
std::optional<std::string> HeaderProblem(const CsvReader& row, bool utf8)
{
    if (row.Fault())
        return Zeile(1) + Spalte(row.FaultColumn()) + ": " + row.Fault();
    if (row.CellCount() > MaxSpalten)
        return TooWide(1);
    if (Empty(row))
        return Zeile(1) + ": Kopfzeile fehlt";
    if (row.CellCount() == 1) {
        // "Haltestelle" and then the separator the table uses.
        const std::string_view cell = row.Cells()[0];
        const std::string_view first = CsvSpalten[0];
        if (cell.size() > first.size() && cell.starts_with(first) && cell[first.size()] > ' ' &&
            cell[first.size()] < 0x7F)
            return Zeile(1) + ": Trennzeichen „" + cell[first.size()] +
                   "“ statt „;“, „,“ oder Tabulator; bitte mit „;“ speichern";
        return Zeile(1) + ": kein Trennzeichen „;“, „,“ oder Tabulator in der Kopfzeile";
    }
    if (row.CellCount() < CsvSpalten.size())
        return Zeile(1) + ": Kopfzeile mit " + std::to_string(row.CellCount()) + " statt 14 Spalten";
    if (row.FirstFilledBeyond() != std::string_view::npos)
        return FilledBeyond(1, row.FirstFilledBeyond());
    for (std::size_t k = 0; k < CsvSpalten.size(); ++k) {
        // The header is plain ASCII, the same in both encodings.
        std::string_view cell = row.Cells()[k];
        if (cell == CsvSpalten[k])
            continue;
        // A mark before a caption, as a second one at the start of the
        // file is read: it shows as nothing.
        if (utf8 && cell.starts_with(ByteOrderMark)) {
            cell.remove_prefix(ByteOrderMark.size());
            return Zeile(1) + Spalte(k) + ": U+FEFF (Byte-Order-Mark) vor " + Shown(cell) +
                   (cell == CsvSpalten[k] ? "; bitte dieses unsichtbare Zeichen löschen"
                                          : " statt „" + std::string(CsvSpalten[k]) + "“");
        }
        return Zeile(1) + Spalte(k) + ": " + Shown(CellText(cell, utf8)) + " statt „" + std::string(CsvSpalten[k]) +
               "“";
    }
    return std::nullopt;
}

// A table is in memory whole: a reader's buffer need not be larger.
std::size_t BufferBytes(std::string_view csv)
{
    return std::clamp<std::size_t>(csv.size(), 1, CsvBufferBytes);
}

// How the rows of a table are written.
struct Layout {
    char separator;
    CsvLineEnd lineEnd;
};

// Reads the header row into reader, made here for the separator the table
// uses: ";", or "," or a tab when the header row has no ";" but one of
// these.  The rows after it end as it ends.
Layout ReadHeader(std::string_view csv, std::optional<CsvReader>& reader)
{
    char separator = ';';
    for (char candidate : {';', ',', '\t'}) {
        separator = candidate;
        reader.emplace(CsvTextSource(csv), separator, CsvSpalten.size(), MaxCellBytes, BufferBytes(csv));
        reader->Next();
        if (reader->CellCount() > 1)
            break;
    }
    return {separator, reader->Ending() == CsvRowEnd::Cr ? CsvLineEnd::CrAlone : CsvLineEnd::LfOrCrlf};
}

// The encoding of a table without a byte-order mark, by its rows.
EncodingCheck CheckEncoding(std::string_view csv, const Layout& layout)
{
    EncodingCheck check;
    CsvReader rows(CsvTextSource(csv), layout.separator, 0, 0, BufferBytes(csv));
    for (std::uint64_t row = 1; rows.Next(); ++row) {
        check.Feed(csv.substr(rows.RowBegin(), rows.RowEnd() - rows.RowBegin()), row);
        rows.SetLineEnd(layout.lineEnd);
    }
    return check;
}

const char* LineEndName(CsvRowEnd ending)
{
    return ending == CsvRowEnd::Lf ? "LF" : ending == CsvRowEnd::CrLf ? "CRLF" : "CR allein";
}

// Whether a row holds the rows after it, or ends itself, with line ends
// that the header row's do not take: the rows end otherwise than it.
bool EndsOtherwise(std::string_view csv, const CsvReader& row, const Layout& layout)
{
    if (!row.StrayLineBreak())
        return false;
    if (row.CellCount() < CsvSpalten.size() || row.FirstFilledBeyond() != std::string_view::npos)
        return true;
    std::string_view text = csv.substr(row.RowBegin(), row.RowEnd() - row.RowBegin());
    text.remove_suffix(row.Ending() == CsvRowEnd::CrLf ? 2 : row.Ending() == CsvRowEnd::EndOfText ? 0 : 1);
    return text.ends_with(layout.lineEnd == CsvLineEnd::CrAlone ? '\n' : '\r');
}

std::string Mixed(const EncodingCheck& check)
{
    const int utf8 = static_cast<int>(check.FirstUtf8());
    const int other = static_cast<int>(check.FirstNotUtf8());
    return (utf8 == other ? Zeile(utf8) + " ist teils UTF-8, teils nicht"
                          : Zeile(utf8) + " ist UTF-8, " + Zeile(other) + " nicht") +
           ": die Tabelle mischt zwei Zeichensätze; bitte die falsch gezeigten Zeichen berichtigen und die Tabelle "
           "als UTF-8 speichern";
}

// UTF-16 of an even number of bytes as UTF-8.  A lone surrogate becomes
// U+FFFD, which no cell can take, so the table is refused where it stands.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    const auto unit = [&](std::size_t k) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[k]);
        const auto b = static_cast<unsigned char>(bytes[k + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    // At most 3 bytes of UTF-8 for 2 of UTF-16; pages not written to take
    // no memory.
    out.reserve(bytes.size() / 2 * 3);
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        char32_t c = unit(k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 3 < bytes.size()) {
            const char32_t low = unit(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            }
        }
        AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    return out;
}

// The table's bytes as the reader takes them: UTF-16 made UTF-8, a UTF-8
// mark left out.
struct Decoded {
    std::string_view csv;
    // One mark: a second one, in UTF-8 or UTF-16, is a character of the
    // header row.
    bool marked = false;
    // A file cut off in the middle of a character; the rest is read, and
    // the end named once it is known in which row it lies.
    bool brokenEnd = false;
};

// The table decoded, UTF-16 into fromUtf16; nothing for UTF-32.
std::optional<Decoded> Decode(std::string_view csv, std::string& fromUtf16)
{
    const auto startsWith = [&csv](std::string_view mark) { return csv.substr(0, mark.size()) == mark; };
    if (startsWith(Utf32LeMark) || startsWith(Utf32BeMark))
        return std::nullopt;
    if (startsWith(Utf16LeMark) || startsWith(Utf16BeMark)) {
        fromUtf16 = Utf16ToUtf8(csv.substr(2, (csv.size() - 2) / 2 * 2), startsWith(Utf16BeMark));
        return Decoded{fromUtf16, true, csv.size() % 2 == 1};
    }
    if (startsWith(ByteOrderMark))
        return Decoded{csv.substr(ByteOrderMark.size()), true};
    return Decoded{csv};
}

// What the header row tells of the rows after it.
struct Header {
    Layout layout;
    CsvRowEnd ending;  // the header row's own
    EncodingCheck encoding;
    bool utf8;  // the cells are UTF-8, not Windows-1252
};

// A cell of a data row: its bytes and where it stands.
struct Cell {
    std::string_view raw;
    int row;
    int column;

    // Kept only in part: too long for any column.
    bool Cut() const { return raw.size() > MaxCellBytes; }
    std::string Where() const { return Zeile(row) + Spalte(static_cast<std::size_t>(column)); }
};

// One reading of a table into records: what it tells, and its result.
class TableReader {
public:
    TableReader(const CsvReadOptions& options, TDatensaetze& table) : options_(options), table_(table) {}

    CsvReadResult Read(std::string_view csv);

private:
    void Problem(const std::string& what)
    {
        ++result_.problems;
        options_.problem(what);
    }
    void Refuse(const Cell& cell, const std::string& what) { Problem(cell.Where() + ": " + what); }

    std::optional<Header> ReadHeaderRow(const Decoded& text, std::optional<CsvReader>& reader);
    int ReadRows(const Decoded& text, CsvReader& reader, const Header& header);
    std::optional<std::string> ShapeProblem(std::string_view csv, const CsvReader& row, int rowNumber,
                                            const Header& header) const;
    void ReadRecord(const CsvReader& row, int rowNumber, int slot);
    std::optional<std::string> Text(const Cell& cell, std::size_t field);
    std::optional<int> Line(const Cell& cell);
    std::optional<int> Type(const Cell& cell);

    const CsvReadOptions& options_;
    TDatensaetze& table_;
    CsvReadResult result_;
    bool utf8_ = true;
};

CsvReadResult TableReader::Read(std::string_view csv)
{
    table_.fill(THaltestelle{});
    std::string fromUtf16;
    const std::optional<Decoded> text = Decode(csv, fromUtf16);
    if (!text) {
        Problem(Zeile(1) + ": " + Utf32);
        return result_;
    }
    std::optional<CsvReader> reader;
    const std::optional<Header> header = ReadHeaderRow(*text, reader);
    if (!header)
        return result_;
    utf8_ = header->utf8;
    result_.count = std::min(ReadRows(*text, *reader, *header), MaxDatensaetze);
    return result_;
}

// Reads the header row into reader; nothing when the table is refused for
// it, or for mixing two encodings.
std::optional<Header> TableReader::ReadHeaderRow(const Decoded& text, std::optional<CsvReader>& reader)
{
    const Layout layout = ReadHeader(text.csv, reader);
    const CsvReader& row = *reader;
    // Without the mark, a file that holds no UTF-8 is what German Windows
    // writes.  The separators are ASCII, so each cell of a UTF-8 file is
    // UTF-8 too; only a file with the mark can hold a cell that is not.
    const EncodingCheck encoding = text.marked ? EncodingCheck() : CheckEncoding(text.csv, layout);
    const bool utf8 = encoding.Result() != EncodingCheck::Encoding::Windows1252;
    if (const std::optional<std::string> problem = HeaderProblem(row, utf8)) {
        Problem(LikelyCause(text.csv, row.RowEnd()).value_or(*problem));
        return std::nullopt;
    }
    if (encoding.Result() == EncodingCheck::Encoding::Mixed) {
        Problem(Mixed(encoding));
        return std::nullopt;
    }
    return Header{layout, row.Ending(), encoding, utf8};
}

// Reads the rows after the header as records; gives how many data rows the
// table has.
int TableReader::ReadRows(const Decoded& text, CsvReader& reader, const Header& header)
{
    reader.SetLineEnd(header.layout.lineEnd);
    const CsvReader& row = reader;
    int dataRows = 0;
    int firstBeyond = 0;  // the row of the 501st record
    // The row in which the table ends.
    int endRow = header.ending == CsvRowEnd::EndOfText ? 1 : 2;
    bool noted = utf8_;
    for (int rowNumber = 2; reader.Next(); ++rowNumber) {
        endRow = row.Ending() == CsvRowEnd::EndOfText ? rowNumber : rowNumber + 1;
        if (!noted && static_cast<std::uint64_t>(rowNumber) >= header.encoding.FirstNotUtf8()) {
            options_.note("Hinweis: " + Zeile(rowNumber) +
                          " ist kein gültiges UTF-8; die Tabelle wird darum als Windows-1252 gelesen");
            noted = true;
        }
        if (!row.Fault() && row.CellCount() <= MaxSpalten && Empty(row))
            continue;
        // Beyond the records a file can hold, rows are only counted.
        if (++dataRows > MaxDatensaetze) {
            firstBeyond = firstBeyond ? firstBeyond : rowNumber;
            continue;
        }
        if (const std::optional<std::string> problem = ShapeProblem(text.csv, row, rowNumber, header))
            Problem(*problem);
        else
            ReadRecord(row, rowNumber, dataRows - 1);
    }
    if (dataRows > MaxDatensaetze)
        Problem(Zeile(firstBeyond) + ": mehr als 500 Datensätze, die Tabelle hat " + std::to_string(dataRows) +
                " Datenzeilen");
    if (text.brokenEnd)
        Problem(Zeile(endRow) + ": die Datei endet mitten in einem Zeichen (UTF-16 mit ungerader Zahl von Bytes)");
    return dataRows;
}

// Why a data row is no record, before its cells are looked at: a quote,
// its line end, its number of cells.
std::optional<std::string> TableReader::ShapeProblem(std::string_view csv, const CsvReader& row, int rowNumber,
                                                     const Header& header) const
{
    if (row.Fault())
        return Zeile(rowNumber) + Spalte(row.FaultColumn()) + ": " + row.Fault();
    if (EndsOtherwise(csv, row, header.layout))
        return Zeile(rowNumber) + ": die Zeilen enden mit " +
               (header.layout.lineEnd == CsvLineEnd::CrAlone ? "LF" : "CR allein") + ", die Kopfzeile aber mit " +
               LineEndName(header.ending) +
               "; bitte die Tabelle mit gleichen Zeilenenden speichern (etwa erneut aus der Tabellenkalkulation)";
    if (row.CellCount() > MaxSpalten)
        return TooWide(rowNumber);
    if (row.CellCount() < CsvSpalten.size())
        return Zeile(rowNumber) + ": " + std::to_string(row.CellCount()) + " statt 14 Spalten";
    if (row.FirstFilledBeyond() != std::string_view::npos)
        return FilledBeyond(rowNumber, row.FirstFilledBeyond());
    return std::nullopt;
}

// Stores the row's cells in slot, when every one of them can be stored;
// each cell that cannot is told, in the order of the columns.
void TableReader::ReadRecord(const CsvReader& row, int rowNumber, int slot)
{
    const auto cell = [&](int column) {
        return Cell{row.Cells()[static_cast<std::size_t>(column)], rowNumber, column};
    };
    const std::optional<std::string> name = Text(cell(HaltestelleSpalte), sizeof THaltestelle::Haltestelle.Chars);
    const std::optional<std::string> district = Text(cell(StadtteilSpalte), sizeof THaltestelle::Stadtteil.Chars);
    TLinienWerte lines{};
    bool linesOk = true;
    for (int k = 0; k < LinienAnzahl; ++k) {
        const std::optional<int> line = Line(cell(ErsteLinienSpalte + k));
        linesOk = linesOk && line;
        lines[static_cast<std::size_t>(k)] = line.value_or(0);
    }
    const std::optional<std::string> werbung = Text(cell(WerbungSpalte), sizeof THaltestelle::Werbung.Chars);
    const std::optional<int> type = Type(cell(FahrzeugtypSpalte));
    if (name && district && linesOk && werbung && type)
        StoreFields(table_, slot, *name, *district, *werbung, lines, *type);
}

// A text cell as its field stores it, in Windows-1252: composed, without
// the mark of a text, cut when asked; nothing when it cannot be stored.
std::optional<std::string> TableReader::Text(const Cell& cell, std::size_t field)
{
    // Of a cell kept only in part, its last character may be cut too.
    const std::string_view whole = cell.Cut() && utf8_ ? WithoutLastCharacter(cell.raw) : cell.raw;
    if (utf8_ && !IsUtf8(whole)) {
        Refuse(cell, Shown(whole) + " ist kein gültiges UTF-8");
        return std::nullopt;
    }
    const std::string text = options_.compose(WithoutTextMark(CellText(whole, utf8_)));
    const std::size_t length = CharacterCount(text);
    const bool tooLong = cell.Cut() || length > field;
    const std::string_view stored = options_.cutLongTexts ? FirstCharacters(text, field) : text;
    const std::string foreign = ForeignCharacters(stored);
    if (!foreign.empty())
        Refuse(cell, Shown(text) + ": " + foreign + " gibt es in Windows-1252 nicht");
    if (tooLong && !options_.cutLongTexts) {
        // Of a cell kept only in part, its characters are more than those
        // kept.
        Refuse(cell, Shown(text) + " hat " + (cell.Cut() ? "mehr als " : "") + std::to_string(length) +
                         " Zeichen, erlaubt sind " + std::to_string(field));
        ++result_.tooLong;
        return std::nullopt;
    }
    if (!foreign.empty())
        return std::nullopt;
    if (tooLong)
        result_.cuts.push_back(cell.Where() + ": " + Shown(text) + " gekürzt auf " + Shown(stored, field));
    return Utf8ToWin1252(stored).value_or("");
}

// A line number cell: empty for 0.  A cell kept only in part is no number.
std::optional<int> TableReader::Line(const Cell& cell)
{
    const std::string text = CellText(cell.raw, utf8_);
    const std::string_view value = WithoutBlanks(text);
    const std::optional<int> line = cell.Cut() ? std::nullopt : value.empty() ? 0 : ByteNumber(value);
    if (!line)
        Refuse(cell, Shown(text) + " ist keine Zahl von 0 bis 255");
    return line;
}

// A vehicle type cell: a type's name or number.  A cell kept only in part
// is no type.
std::optional<int> TableReader::Type(const Cell& cell)
{
    const std::string text = CellText(cell.raw, utf8_);
    const std::string_view value = WithoutBlanks(text);
    const std::optional<int> type = cell.Cut() ? std::nullopt : Fahrzeugtyp(value);
    if (value.empty() && !cell.Cut())
        Refuse(cell, "leer; " + FahrzeugtypErwartet());
    else if (!type)
        Refuse(cell, Shown(text) + " ist kein Fahrzeugtyp; " + FahrzeugtypErwartet());
    return type;
}

}  // namespace

std::string WriteCsv(const TDatensaetze& table, int count)
{
    std::string csv(ByteOrderMark);
    AppendRow(csv, CsvSpalten);
    for (int i = 0; i < count && i < MaxDatensaetze; ++i) {
        const THaltestelle& r = table[static_cast<std::size_t>(i)];
        std::array<std::string, CsvSpaltenAnzahl> cells;
        cells[HaltestelleSpalte] = AsText(Win1252ToUtf8(TextOf(r.Haltestelle)));
        cells[StadtteilSpalte] = AsText(Win1252ToUtf8(TextOf(r.Stadtteil)));
        for (int k = 0; k < LinienAnzahl; ++k)
            cells[static_cast<std::size_t>(ErsteLinienSpalte + k)] = std::to_string(r.Linien[k]);
        cells[WerbungSpalte] = AsText(Win1252ToUtf8(TextOf(r.Werbung)));
        cells[FahrzeugtypSpalte] = r.Fahrzeugtyp < FahrzeugtypAnzahl ? std::string(FahrzeugtypNamen[r.Fahrzeugtyp])
                                                                     : std::to_string(r.Fahrzeugtyp);
        AppendRow(csv, cells);
    }
    return csv;
}

CsvReadResult ReadCsv(std::string_view csv, const CsvReadOptions& options, TDatensaetze& table)
{
    return TableReader(options, table).Read(csv);
}

}  // namespace stopdata
