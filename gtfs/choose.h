// Which stations of a timetable become records, and the records: what the
// tool's "gtfs" command writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "haltestelle.h"
#include "timetable.h"

namespace gtfs {

// A circle on the Earth: its centre in degrees, its radius in kilometres.
struct Area {
    double latitude;
    double longitude;
    double kilometres;
};

// The great-circle distance in kilometres (haversine, Earth radius 6371 km).
double Distance(const Position& a, const Position& b);

// A station's name as a record's name and district: with --ort-aus-namen,
// "S+U Alexanderplatz Bhf (Berlin)" is "S+U Alexanderplatz Bhf" in
// "Berlin", and "Berlin, Invalidenpark" is "Invalidenpark" in "Berlin".
struct NameAndDistrict {
    std::string name;
    std::string district;
};
NameAndDistrict SplitName(std::string_view name);

// What the user chose; a station must pass every choice given.
struct Choices {
    // A station served by a route of any of these route_short_names
    // (--linie, trimmed).
    std::vector<std::string> lines;
    // A station with its own coordinates in the circle (--umkreis).
    std::optional<Area> area;
    // The district from the name (--ort-aus-namen).
    bool districtFromName = false;
    // A station whose district is this (--ort), composed as the names are.
    std::optional<std::string> district;
    // A text too long for its field is cut as the window's "Ändern" cuts
    // it (--kuerzen) instead of refused.
    bool cutLongTexts = false;
};

struct Choice {
    int count = 0;  // records in slots 0 .. count-1
    // Each text that does not fit, with its station: nothing is to be
    // written when there is any.
    std::vector<std::string> problems;
    int tooLong = 0;  // of them, the texts longer than their field
    // What the user is told besides: how route names were read as line
    // numbers (also when texts are refused: then only these), the line
    // numbers left out of a station, the texts cut.
    std::vector<std::string> notes;
};

// Chooses the stations and makes their records in table, which must be
// zero-filled: every byte after a text stays 0.  Throws EFeedRefused when
// more than 500 stations are left, or none.
Choice Choose(const Timetable& timetable, const Choices& choices, stopdata::TDatensaetze& table);

// The overview for --uebersicht: the agencies, and each route name with
// its vehicle, its line number or why it has none, and how many stations
// it serves.
std::string Overview(const Timetable& timetable);

}  // namespace gtfs
