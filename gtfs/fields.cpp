/*
 * Turns a cell, trimmed of spaces and tabs, into a number with std::from_chars, which reads no
 * leading '+', and gives nothing unless every character of it was read.
 */
#include "fields.h"

#include <charconv>
#include <cmath>

namespace gtfs {

std::optional<long long> WholeNumber(std::string_view cell)
{
    cell = Trimmed(cell);
    long long value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || ec != std::errc() || end != cell.data() + cell.size())
        return std::nullopt;
    return value;
}

std::optional<double> DecimalNumber(std::string_view cell)
{
    cell = Trimmed(cell);
    double value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value, std::chars_format::fixed);
    // The fixed format reads no exponent, so "1e5" stops before the "e" and is refused; the
    // finiteness test refuses "inf" and "nan".
    if (cell.empty() || ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace gtfs
