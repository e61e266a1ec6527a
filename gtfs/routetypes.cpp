// The route types of the GTFS reference (the basic ones) and of Google's
// extended route types, each beside its name there.  Every type of rail
// is S-Bahn, the nearest of the window's five; what no row names, such as
// ferries, cable cars, funiculars, monorails, air and taxis, is sonstiges.
#include "routetypes.h"

namespace gtfs {

namespace {

struct Row {
    long long first;
    long long last;
    Vehicle vehicle;
};

constexpr Row Rows[] = {
    // Basic route types
    {0, 0, Vehicle::Strassenbahn},  // Tram, Streetcar, Light rail
    {1, 1, Vehicle::UBahn},         // Subway, Metro
    {2, 2, Vehicle::SBahn},         // Rail
    {3, 3, Vehicle::Bus},           // Bus
    //                                 4 Ferry
    {5, 5, Vehicle::Strassenbahn},  // Cable tram
    //                                 6 Aerial lift, 7 Funicular
    {11, 11, Vehicle::Bus},         // Trolleybus
    //                                 12 Monorail

    // Extended route types
    {100, 199, Vehicle::SBahn},         // Railway Service: 101 High Speed Rail ... 117 Additional Rail Service
    {200, 299, Vehicle::Bus},           // Coach Service: 201 International Coach ... 209 All Coach Services
    {400, 402, Vehicle::UBahn},         // Urban Railway Service, 401 Metro Service, 402 Underground Service
    {403, 404, Vehicle::SBahn},         // Urban Railway Service, 404 All Urban Railway Services
    //                                     405 Monorail
    {700, 799, Vehicle::Bus},           // Bus Service: 701 Regional Bus ... 716 All Bus Services
    {800, 899, Vehicle::Bus},           // Trolleybus Service
    {900, 999, Vehicle::Strassenbahn},  // Tram Service: 901 City Tram ... 906 All Tram Services
    //                                     1000 Water Transport, 1100 Air, 1200 Ferry, 1300 Aerial Lift,
    //                                     1400 Funicular, 1500 Taxi, 1700 Miscellaneous Service
};

}  // namespace

Vehicle VehicleOf(long long routeType)
{
    for (const Row& row : Rows)
        if (routeType >= row.first && routeType <= row.last)
            return row.vehicle;
    return Vehicle::Sonstiges;
}

}  // namespace gtfs
