// Fuzz target for the timetable feed reader: arbitrary bytes are read as a
// feed, from a zip file when they begin as one ("PK\3\4"), else from a
// folder of files, each of which begins with a line "@@ NAME" ("@@
// stops.txt"), all in the in-memory file system.  The byte before them
// chooses the options (--datum, --agentur, --linie, --umkreis,
// --ort-aus-namen, --kuerzen).
//
// Reading either gives a timetable or refuses the feed as unreadable or
// its content as refused, and nothing else, and the same when a route's
// patterns hold only two stops (ReadOptions::patternStops), so that most
// trips run beyond them; a timetable's stations are
// each served, by routes it has; the records chosen from it are at most
// 500, their texts within their fields with zeros after them, their line
// numbers ascending and then zeros, their vehicle one of the five, and in
// the order of their bytes.  A failed check aborts, which the fuzzer
// reports as a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "choose.h"
#include "fileerror.h"
#include "memoryfilesystem.h"
#include "timetable.h"

namespace {

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

template <std::size_t N>
bool WithinAndZerosAfter(const stopdata::TShortString<N>& text)
{
    return text.Length <= N && std::all_of(text.Chars + text.Length, text.Chars + N, [](char c) { return c == 0; });
}

// The files of the folder form: "@@ NAME\n" and the bytes up to the next
// such line.
void PutFolder(memoryfs::MemoryFileSystem& fs, std::string_view bytes)
{
    fs.AddFolder("/feed");
    constexpr std::string_view mark = "@@ ";
    std::size_t at = bytes.starts_with(mark) ? 0 : bytes.find("\n@@ ");
    while (at != std::string_view::npos) {
        at += bytes[at] == '\n' ? 1 : 0;
        const std::size_t nameEnd = bytes.find('\n', at);
        if (nameEnd == std::string_view::npos)
            return;
        const std::string name(bytes.substr(at + mark.size(), nameEnd - at - mark.size()));
        const std::size_t next = bytes.find("\n@@ ", nameEnd);
        const std::size_t end = next == std::string_view::npos ? bytes.size() : next + 1;
        // Names with folders or nothing at all are no file of the feed.
        if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
            fs.Put("/feed/" + name, std::string(bytes.substr(nameEnd + 1, end - nameEnd - 1)));
        at = next;
    }
}

void CheckRecords(const gtfs::Timetable& timetable, const gtfs::Choices& choices)
{
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    gtfs::Choice choice;
    try {
        choice = gtfs::Choose(timetable, choices, *table);
    } catch (const gtfs::EFeedRefused&) {
        return;
    }
    Require(choice.count >= 0 && choice.count <= stopdata::MaxDatensaetze, "at most 500 records");
    Require(choice.problems.empty() || choice.count == 0, "no records beside problems");
    for (int k = 0; k < stopdata::MaxDatensaetze; ++k) {
        const stopdata::THaltestelle& r = (*table)[static_cast<std::size_t>(k)];
        Require(WithinAndZerosAfter(r.Haltestelle) && WithinAndZerosAfter(r.Stadtteil) &&
                    WithinAndZerosAfter(r.Werbung) && r.Werbung.Length == 0,
                "texts within their fields, zeros after them");
        Require(r.Fahrzeugtyp < stopdata::FahrzeugtypAnzahl, "one of the five vehicles");
        const auto zero = std::find(std::begin(r.Linien), std::end(r.Linien), 0);
        Require(std::is_sorted(std::begin(r.Linien), zero) &&
                    std::adjacent_find(std::begin(r.Linien), zero) == zero &&
                    std::all_of(zero, std::end(r.Linien), [](std::uint8_t l) { return l == 0; }),
                "line numbers ascending, each once, then zeros");
        if (k >= choice.count)
            Require(r.Haltestelle.Length == 0 && r.Linien[0] == 0, "blank beyond the records");
        if (k > 0 && k < choice.count) {
            const stopdata::THaltestelle& before = (*table)[static_cast<std::size_t>(k - 1)];
            const std::string a(stopdata::TextOf(before.Haltestelle)), b(stopdata::TextOf(r.Haltestelle));
            Require(a <= b, "records in the order of their names");
        }
    }
}

// The stations, their counts and the skipped rows alike.
bool Same(const gtfs::Timetable& a, const gtfs::Timetable& b)
{
    const auto sameStation = [](const gtfs::Station& x, const gtfs::Station& y) {
        return x.stopId == y.stopId && x.services.size() == y.services.size() &&
               std::equal(x.services.begin(), x.services.end(), y.services.begin(),
                          [](const gtfs::Service& s, const gtfs::Service& t) {
                              return s.route == t.route && s.stopTimes == t.stopTimes;
                          });
    };
    const auto sameSkipped = [](const gtfs::SkippedRows& x, const gtfs::SkippedRows& y) {
        return x.file == y.file && x.why == y.why && x.count == y.count && x.firstLine == y.firstLine;
    };
    return a.stations.size() == b.stations.size() &&
           std::equal(a.stations.begin(), a.stations.end(), b.stations.begin(), sameStation) &&
           a.skipped.size() == b.skipped.size() &&
           std::equal(a.skipped.begin(), a.skipped.end(), b.skipped.begin(), sameSkipped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned options = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    memoryfs::MemoryFileSystem fs;
    fs.AddFolder("/");
    const bool zip = bytes.starts_with("PK\3\4");
    if (zip)
        fs.Put("/feed.zip", std::string(bytes));
    else
        PutFolder(fs, bytes);

    gtfs::ReadOptions readOptions;
    readOptions.compose = [](std::string_view text) { return std::string(text); };
    if (options & 1)
        readOptions.day = std::chrono::year(2026) / 6 / 4;
    if (options & 2)
        readOptions.agency = "BVG";
    gtfs::Choices choices;
    if (options & 4)
        choices.lines = {"M5"};
    if (options & 8)
        choices.area = gtfs::Area{52.52, 13.40, 5};
    choices.districtFromName = (options & 16) != 0;
    if (options & 32)
        choices.district = "Berlin";
    choices.cutLongTexts = (options & 64) != 0;

    // The timetable, and what it was read as: "" or the refusal.
    const auto readAt = [&](std::size_t patternStops, gtfs::Timetable& timetable) {
        gtfs::ReadOptions options = readOptions;
        options.patternStops = patternStops;
        std::string refusal;
        try {
            timetable = gtfs::ReadTimetable(*gtfs::OpenFeed(fs, zip ? "/feed.zip" : "/feed"), options);
        } catch (const gtfs::EFeedUnreadable& e) {
            refusal = std::string("unreadable: ") + e.what();
        } catch (const gtfs::EFeedRefused& e) {
            refusal = std::string("refused: ") + e.what();
        } catch (const stopdata::EInOutError& e) {
            refusal = std::string("file layer: ") + e.what();
        }
        Require(fs.OpenDescriptors() == 0, "every file closed");
        return refusal;
    };
    gtfs::Timetable timetable, shortPatterns;
    const std::string refusal = readAt(gtfs::ReadOptions().patternStops, timetable);
    Require(readAt(2, shortPatterns) == refusal, "the same refusal however few stops a pattern holds");
    if (!refusal.empty())
        return 0;
    Require(Same(timetable, shortPatterns), "the same counts however few stops a pattern holds");
    for (const gtfs::Station& station : timetable.stations) {
        Require(!station.services.empty(), "every station served");
        for (const gtfs::Service& service : station.services)
            Require(service.route >= 0 && static_cast<std::size_t>(service.route) < timetable.routes.size() &&
                        service.stopTimes > 0,
                    "served by routes of the feed");
    }
    CheckRecords(timetable, choices);
    return 0;
}
