// The values of a feed's cells: ids and numbers stand with blanks around
// them in some feeds, which mean nothing.
#pragma once

#include <optional>
#include <string_view>

namespace gtfs {

// Without the spaces and tabs around it; inline, as every id of every row
// goes through it.
inline std::string_view Trimmed(std::string_view cell)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!cell.empty() && blank(cell.front()))
        cell.remove_prefix(1);
    while (!cell.empty() && blank(cell.back()))
        cell.remove_suffix(1);
    return cell;
}

// A whole number of decimal digits (blanks around it ignored), or nothing.
std::optional<long long> WholeNumber(std::string_view cell);

// A decimal number with a point, such as "52.5256" or "-7", or nothing.
std::optional<double> DecimalNumber(std::string_view cell);

}  // namespace gtfs
