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

}  // namespace

Stops ReadStops(FeedTable& table)
{
    enum { Id, Name, LocationType, Parent, Latitude, Longitude };
    // Each stop as read; the parents are known only at the end.
    struct Row {
        Kind kind;
        std::string parent;
        StationRow station;
    };
    std::vector<Row> rows;
    Stops stops;
    while (table.Next()) {
        const int stop = stops.ids.Add(Trimmed(table[Id]));
        if (stop < 0) {
            table.Skip(Skip::RepeatedId);
            continue;
        }
        ReserveByFirstIds(stops.ids, table);
        const Kind kind = KindOf(table[LocationType]);
        if (kind != Kind::Other)
            table.CheckText(table[Name]);
        rows.push_back({kind, kind == Kind::Stop ? std::string(Trimmed(table[Parent])) : std::string(),
                        {stop, kind == Kind::Other ? std::string() : std::string(table[Name]),
                         PositionOf(table[Latitude], table[Longitude]), table.Line()}});
    }
    // Stations in the order of the file: a station, or a stop without one.
    std::vector<std::int32_t> asStation(rows.size(), -1);
    const auto parentOf = [&](const Row& row) {
        const int parent = row.parent.empty() ? -1 : stops.ids.Find(row.parent);
        return parent >= 0 && rows[static_cast<std::size_t>(parent)].kind == Kind::Station ? parent : -1;
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        Row& row = rows[k];
        if (row.kind == Kind::Station || (row.kind == Kind::Stop && parentOf(row) < 0)) {
            asStation[k] = static_cast<std::int32_t>(stops.stations.size());
            stops.stations.push_back(std::move(row.station));
        }
    }
    stops.station.resize(rows.size(), -1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        if (row.kind != Kind::Stop)
            continue;
        const int parent = parentOf(row);
        stops.station[k] = parent >= 0 ? asStation[static_cast<std::size_t>(parent)] : asStation[k];
    }
    for (StationRow& station : stops.stations)
        station.name = table.Text(station.name);
    return stops;
}

}  // namespace gtfs
