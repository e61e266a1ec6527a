// The stations of a GTFS timetable feed, each with the lines and vehicles
// that serve it: what the tool's "gtfs" command makes records of.
//
// A feed is a folder or a zip file of CSV tables (feedfiles.h, table.h).
// Four of them tell where vehicles stop: stops.txt names the stops and
// groups platforms under their station (parent_station); routes.txt names
// the routes with their route_short_name ("M5", "RE7") and route_type (900
// is a tram); trips.txt gives each trip its route; stop_times.txt gives
// each trip's stops, one row for each, and is by far the largest: millions
// of rows in a large city's feed.  agency.txt, calendar.txt and
// calendar_dates.txt come in only when the user chooses trips by agency or
// by day, and agency.txt for the overview; the other files of a feed
// (shapes.txt, transfers.txt, …) are never opened.
//
// Each file is read once, from its start to its end, by a reader of its
// own (agency.cpp, routes.cpp, calendar.cpp, trips.cpp, stops.cpp,
// stop_times.cpp), in the order in which each needs the one before: routes
// before trips, since a trip counts only when its route does (its agency
// chosen) and its service runs on the day chosen; trips and stops before
// stop times.  A folder's large trips.txt is read beside stops.txt, each by
// a thread of its own.  Ids become small numbers as they are read
// (idindex.h), and what is known of a trip or a stop stands in arrays under
// its number.  Of stop_times.txt nothing is kept but how many stop times
// each route has at each station; a row usually costs no look-up at all,
// as it is a trip's next after the last one found and stops where the last
// trip of its route stopped next (stop_times.cpp).  Memory grows with
// stops, trips and routes, never with stop times, however long a trip is;
// the trips are freed once stop_times.txt is counted.  A large
// stop_times.txt is read by several threads: from a folder each reads one
// part (one a core, up to four), from a zip one inflates while another counts.
//
// A worked example: a feed of one tram line and one night bus.
//
//     stops.txt                                          routes.txt
//     stop_id,stop_name,location_type,parent_station     route_id,route_short_name,route_type
//     HBF,S+U Hauptbahnhof (Berlin),1,                   T5,M5,900
//     HBF:1,S+U Hauptbahnhof (Berlin),0,HBF              B1,N5,3
//     HBF:2,S+U Hauptbahnhof (Berlin),0,HBF
//     INV,"Berlin, Invalidenpark",0,                     trips.txt
//                                                        route_id,trip_id
//     stop_times.txt                                     T5,t1
//     trip_id,stop_id                                    T5,t2
//     t1,HBF:1                                           B1,b1
//     t1,INV
//     t2,INV
//     b1,HBF:2
//     b1,INV
//
// stops.txt gives two stations: HBF (location_type 1) with its platforms
// HBF:1 and HBF:2, and INV, a platform without a station, which is a
// station of its own.  Stop times count at platforms, each for its
// station, and for the route of its trip: ReadTimetable gives
//
//     HBF  "S+U Hauptbahnhof (Berlin)"  T5: 1 stop time, B1: 1
//     INV  "Berlin, Invalidenpark"      T5: 2 stop times, B1: 1
//
// and the choice (choose.h) makes their records.  "M5" and "N5" both read
// as line 5 (linenumber.cpp), so each station has the one line number 5.
// route_type 900 is a Straßenbahn and 3 a Bus (routetypes.cpp): INV's
// vehicle is the Straßenbahn, two stop times against one; HBF has one of
// each, and a tie goes to the first of the window's list, the Bus.  The
// records stand by their names' bytes: "Berlin, Invalidenpark" before "S+U
// Hauptbahnhof (Berlin)".  With --ort-aus-namen they are "Invalidenpark"
// and "S+U Hauptbahnhof", both in the district "Berlin".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "csvtable.h"
#include "feedfiles.h"
#include "linenumber.h"
#include "routetypes.h"
#include "table.h"

namespace gtfs {

// The feed's content refused (the tool's exit status 1): an agency it does
// not have, too many stations or none, texts that do not fit.
class EFeedRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Agency {
    std::string id;
    std::string name;
};

struct Route {
    std::string id;
    std::string name;      // route_short_name, trimmed
    std::string agencyId;  // as routes.txt has it
    Vehicle vehicle;
    LineNumber lineNumber;
};

struct Position {
    double latitude;
    double longitude;
};

// How many stop times of counted trips a route has at a station.
struct Service {
    int route;  // in Timetable::routes
    std::uint64_t stopTimes;
};

struct Station {
    std::string stopId;
    std::string name;  // stop_name, trimmed and composed
    std::optional<Position> position;
    std::uint64_t fileLine;         // of its row in stops.txt
    std::vector<Service> services;  // by route, none twice; at least one
};

struct Timetable {
    std::vector<Agency> agencies;  // empty without agency.txt, or when not read
    std::vector<Route> routes;
    // Every station that a counted trip stops at, in the order of stops.txt.
    std::vector<Station> stations;
    std::vector<SkippedRows> skipped;
    // What is worth knowing but no fault: a file read as Windows-1252, a
    // route_type that is no number.
    std::vector<std::string> notes;
};

struct ReadOptions {
    // Counts only the trips of the agency whose agency_id or agency_name
    // this is (--agentur); EFeedRefused when the feed has none such.
    std::optional<std::string> agency;
    // Counts only the trips that run on this service day (--datum).
    std::optional<std::chrono::year_month_day> day;
    // Reads the agencies for the overview (--uebersicht).  agency.txt is
    // read only for it and for agency, as calendar.txt and
    // calendar_dates.txt only for day: a file not read refuses nothing.
    bool overview = false;
    // Unicode composition (NFC) of the names.
    stopdata::ComposeUtf8 compose;
    // Told now and then while stop_times.txt is read: how many of its
    // bytes (uncompressed) have been read, and how many it holds.
    std::function<void(std::uint64_t read, std::uint64_t size)> progress;
    // The most stops of a trip that a route's pattern holds while
    // stop_times.txt is read (stop_times.cpp says why 64); the counts are
    // the same for any, only the speed differs.
    std::size_t patternStops = 64;
};

// Reads the feed.  Throws EFeedUnreadable (a file or column missing, a
// quote left open, a file of mixed encodings), EFeedRefused (an agency not
// in the feed) and the file layer's errors.
Timetable ReadTimetable(FeedFiles& feed, const ReadOptions& options);

}  // namespace gtfs
