// stops.txt: the stations, and for each stop the station it belongs to.
//
// A stop of location_type 1 is a station.  A stop of location_type 0 or
// empty (a platform, or a stop alone) belongs to the station that its
// parent_station names, when that is a stop of location_type 1; otherwise
// it is a station of its own, even when others share its missing parent.
// Vehicles stop only at those; stop times at any other stop (a station
// itself, an entrance, a node, a boarding area) are skipped.
#include <limits>

#include "codepage.h"
#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

enum class Kind : char { Stop, Station, Other };

Kind KindOf(std::string_view locationType)
{
    locationType = Trimmed(locationType);
    if (locationType.empty() || locationType == "0")
        return Kind::Stop;
    return locationType == "1" ? Kind::Station : Kind::Other;
}

std::optional<Position> PositionOf(std::string_view latitude, std::string_view longitude)
{
    const std::optional<double> lat = DecimalNumber(latitude), lon = DecimalNumber(longitude);
    if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
        return std::nullopt;
    return Position{*lat, *lon};
}

constexpr Columns columns{Column{"stop_id"},         Column{"stop_name"},       Column{"location_type", false},
                          Column{"parent_station", false}, Column{"stop_lat", false}, Column{"stop_lon", false}};
constexpr std::size_t Id = columns["stop_id"], Name = columns["stop_name"], LocationType = columns["location_type"],
                      Parent = columns["parent_station"], Latitude = columns["stop_lat"],
                      Longitude = columns["stop_lon"];

}  // namespace

Stops ReadStops(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes)
{
    const std::unique_ptr<FeedTable> file = NeedTable(feed, StopsTxt, columns.list, skipped);
    FeedTable& table = *file;
    // The kind and parent of each stop as read, by its number: the parents
    // are known only at the end.
    Numbered<StopNumber, Kind> kinds;
    Texts<StopNumber> parents;
    Stops stops;
    while (table.Next()) {
        const std::optional<StopNumber> stop = stops.ids.Add(Trimmed(table[Id]));
        if (!stop) {
            table.Skip(Skip::RepeatedId);
            continue;
        }
        ReserveByFirstIds(stops.ids, table);
        const Kind kind = KindOf(table[LocationType]);
        if (kind != Kind::Other)
            table.CheckText(table[Name]);
        kinds.Add(kind);
        parents.Add(kind == Kind::Stop ? Trimmed(table[Parent]) : std::string_view());
        stops.names.Add(kind == Kind::Other ? std::string_view() : table[Name]);
        constexpr double None = std::numeric_limits<double>::quiet_NaN();
        stops.places.Add({PositionOf(table[Latitude], table[Longitude]).value_or(Position{None, None}), table.Line()});
    }
    // Stations in the order of the file: a station, or a stop without one.
    Numbered<StopNumber, StationNumber> asStation(kinds.Size(), NoStation);
    const auto parentOf = [&](StopNumber stop) -> std::optional<StopNumber> {
        const std::optional<StopNumber> parent = parents[stop].empty() ? std::nullopt : stops.ids.Find(parents[stop]);
        return parent && kinds[*parent] == Kind::Station ? parent : std::nullopt;
    };
    kinds.ForEach([&](StopNumber stop, Kind kind) {
        if (kind == Kind::Station || (kind == Kind::Stop && !parentOf(stop)))
            asStation[stop] = stops.stations.Add(stop);
    });
    stops.station = Numbered<StopNumber, StationNumber>(kinds.Size(), NoStation);
    kinds.ForEach([&](StopNumber stop, Kind kind) {
        if (kind != Kind::Stop)
            return;
        const std::optional<StopNumber> parent = parentOf(stop);
        stops.station[stop] = asStation[parent ? *parent : stop];
    });
    stops.windows1252 = table.Windows1252();
    NoteEncoding(table, notes);
    return stops;
}

std::string Stops::Name(StationNumber station) const
{
    const std::string_view raw = names[stations[station]];
    return windows1252 ? stopdata::Win1252ToUtf8(raw) : std::string(raw);
}

}  // namespace gtfs
