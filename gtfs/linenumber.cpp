/*
 * Reads a route name as at most three ASCII letters, an optional blank and ASCII digits, and turns
 * the digits into a line number of 1 to 255 or a reason for none; LineNote words that outcome for
 * the user.
 */
#include "linenumber.h"

#include <algorithm>

#include "textcheck.h"

namespace gtfs {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

LineNumber LineNumberOf(std::string_view name)
{
    if (name.empty())
        return {0, "kein Name, keine Liniennummer"};
    std::size_t at = 0;
    // Up to four letters are counted, so a fourth marks too long a prefix: "ABCD1" is refused.
    while (at < name.size() && at < 4 && IsLetter(name[at]))
        ++at;
    if (at > 3)
        return {0, "keine Liniennummer"};
    // A blank is skipped only after letters: "RE 7" reads 7, while " 7" keeps the blank and is
    // refused.
    if (at > 0 && at < name.size() && name[at] == ' ')
        ++at;
    const std::string_view digits = name.substr(at);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return {0, "keine Liniennummer"};
    int number = 0;
    for (char c : digits)
        number = std::min(number * 10 + (c - '0'), 256);
    if (number == 0)
        return {0, "keine Liniennummer von 1 bis 255"};
    if (number > 255)
        return {0, "größer als 255"};
    return {number, {}};
}

std::string LineNote(std::string_view name, const LineNumber& line)
{
    if (line.number == 0)
        return stopdata::Shown(name) + ": " + std::string(line.why);
    if (name == std::to_string(line.number))
        return {};
    return stopdata::Shown(name) + " als Linie " + std::to_string(line.number);
}

}  // namespace gtfs
