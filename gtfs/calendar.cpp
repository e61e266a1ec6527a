// calendar.txt and calendar_dates.txt: which services run on a day.
// calendar.txt gives each service its weekdays within a range of dates,
// both ends included; calendar_dates.txt adds single days (1) and takes
// them away (2), and a day taken away stays away.
#include <algorithm>
#include <cstdio>

#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// A date as GTFS writes it, "20260604", which compares as text.
std::string Written(std::chrono::year_month_day day)
{
    // Fixed-width zero-padded digits make dates compare correctly as text. For example, 2026-06-04
    // gives "20260604", which sorts after "20260531".
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// Only the shape is checked: eight ASCII digits. "20261399" passes, and because dates are compared
// as text, it simply sorts after every real date in 2026.
bool IsDate(std::string_view text)
{
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace calendarFile {

constexpr Columns columns{Column{"service_id"}, Column{"start_date"}, Column{"end_date"},
                          Column{"monday"},     Column{"tuesday"},    Column{"wednesday"},
                          Column{"thursday"},   Column{"friday"},     Column{"saturday"},
                          Column{"sunday"}};
constexpr std::size_t ServiceId = columns["service_id"], Start = columns["start_date"], End = columns["end_date"];
// By the weekday's c_encoding, Sunday first.
constexpr std::size_t Days[] = {columns["sunday"],    columns["monday"], columns["tuesday"], columns["wednesday"],
                                columns["thursday"], columns["friday"], columns["saturday"]};

}  // namespace calendarFile

namespace datesFile {

constexpr Columns columns{Column{"service_id"}, Column{"date"}, Column{"exception_type"}};
constexpr std::size_t ServiceId = columns["service_id"], Date = columns["date"], Exception = columns["exception_type"];

}  // namespace datesFile

}  // namespace

std::unordered_set<std::string> ServicesOn(std::chrono::year_month_day day, FeedFiles& feed, SkipTally& skipped)
{
    const std::unique_ptr<FeedTable> calendar = OpenTable(feed, CalendarTxt, calendarFile::columns.list, skipped);
    const std::unique_ptr<FeedTable> calendarDates =
        OpenTable(feed, CalendarDatesTxt, datesFile::columns.list, skipped);
    if (!calendar && !calendarDates)
        throw EFeedUnreadable(std::string(CalendarTxt) + " und " + CalendarDatesTxt +
                              " fehlen, ohne sie gilt --datum für keinen Tag");
    const std::string date = Written(day);
    std::unordered_set<std::string> running;
    if (calendar) {
        using namespace calendarFile;
        // c_encoding gives Sunday 0 through Saturday 6 and indexes Days, so Thursday 2026-06-04,
        // encoding 4, picks the thursday column.
        const std::size_t weekday = Days[std::chrono::weekday(std::chrono::sys_days(day)).c_encoding()];  // its column
        std::unordered_set<std::string> seen;
        while (calendar->Next()) {
            const std::string service(Trimmed((*calendar)[ServiceId]));
            // The id is claimed before its dates are checked. A first row with bad dates still
            // makes every later row for that id count as repeated, and the first row always wins.
            if (!seen.insert(service).second) {
                calendar->Skip(Skip::RepeatedId);
                continue;
            }
            const std::string_view start = Trimmed((*calendar)[Start]), end = Trimmed((*calendar)[End]);
            if (!IsDate(start) || !IsDate(end)) {
                calendar->Skip(Skip::BadValue);
                continue;
            }
            // Both ends are included by the text comparison, and the weekday cell must be exactly
            // "1" after trimming; "true" or "01" does not count.
            if (start <= date && date <= end && Trimmed((*calendar)[weekday]) == "1")
                running.insert(service);
        }
    }
    if (calendarDates) {
        using namespace datesFile;
        std::unordered_set<std::string> removed;
        while (calendarDates->Next()) {
            // Rows for other days are passed over unchecked, so a bad exception_type there is not
            // tallied. The date cell is only compared, never checked with IsDate.
            if (Trimmed((*calendarDates)[Date]) != date)
                continue;
            const std::string service(Trimmed((*calendarDates)[ServiceId]));
            const std::string_view exception = Trimmed((*calendarDates)[Exception]);
            // A 1 adds the service even if calendar.txt never named it, or if calendar.txt is
            // absent.
            if (exception == "1")
                running.insert(service);
            else if (exception == "2")
                removed.insert(service);
            else
                calendarDates->Skip(Skip::BadValue);
        }
        // Removals are applied after all additions, so for the same service and day a 2 beats a 1
        // in either row order.
        for (const std::string& service : removed)
            running.erase(service);
    }
    return running;
}

}  // namespace gtfs
