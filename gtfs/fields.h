// The values of a feed's cells: ids and numbers stand with blanks around
// them in some feeds, which mean nothing.
#pragma once

#include <optional>
#include <string_view>

namespace gtfs {

// Without the spaces and tabs around it.
std::string_view Trimmed(std::string_view cell);

// A whole number of decimal digits (blanks around it ignored), or nothing.
std::optional<long long> WholeNumber(std::string_view cell);

// A decimal number with a point, such as "52.5256" or "-7", or nothing.
std::optional<double> DecimalNumber(std::string_view cell);

}  // namespace gtfs
