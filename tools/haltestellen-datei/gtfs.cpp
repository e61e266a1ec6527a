// gtfs: the stations of a timetable feed (GTFS) as a record file, chosen by
// line, agency, day, area or district; or an overview of the feed.
#include <chrono>
#include <cstdio>
#include <memory>

#include "checkedfile.h"
#include "choose.h"
#include "command.h"
#include "fields.h"
#include "nfc.h"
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
    const bool parsed = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) == 3;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!parsed || !date.ok())
        throw WrongCall{"--datum " + Shown(text) + " ist kein Tag; erwartet JJJJ-MM-TT, etwa 2026-06-04"};
    return date;
}

// "52.5251,13.3694,2": latitude, longitude and kilometres, decimal points.
gtfs::Area Circle(const std::string& text)
{
    std::vector<std::optional<double>> numbers;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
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
    return {*numbers[0], *numbers[1], *numbers[2]};
}

// How far stop_times.txt has been read, on a terminal only, at most ten
// times a second; cleared before anything else is told.
class Progress {
public:
    Progress() : shown_(IsTerminal(SystemFileSystem(), StandardError())) {}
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
        if (drawn_)
            std::fprintf(stderr, "\r%*s\r", 22, "");
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

int Gtfs(const Call& call)
{
    const bool overview = call.Has("uebersicht");
    call.ExpectOperands(overview ? 1 : 2, overview ? 1 : 2);
    const std::string& feedPath = call.Operands()[0];
    if (feedPath == StandardStream)
        throw WrongCall{"ein Fahrplan wird aus einer Zip-Datei oder einem Ordner gelesen, nicht von der "
                        "Standardeingabe"};
    if (overview) {
        for (const char* option : {"linie", "agentur", "datum", "umkreis", "ort-aus-namen", "ort", "kuerzen"})
            if (call.Has(option))
                throw WrongCall{"--uebersicht zeigt den ganzen Fahrplan, ohne --" + std::string(option)};
    }
    gtfs::ReadOptions options;
    options.overview = overview;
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
        choices.district = std::string(gtfs::Trimmed(ComposeNfc(*district)));
    }
    choices.cutLongTexts = call.Has("kuerzen");
    const std::string target = overview ? std::string() : call.Operands()[1];
    if (!overview) {
        for (const std::string& read : gtfs::FeedPaths(SystemFileSystem(), feedPath))
            RefuseSameFile(read, target);
        RefuseTerminalForRecords(target);
    }

    options.compose = ComposeNfc;
    gtfs::Timetable timetable;
    {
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
    for (const gtfs::SkippedRows& rows : timetable.skipped)
        Tell(gtfs::Describe(rows));
    for (const std::string& note : timetable.notes)
        Tell(note);
    if (overview) {
        std::printf("%s", gtfs::Overview(timetable).c_str());
        FinishStandardOutput();
        return Clean;
    }
    for (const std::string& line : choices.lines) {
        if (std::none_of(timetable.routes.begin(), timetable.routes.end(),
                         [&](const gtfs::Route& route) { return route.name == line; }))
            Tell("Hinweis: keine Linie " + Shown(line) + " (route_short_name) im Fahrplan; die Namen zeigt "
                 "--uebersicht");
    }

    const auto table = std::make_unique<TDatensaetze>();
    gtfs::Choice choice;
    try {
        choice = gtfs::Choose(timetable, choices, *table);
    } catch (const gtfs::EFeedRefused& refused) {
        Report(feedPath, refused.what());
        return Found;
    }
    if (!choice.problems.empty()) {
        for (const std::string& note : choice.notes)
            Tell(note);
        for (const std::string& problem : choice.problems)
            Tell(problem);
        return RefusedFor(static_cast<int>(choice.problems.size()), choice.tooLong);
    }
    WriteRecords(*table, choice.count, target);
    TellWritten(choice.notes, choice.count, target);
    return Clean;
}

}  // namespace

const Command GtfsCommand{
    "gtfs",
    "  haltestellen-datei gtfs [--linie NAME]... [--agentur ID] [--datum JJJJ-MM-TT]\n"
    "                          [--umkreis BREITE,LÄNGE,KM] [--ort-aus-namen] [--ort NAME]\n"
    "                          [--kuerzen] FEED DATEI\n"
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
     {"uebersicht"}},
    Gtfs,
};

}  // namespace tool
