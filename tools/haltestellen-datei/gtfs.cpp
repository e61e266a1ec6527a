// gtfs: the stations of a timetable feed (GTFS) as a record file, chosen by
// line, agency, day, area or district; or an overview of the feed.
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <span>

#include "checkedfile.h"
#include "choose.h"
#include "codepage.h"
#include "command.h"
#include "fields.h"
#include "nfc.h"
#include "recordfile.h"
#include "refresh.h"
#include "textcheck.h"
#include "timetable.h"

using namespace stopdata;

namespace tool {

namespace {

// "2026-06-04": a day that exists, or a wrong call.
std::chrono::year_month_day Day(const std::string& text)
{
    int year = 0;
    unsigned month = 0, day = 0;
    char rest = 0;
    // The size and dash checks keep sscanf's widths from taking short fields: "2026-6-04" has size
    // 9 and fails. Exactly three conversions are required, since a fourth, the %c, would mean text
    // after the day.
    const bool parsed = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) == 3;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // The date is built even from a text that did not parse. ok() then also refuses days that do
    // not exist, such as 2026-02-30 or month 13.
    if (!parsed || !date.ok())
        throw WrongCall{"--datum " + Shown(text) + " ist kein Tag; erwartet JJJJ-MM-TT, etwa 2026-06-04"};
    return date;
}

// "52.5251,13.3694,2": latitude, longitude and kilometres, decimal points.
gtfs::Area Circle(const std::string& text)
{
    // Splits at every comma, with each piece parsed by DecimalNumber, which gives an empty entry
    // for text that is no number. "1,2" yields two entries and "1,2,3,4" four; the count check
    // refuses both.
    std::vector<std::optional<double>> numbers;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // For the last piece, comma is npos, so the length is huge and substr takes the rest of
        // the text.
        numbers.push_back(gtfs::DecimalNumber(std::string_view(text).substr(from, comma - from)));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    const auto wrong = [&](const char* why) {
        return WrongCall{"--umkreis " + Shown(text) + ": " + why + "; erwartet BREITE,LÄNGE,KM mit Dezimalpunkt, " +
                         "etwa 52.5251,13.3694,2"};
    };
    if (numbers.size() != 3 || !numbers[0] || !numbers[1] || !numbers[2])
        throw wrong("keine drei Zahlen");
    if (*numbers[0] < -90 || *numbers[0] > 90)
        throw wrong("die Breite liegt nicht zwischen -90 und 90");
    if (*numbers[1] < -180 || *numbers[1] > 180)
        throw wrong("die Länge liegt nicht zwischen -180 und 180");
    if (*numbers[2] < 0)
        throw wrong("die Entfernung ist negativ");
    // A distance of 0 is accepted.
    return {*numbers[0], *numbers[1], *numbers[2]};
}

// How far stop_times.txt has been read, on a terminal only, at most ten
// times a second; cleared before anything else is told.
class Progress {
public:
    // Fixed at construction: only a terminal on standard error gets the percentage, so a log
    // redirected to a file holds no carriage returns.
    Progress() : shown_(IsTerminal(SystemFileSystem(), StandardError())) {}
    // The destructor clears the line, so leaving the scope, also by an exception, erases it.
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(std::uint64_t read, std::uint64_t size)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!shown_ || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        // A zip may declare a size smaller than what it holds.
        const std::uint64_t percent = size == 0 ? 100 : std::min<std::uint64_t>(100, read * 100 / size);
        std::fprintf(stderr, "\rstop_times.txt: %3u %%", static_cast<unsigned>(percent));
        drawn_ = true;
    }
    void Clear()
    {
        // 22 spaces cover the widest line, "stop_times.txt: 100 %" (21 characters), and the second
        // \r puts the cursor back at the start.
        if (drawn_)
            std::fprintf(stderr, "\r%*s\r", 22, "");
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// --aktualisieren: bringing DATEI up to date, its Werbung kept (refresh.h).
// Whether the call is one; its options without it, or with --uebersicht,
// and "-" as DATEI are wrong calls.
bool IsRefresh(const Call& call)
{
    const bool refresh = call.Has("aktualisieren");
    if (refresh && call.Has("uebersicht"))
        throw WrongCall{"--aktualisieren schreibt DATEI, --uebersicht nichts; nur eins von beiden"};
    for (const char* option : {"alte-entfernen", "nur-zeigen"})
        if (!refresh && call.Has(option))
            throw WrongCall{"--" + std::string(option) + " gehört zu --aktualisieren"};
    // Operands()[1] is read only with refresh set and --uebersicht absent, where Gtfs has already
    // required two operands.
    if (refresh && call.Operands()[1] == StandardStream)
        throw WrongCall{"--aktualisieren liest und schreibt eine Datei, nicht die Standardausgabe"};
    return refresh;
}

// Reads DATEI into records as "Laden" reads it, and tells what pruefen
// finds in it; false, told, when "Laden" would refuse it.
bool ReadToRefresh(const std::string& target, std::vector<THaltestelle>& records)
{
    const auto table = std::make_unique<TDatensaetze>();
    RecordIndices indices;
    int count = 0;
    try {
        // The callback always names target, and the result is dereferenced without a check.
        count = *LoadRecords(*table, indices, [&] { return std::optional<std::string>(target); });
    } catch (const ETooManyRecords&) {
        // More than 500 records are refused here, before the feed is read, as the window would
        // refuse to load them.
        Report(target, "mehr als 500 Datensätze, das Fenster lädt sie nicht; nichts geschrieben");
        return false;
    } catch (const EInOutError& e) {
        // A missing DATEI is a wrong call pointing to the run without --aktualisieren; any other
        // read error is a Failure naming DATEI.
        if (e.ErrorCode() == static_cast<int>(EInOutError::Cause::FileNotFound))
            throw WrongCall{"--aktualisieren: " + ShownName(target) + " nicht gefunden; ohne --aktualisieren "
                            "wird die Datei neu geschrieben"};
        throw FailureOn(target, e);
    }
    // Only the first count records are kept; the rest of the table is unused.
    records.assign(table->begin(), table->begin() + count);
    // Findings are only told. They do not stop the refresh, and the record count is ignored.
    CheckRecordFile(target, [](long long) {}, [&](const std::string& finding) {
        Tell(ShownName(target) + ": " + finding);
    });
    return true;
}

// "„Arnimstr.“ in „Berlin“": a record's name and district as told.
std::string Described(const THaltestelle& record)
{
    // The texts are stored in Windows-1252 and converted to UTF-8 for showing. An empty district
    // leaves out " in …".
    const std::string_view district = TextOf(record.Stadtteil);
    return Shown(Win1252ToUtf8(TextOf(record.Haltestelle))) +
           (district.empty() ? "" : " in " + Shown(Win1252ToUtf8(district)));
}

std::string LinesShown(const std::set<int>& lines)
{
    // A set iterates in ascending order, so {12, 4, 1} shows as "1, 4, 12". An empty set shows as
    // "keine".
    std::string shown;
    for (int line : lines)
        shown += (shown.empty() ? "" : ", ") + std::to_string(line);
    return shown.empty() ? "keine" : shown;
}

std::string VehicleShown(int type)
{
    // A type below FahrzeugtypAnzahl is shown by its name from FahrzeugtypNamen; any other is
    // shown as its number.
    return type < FahrzeugtypAnzahl ? std::string(FahrzeugtypNamen[static_cast<std::size_t>(type)])
                                    : std::to_string(type);
}

// ", vielleicht umbenannt in „A“ oder „B“": the new records that a record
// of DATEI may have become, the first three named.
std::string Renamings(const std::vector<std::string>& renamed)
{
    // With two names A and B: ", vielleicht umbenannt in A oder B". With five: "… in A, B, C oder
    // 2 weitere neue". With none, the result is empty.
    constexpr std::size_t Named = 3;
    std::string told;
    for (std::size_t k = 0; k < renamed.size() && k < Named; ++k)
        told += (k == 0 ? ", vielleicht umbenannt in " : k + 1 < renamed.size() ? ", " : " oder ") + renamed[k];
    if (renamed.size() > Named)
        told += " oder " + std::to_string(renamed.size() - Named) + " weitere neue";
    return told;
}

// Tells what the refresh changes: the records of DATEI that none took (and
// the new ones they may have been renamed to), the new ones, the changed
// lines and vehicles, the names where a tie decided, and when nothing was
// taken at all.
void TellRefreshed(const Refreshed& refreshed, std::span<const THaltestelle> built,
                   std::span<const THaltestelle> file, bool drop, const std::string& target)
{
    // untaken holds indices into file of the records of DATEI that no built record took. j + 1 is
    // the record's number as shown to the user.
    for (int j : refreshed.untaken) {
        const THaltestelle& r = file[static_cast<std::size_t>(j)];
        const std::string_view werbung = TextOf(r.Werbung);
        std::vector<std::string> renamed;
        // Only built records that took nothing (took[k] < 0) are candidates, since the others
        // already have their old record.
        for (std::size_t k = 0; k < built.size(); ++k)
            if (refreshed.took[k] < 0 && MaybeRenamed(r, built[k]))
                renamed.push_back(Described(built[k]));
        Tell(Described(r) + " (" + ShownName(target) + ", Datensatz " + std::to_string(j + 1) +
             (werbung.empty() ? ", ohne Werbung" : ", mit Werbung") + "): nicht unter den gewählten Stationen" +
             Renamings(renamed) +
             (!drop ? "; behalten"
                    : werbung.empty() ? "; entfernt"
                                      : "; entfernt, die Werbung war " +
                                            Shown(Win1252ToUtf8(werbung), sizeof r.Werbung.Chars)));
    }
    // took[k] < 0 marks a built record with no record of DATEI: it is new.
    for (std::size_t k = 0; k < built.size(); ++k)
        if (refreshed.took[k] < 0)
            Tell(Described(built[k]) + ": neu");
    for (std::size_t k = 0; k < built.size(); ++k) {
        if (refreshed.took[k] < 0)
            continue;
        // Otherwise took[k] indexes file, and lines and vehicle type are compared with that old
        // record.
        const THaltestelle& old = file[static_cast<std::size_t>(refreshed.took[k])];
        std::string changes;
        if (LineSet(built[k]) != LineSet(old))
            changes = "Linien " + LinesShown(LineSet(built[k])) + " statt " + LinesShown(LineSet(old));
        if (built[k].Fahrzeugtyp != old.Fahrzeugtyp)
            changes += (changes.empty() ? "" : "; ") + std::string("Fahrzeugtyp ") +
                       VehicleShown(built[k].Fahrzeugtyp) + " statt " + VehicleShown(old.Fahrzeugtyp);
        if (!changes.empty())
            Tell(Described(built[k]) + ": " + changes);
    }
    for (int k : refreshed.ties)
        Tell(Described(built[static_cast<std::size_t>(k)]) + ": mehrmals in " + ShownName(target) +
             " mit gleich vielen gemeinsamen Linien; die Werbung ging nach der Reihenfolge der Datei");
    // A non-empty DATEI of which nothing matched most likely came from other options. An empty
    // DATEI gets no such note.
    if (!file.empty() && refreshed.untaken.size() == file.size())
        Tell("Hinweis: kein Datensatz von " + ShownName(target) + " gefunden; wohl andere Angaben als beim "
             "Schreiben der Datei (--linie, --ort-aus-namen, --kuerzen …)");
}

// Tells the notes of the feed and of the refresh, refuses more than 500
// records, and writes the records built from the feed, each with the
// Werbung of the record of DATEI it took, and the records that none took
// unless dropped; with --nur-zeigen nothing.
int WriteRefreshed(const Call& call, const TDatensaetze& table, const gtfs::Choice& choice,
                   std::span<const THaltestelle> file, const std::string& target)
{
    const bool drop = call.Has("alte-entfernen"), onlyShow = call.Has("nur-zeigen");
    // built views the first choice.count records of the table that Choose filled.
    const std::span<const THaltestelle> built(table.data(), static_cast<std::size_t>(choice.count));
    const Refreshed refreshed = Refresh(built, file, drop);
    const long long total = static_cast<long long>(refreshed.order.size());
    // added counts the built records that took no record of DATEI.
    const long long added = std::count(refreshed.took.begin(), refreshed.took.end(), -1);
    const long long untaken = static_cast<long long>(refreshed.untaken.size());
    // order holds every record to be written, so a refresh that keeps untaken records can pass the
    // limit even when the feed alone does not.
    const bool tooMany = total > MaxDatensaetze;
    for (const std::string& note : choice.notes)
        Tell(note);
    // When there are too many, the per-record report is shown only under --nur-zeigen; otherwise
    // only the refusal follows.
    if (!tooMany || onlyShow)
        TellRefreshed(refreshed, built, file, drop, target);
    if (tooMany) {
        Report(target, Datensaetze(total) + " mit den behaltenen, in eine Datei passen höchstens " +
                           std::to_string(MaxDatensaetze) + "; " + std::to_string(untaken) +
                           " davon nicht gefunden und behalten, welche, zeigen --nur-zeigen und --alte-entfernen; "
                           "nichts geschrieben");
        return Found;
    }
    // For example, with total 300, added 20 and untaken 15 kept: "300 Datensätze nach „X“
    // geschrieben: 280 mit ihrer Werbung oder wie bisher, 20 neu, 15 nicht gefunden und behalten."
    const std::string summary = Datensaetze(total) + (onlyShow ? " würden" : "") + " nach " + ShownName(target) +
                                " geschrieben: " + std::to_string(total - added) +
                                " mit ihrer Werbung oder wie bisher, " + std::to_string(added) + " neu, " +
                                std::to_string(untaken) + " nicht gefunden und " +
                                (drop ? "entfernt" : "behalten") + (onlyShow ? "; nichts geschrieben." : ".");
    if (!onlyShow) {
        const auto written = std::make_unique<TDatensaetze>();
        // StoreRefreshed fills a fresh table from the refresh result, built and file, which is
        // then written all or nothing.
        StoreRefreshed(refreshed, built, file, *written);
        WriteRecords(*written, static_cast<int>(total), target);
    }
    // The summary is told only after WriteRecords has returned, so a failed write never claims
    // records as written.
    Tell(summary);
    return Clean;
}

int Gtfs(const Call& call)
{
    const bool overview = call.Has("uebersicht");
    // The overview takes FEED alone; every other call takes FEED and DATEI.
    call.ExpectOperands(overview ? 1 : 2, overview ? 1 : 2);
    const std::string& feedPath = call.Operands()[0];
    if (feedPath == StandardStream)
        throw WrongCall{"ein Fahrplan wird aus einer Zip-Datei oder einem Ordner gelesen, nicht von der "
                        "Standardeingabe"};
    if (overview) {
        // Choosing options make no sense for an overview of the whole feed, so they are refused
        // instead of ignored.
        for (const char* option : {"linie", "agentur", "datum", "umkreis", "ort-aus-namen", "ort", "kuerzen"})
            if (call.Has(option))
                throw WrongCall{"--uebersicht zeigt den ganzen Fahrplan, ohne --" + std::string(option)};
    }
    // Runs after ExpectOperands, since IsRefresh reads the second operand.
    const bool refresh = IsRefresh(call);
    gtfs::ReadOptions options;
    options.overview = overview;
    // Value gives the last of a repeated option. --linie alone is read with Values, so each repeat
    // adds a line.
    options.agency = call.Value("agentur");
    if (const std::optional<std::string> day = call.Value("datum"))
        options.day = Day(*day);
    gtfs::Choices choices;
    for (const std::string& line : call.Values("linie"))
        choices.lines.push_back(std::string(gtfs::Trimmed(line)));
    if (const std::optional<std::string> area = call.Value("umkreis"))
        choices.area = Circle(*area);
    choices.districtFromName = call.Has("ort-aus-namen");
    if (const std::optional<std::string> district = call.Value("ort")) {
        if (!choices.districtFromName)
            throw WrongCall{"--ort wählt nach dem Ort aus den Namen und verlangt darum --ort-aus-namen"};
        // The district is composed to NFC and trimmed, as options.compose also composes the feed's
        // texts.
        choices.district = std::string(gtfs::Trimmed(ComposeNfc(*district)));
    }
    choices.cutLongTexts = call.Has("kuerzen");
    const std::string target = overview ? std::string() : call.Operands()[1];
    if (!overview) {
        // Every file the feed is read from is checked, so DATEI cannot overwrite one of the feed's
        // own files.
        for (const std::string& read : gtfs::FeedPaths(SystemFileSystem(), feedPath))
            RefuseSameFile(read, target);
        RefuseTerminalForRecords(target);
    }
    std::vector<THaltestelle> file;
    // DATEI is read before the feed, so a missing or oversized DATEI is refused before the long
    // read of the timetable.
    if (refresh && !ReadToRefresh(target, file))
        return Found;

    options.compose = ComposeNfc;
    gtfs::Timetable timetable;
    {
        // Scoped so that Progress clears its line before any note or report below is told.
        Progress progress;
        options.progress = [&](std::uint64_t read, std::uint64_t size) { progress.Show(read, size); };
        try {
            const std::unique_ptr<gtfs::FeedFiles> feed = gtfs::OpenFeed(SystemFileSystem(), feedPath);
            timetable = gtfs::ReadTimetable(*feed, options);
        } catch (const gtfs::EFeedRefused& refused) {
            progress.Clear();
            Report(feedPath, refused.what());
            return Found;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            progress.Clear();
            const auto* inFolder = dynamic_cast<const gtfs::EFeedFileError*>(&e);
            throw FailureOn(inFolder ? inFolder->Path() : feedPath, e);
        }
    }
    // The skipped rows and notes are told in every mode, the overview included.
    for (const gtfs::SkippedRows& rows : timetable.skipped)
        Tell(gtfs::Describe(rows));
    for (const std::string& note : timetable.notes)
        Tell(note);
    if (overview) {
        std::printf("%s", gtfs::Overview(timetable).c_str());
        // An overview that did not arrive whole on standard output becomes a Failure.
        FinishStandardOutput();
        return Clean;
    }
    // An unknown line name is only a hint, matched exactly against route.name after trimming; the
    // run goes on.
    for (const std::string& line : choices.lines) {
        if (std::none_of(timetable.routes.begin(), timetable.routes.end(),
                         [&](const gtfs::Route& route) { return route.name == line; }))
            Tell("Hinweis: keine Linie " + Shown(line) + " (route_short_name) im Fahrplan; die Namen zeigt "
                 "--uebersicht");
    }

    const auto table = std::make_unique<TDatensaetze>();
    gtfs::Choice choice;
    try {
        // Choose fills the table. A refusal ends with Found, as one of the feed does.
        choice = gtfs::Choose(timetable, choices, *table);
    } catch (const gtfs::EFeedRefused& refused) {
        Report(feedPath, refused.what());
        return Found;
    }
    // With problems, nothing is written: the notes and each problem are told, and RefusedFor adds
    // the --kuerzen hint for texts that were too long.
    if (!choice.problems.empty()) {
        for (const std::string& note : choice.notes)
            Tell(note);
        for (const std::string& problem : choice.problems)
            Tell(problem);
        return RefusedFor(static_cast<int>(choice.problems.size()), choice.tooLong);
    }
    if (refresh)
        return WriteRefreshed(call, *table, choice, file, target);
    // A plain run writes first, then tells the notes and the count.
    WriteRecords(*table, choice.count, target);
    TellWritten(choice.notes, choice.count, target);
    return Clean;
}

}  // namespace

// Eleven options, five of which take a value. Each is also --help's neighbour in the Call, where
// an abbreviation shared by two of them, such as "--u", is refused as ambiguous.
const Command GtfsCommand{
    "gtfs",
    "  haltestellen-datei gtfs [--linie NAME]... [--agentur ID] [--datum JJJJ-MM-TT]\n"
    "                          [--umkreis BREITE,LÄNGE,KM] [--ort-aus-namen] [--ort NAME]\n"
    "                          [--kuerzen] FEED DATEI\n"
    "  haltestellen-datei gtfs --aktualisieren [Angaben wie oben] [--alte-entfernen]\n"
    "                          [--nur-zeigen] FEED DATEI\n"
    "  haltestellen-datei gtfs --uebersicht FEED\n",
    "  gtfs      schreibt die Stationen eines Fahrplans im Format GTFS (Zip-Datei\n"
    "            oder Ordner FEED) als Haltestellen-Datei, höchstens 500, jede mit\n"
    "            ihren zehn meistbefahrenen Liniennummern und dem häufigsten\n"
    "            Fahrzeugtyp; „-“ als DATEI schreibt auf die Standardausgabe\n"
    "            (kein Terminal, unter keinem Namen); eine Station muss jede\n"
    "            Angabe erfüllen:\n"
    "    --linie NAME          an ihr hält die Linie NAME (route_short_name);\n"
    "                          mehrmals: eine der Linien\n"
    "    --agentur ID          zählt nur die Fahrten der Agentur (agency_id\n"
    "                          oder agency_name)\n"
    "    --datum JJJJ-MM-TT    zählt nur die Fahrten dieses Betriebstags\n"
    "    --umkreis BREITE,LÄNGE,KM  höchstens KM Kilometer vom Punkt\n"
    "    --ort-aus-namen       Ort aus dem Namen: „Name (Ort)“, „Ort, Name“\n"
    "    --ort NAME            nur Stationen dieses Orts (mit --ort-aus-namen)\n"
    "    --aktualisieren       bringt DATEI auf den Stand des Fahrplans: jede\n"
    "                          gewählte Station mit der Werbung des Datensatzes\n"
    "                          von DATEI gleichen Namens und Stadtteils (bei\n"
    "                          mehreren dem mit den meisten gleichen Linien);\n"
    "                          die übrigen bleiben; nennt, was fehlt, neu ist\n"
    "                          oder sich ändert\n"
    "    --alte-entfernen      mit --aktualisieren: entfernt die übrigen und\n"
    "                          nennt ihre Werbung\n"
    "    --nur-zeigen          mit --aktualisieren: nennt alles, schreibt nichts\n"
    "    --kuerzen             speichert zu lange Namen gekürzt\n"
    "    --uebersicht          zeigt statt DATEI Agenturen und Linien mit\n"
    "                          Fahrzeugtyp, Liniennummer und Zahl der\n"
    "                          Stationen, die Namen für --agentur und --linie\n",
    {{"linie", true},
     {"agentur", true},
     {"datum", true},
     {"umkreis", true},
     {"ort-aus-namen"},
     {"ort", true},
     {"kuerzen"},
     {"uebersicht"},
     {"aktualisieren"},
     {"alte-entfernen"},
     {"nur-zeigen"}},
    Gtfs,
};

}  // namespace tool
