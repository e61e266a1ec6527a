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
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

bool IsDate(std::string_view text)
{
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::unordered_set<std::string> ServicesOn(std::chrono::year_month_day day, FeedTable* calendar,
                                           FeedTable* calendarDates)
{
    const std::string date = Written(day);
    std::unordered_set<std::string> running;
    if (calendar) {
        enum { Service, Start, End, Monday };
        // The day's column: monday to sunday follow each other.
        const unsigned weekday = (std::chrono::weekday(std::chrono::sys_days(day)).c_encoding() + 6) % 7;
        std::unordered_set<std::string> seen;
        while (calendar->Next()) {
            const std::string service(Trimmed((*calendar)[Service]));
            if (!seen.insert(service).second) {
                calendar->Skip(Skip::RepeatedId);
                continue;
            }
            const std::string_view start = Trimmed((*calendar)[Start]), end = Trimmed((*calendar)[End]);
            if (!IsDate(start) || !IsDate(end)) {
                calendar->Skip(Skip::BadValue);
                continue;
            }
            if (start <= date && date <= end && Trimmed((*calendar)[Monday + weekday]) == "1")
                running.insert(service);
        }
    }
    if (calendarDates) {
        enum { Service, Date, Exception };
        std::unordered_set<std::string> removed;
        while (calendarDates->Next()) {
            if (Trimmed((*calendarDates)[Date]) != date)
                continue;
            const std::string service(Trimmed((*calendarDates)[Service]));
            const std::string_view exception = Trimmed((*calendarDates)[Exception]);
            if (exception == "1")
                running.insert(service);
            else if (exception == "2")
                removed.insert(service);
            else
                calendarDates->Skip(Skip::BadValue);
        }
        for (const std::string& service : removed)
            running.erase(service);
    }
    return running;
}

}  // namespace gtfs
