// stops.txt: the stations, and for each stop the station it belongs to.
//
// A stop of location_type 1 is a station.  A stop of location_type 0 or
// empty (a platform, or a stop alone) belongs to the station that its
// parent_station names, when that is a stop of location_type 1; otherwise
// it is a station of its own, even when others share its missing parent.
// Vehicles stop only at those; stop times at any other stop (a station
// itself, an entrance, a node, a boarding area) are skipped.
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
    // Each stop as read; the parents are known only at the end.
    struct Row {
        Kind kind;
        std::string parent;
        StationRow station;
    };
    Numbered<StopNumber, Row> rows;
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
        rows.Add({kind, kind == Kind::Stop ? std::string(Trimmed(table[Parent])) : std::string(),
                  {*stop, kind == Kind::Other ? std::string() : std::string(table[Name]),
                   PositionOf(table[Latitude], table[Longitude]), table.Line()}});
    }
    // Stations in the order of the file: a station, or a stop without one.
    Numbered<StopNumber, StationNumber> asStation(rows.Size(), NoStation);
    const auto parentOf = [&](const Row& row) -> std::optional<StopNumber> {
        const std::optional<StopNumber> parent = row.parent.empty() ? std::nullopt : stops.ids.Find(row.parent);
        return parent && rows[*parent].kind == Kind::Station ? parent : std::nullopt;
    };
    rows.ForEach([&](StopNumber stop, Row& row) {
        if (row.kind == Kind::Station || (row.kind == Kind::Stop && !parentOf(row)))
            asStation[stop] = stops.stations.Add(std::move(row.station));
    });
    stops.station = Numbered<StopNumber, StationNumber>(rows.Size(), NoStation);
    rows.ForEach([&](StopNumber stop, const Row& row) {
        if (row.kind != Kind::Stop)
            return;
        const std::optional<StopNumber> parent = parentOf(row);
        stops.station[stop] = asStation[parent ? *parent : stop];
    });
    stops.stations.ForEach([&](StationNumber, StationRow& station) { station.name = table.Text(station.name); });
    NoteEncoding(table, notes);
    return stops;
}

}  // namespace gtfs
