// The line number that a route's route_short_name gives, for the record's
// ten line numbers of 1 to 255.
#pragma once

#include <string>
#include <string_view>

namespace gtfs {

struct LineNumber {
    int number = 0;       // 1 to 255; 0 when the name gives none
    std::string_view why;  // then why not: "keine Liniennummer", "größer als 255", ...
};

// The number of a name, trimmed: ASCII digits alone ("7", "045"), or one to
// three ASCII letters, at most one blank and digits ("M10", "S1", "RE 7"),
// give the number of the digits.
LineNumber LineNumberOf(std::string_view name);

// What the user is told of a name: how it is read when it reads otherwise
// than its number ("„M10“ als Linie 10"), or why it gives no number
// ("„FEX“: keine Liniennummer"); nothing when the name is its number.
std::string LineNote(std::string_view name, const LineNumber& line);

}  // namespace gtfs
