// Fuzz target for the record file: arbitrary bytes are loaded as a record
// file through the in-memory file system, and the loaded table is then
// worked the way the window works it, every result checked on the way.
//
// The whole input is the file.  Its trailing part shorter than a record,
// which loading ignores, is a script of operations: one byte picks an
// operation, the bytes after it are its arguments, and past the end every
// byte reads 0.  A failed check aborts, which the fuzzer reports as a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "memoryfilesystem.h"
#include "rearrange.h"
#include "recordfile.h"
#include "search.h"

using namespace stopdata;

namespace {

const std::string Folder = "/daten";
const std::string FilePath = Folder + "/halte.dat";
const FileChooser Choose = [] { return std::optional<std::string>(FilePath); };

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

class Script {
public:
    explicit Script(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    int Byte() { return AtEnd() ? 0 : static_cast<unsigned char>(bytes_[pos_++]); }
    int Word()
    {
        const int high = Byte();
        return high << 8 | Byte();
    }
    // A slider position, a little beyond the table on both sides.
    int Index() { return Word() % (MaxDatensaetze + 20) - 10; }
    // A line editor's value: any 16-bit number, as pasted text can give.
    int Line() { return static_cast<std::int16_t>(Word()); }
    std::string Text()
    {
        const auto length = static_cast<std::size_t>(Byte());
        const std::string text(bytes_.substr(pos_, length));
        pos_ += text.size();
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The window: the table, its indices and hit list, the file system it
// loads from and saves to, and what LastIndex must be after each step.
struct Window {
    explicit Window(TDatensaetze& blank) : table(blank) {}
    TDatensaetze& table;
    int notified = 0;
    RecordIndices indices{[this] { ++notified; }};
    int lastIndex = 0;
    TTreffer treffer{};
    int trefferAnzahl = 0;
    memoryfs::MemoryFileSystem fs;
};

bool SameRecords(const TDatensaetze& a, const TDatensaetze& b, int from, int to)
{
    return from >= to || std::memcmp(&a[static_cast<std::size_t>(from)], &b[static_cast<std::size_t>(from)],
                                     static_cast<std::size_t>(to - from) * RecordSize) == 0;
}

std::string_view BytesOf(const THaltestelle& r)
{
    return {reinterpret_cast<const char*>(&r), RecordSize};
}

// Whether bytes are records 0 .. count-1 of the table, back to back.
bool HoldsRecords(std::string_view bytes, const TDatensaetze& table, int count)
{
    return bytes.size() == static_cast<std::size_t>(count) * RecordSize &&
           std::memcmp(bytes.data(), table.data(), bytes.size()) == 0;
}

// AddressSanitizer cannot see a read past a text inside the record, so the
// bounds are checked here.
template <std::size_t N>
void RequireInside(const TShortString<N>& field)
{
    const std::string_view text = TextOf(field);
    Require(text.data() == field.Chars && text.size() <= N, "a text lies inside its own field");
}

template <std::size_t N>
bool ZeroAfterText(const TShortString<N>& field)
{
    const std::size_t end = TextOf(field).size();
    return std::all_of(field.Chars + end, field.Chars + N, [](char c) { return c == 0; });
}

bool AllZero(const THaltestelle& r)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    return std::all_of(bytes, bytes + RecordSize, [](unsigned char b) { return b == 0; });
}

// Length bytes come only from a loaded file or from storing fields, so the
// texts are checked after those two; other steps only move whole records.
void RequireTextsInside(const THaltestelle& r)
{
    RequireInside(r.Haltestelle);
    RequireInside(r.Stadtteil);
    RequireInside(r.Werbung);
}

void RequireIndicesSound(const Window& w)
{
    const int last = w.indices.LastIndex();
    const int current = w.indices.CurrentIndex();
    Require(last == w.lastIndex, "LastIndex follows the records held");
    Require(last >= 0 && last < MaxDatensaetze, "LastIndex names a slot");
    Require(current >= 0 && current <= last, "CurrentIndex lies in 0 .. LastIndex");
}

// Every byte survives the trip through the window's UTF-8 fields, and every
// text a field takes back gives the same UTF-8 again.
void RequireCodePageRoundTrip(std::string_view bytes)
{
    const std::optional<std::string> back = Utf8ToWin1252(Win1252ToUtf8(bytes));
    Require(back && *back == bytes, "Windows-1252 survives UTF-8 and back");
    if (const std::optional<std::string> win = Utf8ToWin1252(bytes))
        Require(Win1252ToUtf8(*win) == bytes, "accepted UTF-8 survives Windows-1252 and back");
}

// A text as typed into a field.
std::string TypedText(Script& s)
{
    std::string text = s.Text();
    RequireCodePageRoundTrip(text);
    return text;
}

void RequireMovedTo(const Window& w, int current, int expected)
{
    Require(w.indices.CurrentIndex() == expected, "CurrentIndex moves as the slider rules say");
    Require(w.notified == (expected != current ? 1 : 0), "a change of CurrentIndex notifies once");
}

void Load(Window& w)
{
    const std::string& file = *w.fs.Contents(FilePath);
    const int n = static_cast<int>(std::min<std::size_t>(file.size() / RecordSize, MaxDatensaetze + 1));
    const TDatensaetze before = w.table;
    const int last = w.indices.LastIndex();
    const int current = w.indices.CurrentIndex();
    w.notified = 0;
    try {
        LoadRecords(w.table, w.indices, Choose, w.fs);
        Require(n <= MaxDatensaetze, "a file of more than 500 records is refused");
    } catch (const ETooManyRecords&) {
        Require(n > MaxDatensaetze, "only a file of more than 500 records is refused");
        Require(SameRecords(before, w.table, 0, MaxDatensaetze), "a refused file changes no record");
        RequireMovedTo(w, current, current);
        return;
    }
    Require(w.fs.OpenDescriptors() == 0, "loading closes the file");
    Require(HoldsRecords(std::string_view(file).substr(0, static_cast<std::size_t>(n) * RecordSize), w.table, n),
            "the records are the file's");
    for (const THaltestelle& r : w.table)
        RequireTextsInside(r);
    for (int i = n; i <= last; ++i)
        Require(AllZero(w.table[static_cast<std::size_t>(i)]), "a slot up to the old LastIndex is blank, every byte 0");
    Require(SameRecords(before, w.table, std::max(n, last + 1), MaxDatensaetze),
            "slots above the old LastIndex and the file keep their records");
    if (n > 0)
        w.lastIndex = n - 1;
    RequireMovedTo(w, current, std::min(current, w.lastIndex));
}

void Save(Window& w)
{
    const int count = w.indices.LastIndex() + 1;
    SaveRecords(w.table, w.indices, Choose, w.fs);
    const std::string* file = w.fs.Contents(FilePath);
    Require(file && HoldsRecords(*file, w.table, count), "the file holds records 0 .. LastIndex");
    Require(w.fs.Names() == std::vector<std::string>{"/", Folder, FilePath}, "no temporary file is left");
    Require(w.fs.OpenDescriptors() == 0, "saving closes every file");

    const TDatensaetze before = w.table;
    const int current = w.indices.CurrentIndex();
    Load(w);
    Require(SameRecords(before, w.table, 0, MaxDatensaetze), "loading what was saved gives the same table");
    RequireMovedTo(w, current, current);
}

void Show(Window& w, Script& s)
{
    const int value = s.Index();
    const int current = w.indices.CurrentIndex();
    w.notified = 0;
    w.indices.SetCurrentIndex(value);
    RequireMovedTo(w, current, std::clamp(value, 0, w.lastIndex));
    const THaltestelle& r = w.table[static_cast<std::size_t>(w.indices.CurrentIndex())];
    RequireCodePageRoundTrip(TextOf(r.Haltestelle));
    RequireCodePageRoundTrip(TextOf(r.Stadtteil));
    RequireCodePageRoundTrip(TextOf(r.Werbung));
}

// "Ändern": the fields into the record shown.
void Store(Window& w, Script& s)
{
    const std::string name = TypedText(s);
    const std::string district = TypedText(s);
    const std::string werbung = TypedText(s);
    TLinienWerte lines{};
    for (int& line : lines)
        line = s.Line();
    const int type = s.Byte();
    const std::optional<int> fahrzeugtyp = type == 255 ? std::nullopt : std::optional<int>(type);

    const int slot = w.indices.CurrentIndex();
    const TDatensaetze before = w.table;
    StoreFields(w.table, slot, name, district, werbung, lines, fahrzeugtyp);

    const THaltestelle& r = w.table[static_cast<std::size_t>(slot)];
    RequireTextsInside(r);
    Require(TextOf(r.Haltestelle) == std::string_view(name).substr(0, 30), "the name is stored, cut to 30");
    Require(TextOf(r.Stadtteil) == std::string_view(district).substr(0, 30), "the district is stored, cut to 30");
    Require(TextOf(r.Werbung) == std::string_view(werbung).substr(0, 100), "the advertising is stored, cut to 100");
    Require(ZeroAfterText(r.Haltestelle) && ZeroAfterText(r.Stadtteil) && ZeroAfterText(r.Werbung),
            "every byte after a stored text is 0");
    for (std::size_t k = 0; k < lines.size(); ++k)
        Require(r.Linien[k] == (lines[k] & 0xFF), "a line keeps its low 8 bits");
    Require(r.Fahrzeugtyp == fahrzeugtyp.value_or(before[static_cast<std::size_t>(slot)].Fahrzeugtyp),
            "the vehicle type is stored, or kept when none is given");
    Require(SameRecords(before, w.table, 0, slot) && SameRecords(before, w.table, slot + 1, MaxDatensaetze),
            "storing changes only the record shown");
}

// "Neuer Datensatz": stores the fields, then one record more, while there
// is a slot for it.
void Add(Window& w, Script& s)
{
    Store(w, s);
    if (w.lastIndex == MaxDatensaetze - 1)
        return;
    const int current = w.indices.CurrentIndex();
    w.notified = 0;
    w.indices.SetLastIndex(++w.lastIndex);
    RequireMovedTo(w, current, current);
}

void Delete(Window& w)
{
    const int p = w.indices.CurrentIndex();
    const TDatensaetze before = w.table;
    w.notified = 0;
    DeleteRecord(w.table, w.indices, p);
    Require(SameRecords(before, w.table, 0, p), "records below the deleted one stay");
    Require(std::memcmp(&w.table[static_cast<std::size_t>(p)], &before[static_cast<std::size_t>(p) + 1],
                        static_cast<std::size_t>(MaxDatensaetze - 1 - p) * RecordSize) == 0,
            "records above the deleted one move down one slot");
    Require(BytesOf(w.table.back()).find_first_not_of('\0') == std::string_view::npos, "the last slot is cleared");
    w.lastIndex = std::max(0, w.lastIndex - 1);
    RequireMovedTo(w, p, std::min(p, w.lastIndex));
}

void Sort(Window& w)
{
    const int count = w.lastIndex + 1;
    const TDatensaetze before = w.table;
    const int current = w.indices.CurrentIndex();
    w.notified = 0;
    SortRecords(w.table, w.indices);
    for (int i = 1; i < count; ++i)
        Require(TextOf(w.table[static_cast<std::size_t>(i) - 1].Haltestelle) <=
                    TextOf(w.table[static_cast<std::size_t>(i)].Haltestelle),
                "the records are in order of their names");
    // Sorting the records to compare them would cost more than the sort
    // under test; a sum of hashes does not depend on the order.
    std::size_t was = 0, is = 0;
    for (int i = 0; i < count; ++i) {
        was += std::hash<std::string_view>()(BytesOf(before[static_cast<std::size_t>(i)]));
        is += std::hash<std::string_view>()(BytesOf(w.table[static_cast<std::size_t>(i)]));
    }
    Require(was == is, "sorting only rearranges whole records");
    Require(SameRecords(before, w.table, count, MaxDatensaetze), "sorting leaves the slots above LastIndex");
    RequireMovedTo(w, current, current);
}

// How often a record stands in the hit list, counted apart from the search:
// once by name or district, once per occurrence of the advertising text,
// or else once by its lines.
int TimesFound(const THaltestelle& r, const SearchCriteria& c)
{
    const bool byText = (!c.Haltestelle.empty() && c.Haltestelle == TextOf(r.Haltestelle)) ||
                        (!c.Stadtteil.empty() && c.Stadtteil == TextOf(r.Stadtteil));
    const std::string_view werbung = TextOf(r.Werbung);
    const std::string_view s = c.Werbung.empty() ? std::string_view("zzz") : std::string_view(c.Werbung);
    int occurrences = 0;
    for (std::size_t at = werbung.find(s); at != std::string_view::npos; at = werbung.find(s, at + 1))
        ++occurrences;
    bool byLines = true;
    for (std::size_t k = 0; k < c.Linien.size(); ++k)
        byLines = byLines && c.Linien[k] == r.Linien[k];
    return (byText ? 1 : 0) + occurrences + (!byText && occurrences == 0 && byLines ? 1 : 0);
}

// Runs a search and returns the hits.
std::vector<int> Search(Window& w, const SearchCriteria& criteria)
{
    std::vector<int> expected;
    for (int i = 0; i <= w.lastIndex; ++i)
        expected.insert(expected.end(), static_cast<std::size_t>(TimesFound(w.table[static_cast<std::size_t>(i)], criteria)), i);
    expected.resize(std::min<std::size_t>(expected.size(), MaxTreffer));

    w.treffer.fill(-1);
    const int count = SearchRecords(w.table, w.indices.LastIndex(), criteria, w.treffer);
    Require(count >= 0 && count <= MaxTreffer, "the hit count fits the hit list");
    const std::vector<int> hits(w.treffer.begin(), w.treffer.begin() + count);
    for (int hit : hits)
        Require(hit >= 0 && hit <= w.lastIndex, "every hit names a record in use");
    Require(hits == expected, "the hits are the records found, in order");
    Require(std::all_of(w.treffer.begin() + count, w.treffer.end(), [](int slot) { return slot == 0; }),
            "the slots after the hits are 0");
    w.trefferAnzahl = count;
    return hits;
}

void SearchTyped(Window& w, Script& s)
{
    SearchCriteria criteria{TypedText(s), TypedText(s), TypedText(s), {}};
    for (int& line : criteria.Linien)
        line = s.Line();
    Search(w, criteria);
}

// Searching with the values of the record shown, some texts left out,
// always finds that record while the hit list has room.
void SearchShown(Window& w, Script& s)
{
    const int shown = w.indices.CurrentIndex();
    const THaltestelle& r = w.table[static_cast<std::size_t>(shown)];
    const int leaveOut = s.Byte();
    SearchCriteria criteria;
    criteria.Haltestelle = leaveOut & 1 ? "" : TextOf(r.Haltestelle);
    criteria.Stadtteil = leaveOut & 2 ? "" : TextOf(r.Stadtteil);
    criteria.Werbung = leaveOut & 4 ? "" : TextOf(r.Werbung);
    std::copy(std::begin(r.Linien), std::end(r.Linien), criteria.Linien.begin());
    const std::vector<int> hits = Search(w, criteria);
    Require(hits.size() == MaxTreffer || std::count(hits.begin(), hits.end(), shown) > 0,
            "a record is found by its own values");
}

// The hit slider: positions 0 .. N-1 choose a hit, position N chooses
// nothing unless there is exactly one hit.
void ChooseHit(Window& w, Script& s)
{
    const int n = w.trefferAnzahl;
    const int p = s.Word() % (n + 1);
    if (p == n && n != 1)
        return;
    const int hit = w.treffer[static_cast<std::size_t>(p == n ? 0 : p)];
    const int current = w.indices.CurrentIndex();
    w.notified = 0;
    w.indices.SetCurrentIndex(hit);
    RequireMovedTo(w, current, std::clamp(hit, 0, w.lastIndex));
}

void Step(Window& w, Script& s)
{
    switch (s.Byte() % 10) {
    case 0: Show(w, s); break;
    case 1: Store(w, s); break;
    case 2: Add(w, s); break;
    case 3: Delete(w); break;
    case 4: Sort(w); break;
    case 5: SearchTyped(w, s); break;
    case 6: SearchShown(w, s); break;
    case 7: ChooseHit(w, s); break;
    case 8: Save(w); break;
    case 9: Load(w); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // One table for all runs, blanked for each: a fresh table on the heap
    // for every run would cost more time than the run itself.
    static TDatensaetze table;
    table = {};
    Window w(table);
    w.fs.AddFolder(Folder);
    w.fs.Put(FilePath, std::string(input));
    Load(w);
    RequireIndicesSound(w);
    Script script(input.substr(size - size % RecordSize));
    while (!script.AtEnd()) {
        Step(w, script);
        RequireIndicesSound(w);
    }
    Save(w);
    RequireIndicesSound(w);
    return 0;
}
