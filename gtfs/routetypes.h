// Which of the window's five vehicle types a route's route_type is.
#pragma once

namespace gtfs {

// The record's vehicle types, numbered as stopdata's FahrzeugtypNamen:
// also the order in which equal counts are decided.
enum class Vehicle { Bus = 0, Strassenbahn = 1, SBahn = 2, UBahn = 3, Sonstiges = 4 };
inline constexpr int VehicleCount = 5;

// The vehicle of a route_type code, basic or extended.  A route_type
// that is no number is sonstiges too.
Vehicle VehicleOf(long long routeType);

}  // namespace gtfs
