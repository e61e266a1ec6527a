// Writes a GTFS feed of made-up stops and trips for the benchmarks of
// `haltestellen-datei gtfs`, the same bytes on every run (a fixed seed):
//
//   large  the shape of a large city's buses: 13,000 stops, 230,000 trips,
//          400 routes, 7.4 million stop times (520 MB);
//   mid    a mid-size city's: 2,000 stops, 13,000 trips, 60 routes,
//          400,000 stop times (28 MB);
//   national  a country's: 400,000 stops, 1,850,000 trips, 12,000 routes,
//          40 million stop times (2.8 GB).
//
//     synthetic_feed large|mid|national FOLDER
//
// The stops stand on a grid of street corners, each corner a pair of stops
// (one for each direction) or a station with two platforms, now and then an
// entrance, and now and then a platform whose parent station is missing, as
// in real feeds.  A route runs along a path of corners, one way on one side
// of the street and back on the other; its trips run from 04:00 to 25:30 on
// weekdays, Saturdays and Sundays, a few of them ending a stop early, so that
// the stop times add up to the shape's count exactly.  The rows of one trip
// stand together, in order, as feeds write them.  Ids look like real ones
// (the trip "EN_O6-Weekday-028500_SBS82_901": the service, the start in
// hundredths of a minute, the route, the block).  No shapes.txt: the
// benchmarks compare against reading the feed's files, and that file is not
// read by the tool.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Shape {
    std::string_view name;
    int stops, trips, routes;
    long stopTimes;
};

constexpr std::array shapes = {
    Shape{"large", 13'000, 230'000, 400, 7'400'000},
    Shape{"mid", 2'000, 13'000, 60, 400'000},
    Shape{"national", 400'000, 1'850'000, 12'000, 40'000'000},
};

// splitmix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }

private:
    std::uint64_t state_;
};

// A fixed-point number: value / 10^decimals.
struct Fixed {
    long value;
    int decimals;
};
// Seconds since the service day's noon minus 12 h, as GTFS writes them:
// 25:10:00 is past midnight of the day the trip starts.
struct Time {
    long seconds;
};
// A text in quotes when it holds a comma or a quote.
struct Quoted {
    std::string_view text;
};

// One file of the feed, written through a large buffer.
class CsvFile {
public:
    CsvFile(const std::filesystem::path& folder, std::string_view name, std::string_view header)
        : path_(folder / name), file_(std::fopen(path_.c_str(), "wb"))
    {
        if (!file_) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        *this << header << '\n';
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;
    ~CsvFile()
    {
        Flush();
        if (std::fclose(file_) != 0) {
            std::perror(path_.c_str());
            std::exit(1);
        }
    }

    CsvFile& operator<<(std::string_view text)
    {
        buffer_ += text;
        if (buffer_.size() >= (1 << 20))
            Flush();
        return *this;
    }
    CsvFile& operator<<(char c)
    {
        buffer_ += c;
        return *this;
    }
    CsvFile& operator<<(long n)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    CsvFile& operator<<(int n) { return *this << static_cast<long>(n); }
    CsvFile& operator<<(Fixed f)
    {
        long scale = 1;
        for (int i = 0; i < f.decimals; ++i)
            scale *= 10;
        if (f.value < 0)
            *this << '-';
        const long magnitude = f.value < 0 ? -f.value : f.value;
        *this << magnitude / scale << '.';
        return Padded(magnitude % scale, f.decimals);
    }
    CsvFile& operator<<(Time t)
    {
        Padded(t.seconds / 3600, 2) << ':';
        Padded(t.seconds / 60 % 60, 2) << ':';
        return Padded(t.seconds % 60, 2);
    }
    CsvFile& operator<<(Quoted q)
    {
        if (q.text.find_first_of(",\"") == std::string_view::npos)
            return *this << q.text;
        *this << '"';
        for (const char c : q.text)
            *this << (c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
        return *this << '"';
    }
    // n with leading zeros to width digits.
    CsvFile& Padded(long n, int width)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        for (long i = end - digits; i < width; ++i)
            *this << '0';
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }

private:
    void Flush()
    {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        buffer_.clear();
    }

    std::filesystem::path path_;
    std::FILE* file_;
    std::string buffer_;
};

constexpr std::array<std::string_view, 24> streetStems = {
    "Linden", "Birken", "Eichen", "Goethe", "Schiller", "Bahnhof", "Kirch", "Schul",
    "Markt", "Berg", "Wald", "Garten", "Mühlen", "Rosen", "Friedrich", "Luisen",
    "Sonnen", "Brücken", "Hafen", "Wilhelm", "Kastanien", "Ahorn", "Feld", "Tal"};
constexpr std::array<std::string_view, 8> streetKinds = {
    "straße", "weg", "allee", "damm", "platz", "ring", "ufer", "gasse"};
constexpr std::array<std::string_view, 16> districts = {
    "Altstadt", "Neustadt", "Nord", "Süd", "Ost", "West", "Hafen", "Heide",
    "Oberdorf", "Unterdorf", "Am See", "Bergfeld", "Mitte", "Weststadt", "Au", "Kreuzberg"};
// The depots and their schedule codes; a route's services are its depot's.
constexpr std::array<std::string_view, 16> depots = {
    "EN", "FB", "JA", "CA", "QV", "MV", "GH", "UP", "WF", "KB", "CS", "FP", "LG", "BP", "CP", "YU"};
constexpr std::array<std::string_view, 16> scheduleCodes = {
    "O6", "D3", "A5", "B7", "C2", "O4", "D8", "A1", "B3", "C6", "O9", "D2", "A7", "B5", "C4", "O2"};
struct DayKind {
    std::string_view name, weekdays;  // the seven calendar.txt columns
    int percentOfTrips;
};
constexpr std::array<DayKind, 3> dayKinds = {
    DayKind{"Weekday", "1,1,1,1,1,0,0", 60}, DayKind{"Saturday", "0,0,0,0,0,1,0", 22},
    DayKind{"Sunday", "0,0,0,0,0,0,1", 18}};

struct Stop {
    std::string id, name;
};
// A street corner: the stop of each direction (the same one for a lone stop).
struct Corner {
    int stop[2];
};

std::string CornerName(int x, int y, int side, Random& random)
{
    // The streets across end in the first half of the kinds, those along in
    // the second: no corner of a street with itself.
    const auto street = [](int n, std::size_t kinds) {
        return std::string(streetStems[static_cast<std::size_t>(n) % streetStems.size()]) +
               std::string(streetKinds[kinds + static_cast<std::size_t>(n) / streetStems.size() % (streetKinds.size() / 2)]);
    };
    const std::string corner = street(x, 0) + "/" + street(y + 7, streetKinds.size() / 2);
    const int quarter = std::max(side / 4, 1);
    const std::string district(districts[static_cast<std::size_t>(x / quarter + 4 * (y / quarter)) % districts.size()]);
    // "Ort, Haltestelle" and "Haltestelle (Ort)", as real feeds name stops.
    switch (random.Below(7)) {
    case 0: return district + ", " + corner;
    case 1: return corner + " (" + district + ")";
    default: return corner;
    }
}

struct Feed {
    std::vector<Stop> stops;
    std::vector<Corner> corners;
    int side = 0;  // corners per row of the grid
};

Feed WriteStops(const std::filesystem::path& folder, const Shape& shape, Random& random)
{
    CsvFile out(folder, "stops.txt",
                "stop_id,stop_code,stop_name,stop_lat,stop_lon,location_type,parent_station,wheelchair_boarding");
    Feed feed;
    // Corners come in rows of side; their number is known only once the
    // stops are used up, so a first guess at 2.1 stops a corner.
    feed.side = static_cast<int>(std::ceil(std::sqrt(shape.stops / 2.1)));
    int stations = 0, missingParents = 0;
    while (static_cast<int>(feed.stops.size()) < shape.stops) {
        const int left = shape.stops - static_cast<int>(feed.stops.size());
        const int k = static_cast<int>(feed.corners.size());
        const int x = k % feed.side, y = k / feed.side;
        const std::string name = CornerName(x, y, feed.side, random);
        // Micro-degrees, a corner about 300 m from the next.
        const long lat = 52'400'000 + 2'700L * y + random.Between(-800, 800);
        const long lon = 13'200'000 + 4'400L * x + random.Between(-1'300, 1'300);
        const auto row = [&](std::string id, std::string_view code, std::string_view type,
                             std::string_view parent, long dlat, long dlon) {
            out << id << ',' << code << ',' << Quoted{name} << ',' << Fixed{lat + dlat, 6} << ','
                << Fixed{lon + dlon, 6} << ',' << type << ',' << parent << ',' << random.Between(0, 2) << '\n';
            feed.stops.push_back({std::move(id), name});
            return static_cast<int>(feed.stops.size()) - 1;
        };
        const auto stopId = [&] { return std::to_string(100'000 + 7 * static_cast<int>(feed.stops.size())); };
        if (left >= 3 && random.Below(25) == 0) {
            const std::string station = "P" + std::to_string(10'000 + stations++);
            row(station, "", "1", "", 0, 0);
            const int a = row(station + "_1", "", "0", station, 60, 0);
            const int b = row(station + "_2", "", "0", station, -60, 0);
            if (left >= 4 && random.Below(4) == 0)
                row(station + "_E", "", "2", station, 0, 90);
            feed.corners.push_back({{a, b}});
        } else if (left >= 2) {
            // Now and then a pair whose station is not in the feed.
            const std::string parent =
                random.Below(200) == 0 ? "P9" + std::to_string(1000 + missingParents++) : std::string();
            const std::string code = std::to_string(10'000 + static_cast<int>(feed.stops.size()));
            const int a = row(stopId(), code, "", parent, 40, 0);
            const int b = row(stopId(), code, "", parent, -40, 0);
            feed.corners.push_back({{a, b}});
        } else {
            const int a = row(stopId(), "", "", "", 0, 0);
            feed.corners.push_back({{a, a}});
        }
    }
    return feed;
}

struct Route {
    std::string id, shortName;
    int type, agency, depot, trips = 0;
    std::vector<int> path;  // corners, in the direction 0
};

// The short names: a few known ones first, some that give no line number
// among them, the rest a letter prefix (or none) and a number.
std::vector<std::string> RouteNames(int count)
{
    const std::vector<std::string> first = {"M10", "7", "S1", "RE 7", "U2", "N5", "045", "SBS82"};
    const std::vector<std::string> odd = {"FEX", "SIM1C", "300", "BxM10", ""};
    constexpr std::array<std::string_view, 9> prefixes = {"", "M", "B", "Q", "Bx", "S", "X", "N", "SBS"};
    // No name twice, nor a number that an odd one has ("300"), however many.
    std::set<std::string> used(first.begin(), first.end());
    used.insert(odd.begin(), odd.end());
    std::vector<std::string> names;
    int next = 0, oddTaken = 0;
    const int stride = std::max((count - static_cast<int>(first.size())) / static_cast<int>(odd.size()), 1);
    for (int r = 0; r < count; ++r) {
        const int afterFirst = r - static_cast<int>(first.size());
        if (afterFirst < 0) {
            names.push_back(first[static_cast<std::size_t>(r)]);
        } else if (afterFirst % stride == stride / 2 && oddTaken < static_cast<int>(odd.size())) {
            names.push_back(odd[static_cast<std::size_t>(oddTaken++)]);
        } else {
            std::string name;
            do {
                name = std::string(prefixes[static_cast<std::size_t>(next) % prefixes.size()]) +
                       std::to_string(next / static_cast<int>(prefixes.size()) + 1);
                ++next;
            } while (!used.insert(name).second);
            names.push_back(name);
        }
    }
    return names;
}

// route_type by the kind of name: rail, metro, tram, ferry, and buses of
// the basic and the extended types.
int RouteType(const std::string& name, int r)
{
    const auto digits = name.find_first_of("0123456789");
    const std::string prefix = name.substr(0, digits);
    const int number = digits == std::string::npos ? 0 : std::atoi(name.c_str() + digits);
    if (name == "FEX") return 2;
    if (name == "045") return 4;
    if (name.empty()) return 1000;
    if (prefix == "S") return r % 2 ? 2 : 109;
    if (prefix == "RE ") return 106;
    if (prefix == "U") return 400;
    if (prefix.empty() && number <= 9) return 1;
    if (prefix == "M" && number % 2 == 0) return number % 4 ? 900 : 0;
    if (prefix == "N") return 705;
    if (prefix == "X") return 702;
    return r % 10 == 3 ? 700 : 3;
}

// A path of length corners from one corner to another, each step one corner
// across or along, never back: a route along the streets of the grid.
std::vector<int> PathOfCorners(int length, int side, int rows, Random& random)
{
    const int across = std::clamp(random.Between(length / 4, length - 1 - length / 4), length - 1 - (rows - 1), side - 1);
    const int along = length - 1 - across;
    const int dx = random.Below(2) ? 1 : -1, dy = random.Below(2) ? 1 : -1;
    int x = random.Below(side - across), y = random.Below(rows - along);
    if (dx < 0) x += across;
    if (dy < 0) y += along;
    std::vector<int> path{y * side + x};
    for (int a = across, b = along; a + b > 0;) {
        if (random.Below(a + b) < a) {
            x += dx;
            --a;
        } else {
            y += dy;
            --b;
        }
        path.push_back(y * side + x);
    }
    return path;
}

std::vector<Route> WriteRoutes(const std::filesystem::path& folder, const Shape& shape, const Feed& feed,
                               Random& random)
{
    {
        CsvFile out(folder, "agency.txt", "agency_id,agency_name,agency_url,agency_timezone,agency_lang,agency_phone");
        out << "MTA NYCT,MTA New York City Transit,https://example.org/nyct,Europe/Berlin,de,030 1234567\n"
            << "MTABC,MTA Bus Company,https://example.org/mtabc,Europe/Berlin,de,030 1234568\n"
            << "HAFEN,\"Hafenfähren Süd, Linienverkehr\",https://example.org/hafen,Europe/Berlin,de,\n";
    }
    const std::vector<std::string> names = RouteNames(shape.routes);
    std::vector<Route> routes;
    // The full rows of corners only: the last row may be short.
    const int rows = static_cast<int>(feed.corners.size()) / feed.side;
    std::vector<int> weights;
    long weightSum = 0;
    for (int r = 0; r < shape.routes; ++r) {
        Route route;
        route.shortName = names[static_cast<std::size_t>(r)];
        route.id = route.shortName;
        std::erase(route.id, ' ');
        if (route.id.empty())
            route.id = "R" + std::to_string(r);
        route.type = RouteType(route.shortName, r);
        route.agency = route.type == 4 || route.type == 1000 ? 2 : r % 2;
        route.depot = r % static_cast<int>(depots.size());
        route.path.resize(static_cast<std::size_t>(random.Between(12, 52)));
        routes.push_back(std::move(route));
        weights.push_back(random.Between(40, 200));
        weightSum += weights.back();
    }
    // Trips by weight; then the paths stretched so that every trip running
    // the whole path makes at least the stop times wanted.
    long tripsGiven = 0;
    for (int r = 0; r < shape.routes; ++r) {
        routes[static_cast<std::size_t>(r)].trips = static_cast<int>(shape.trips * weights[static_cast<std::size_t>(r)] / weightSum);
        tripsGiven += routes[static_cast<std::size_t>(r)].trips;
    }
    for (int r = 0; tripsGiven < shape.trips; r = (r + 1) % shape.routes, ++tripsGiven)
        ++routes[static_cast<std::size_t>(r)].trips;
    const int longest = feed.side + rows - 1;
    const auto stopTimes = [&] {
        long n = 0;
        for (const Route& route : routes)
            n += static_cast<long>(route.trips) * static_cast<long>(route.path.size());
        return n;
    };
    const double stretch = static_cast<double>(shape.stopTimes) / static_cast<double>(stopTimes());
    for (Route& route : routes)
        route.path.resize(static_cast<std::size_t>(std::clamp(
            static_cast<int>(std::ceil(static_cast<double>(route.path.size()) * stretch)), 3, longest)));
    for (int r = 0; stopTimes() < shape.stopTimes; r = (r + 1) % shape.routes)
        if (static_cast<int>(routes[static_cast<std::size_t>(r)].path.size()) < longest)
            routes[static_cast<std::size_t>(r)].path.push_back(0);
    for (Route& route : routes)
        route.path = PathOfCorners(static_cast<int>(route.path.size()), feed.side, rows, random);

    CsvFile out(folder, "routes.txt",
                "agency_id,route_id,route_short_name,route_long_name,route_desc,route_type,route_color,route_text_color");
    constexpr std::array<std::string_view, 3> agencyIds = {"MTA NYCT", "MTABC", "HAFEN"};
    constexpr std::array<std::string_view, 6> colours = {"00933C", "B933AD", "0039A6", "FF6319", "6CBE45", "996633"};
    for (const Route& route : routes) {
        const std::string& from = feed.stops[static_cast<std::size_t>(feed.corners[static_cast<std::size_t>(route.path.front())].stop[0])].name;
        const std::string& to = feed.stops[static_cast<std::size_t>(feed.corners[static_cast<std::size_t>(route.path.back())].stop[0])].name;
        out << agencyIds[static_cast<std::size_t>(route.agency)] << ',' << route.id << ',' << route.shortName << ','
            << Quoted{from + " - " + to} << ",," << route.type << ','
            << colours[static_cast<std::size_t>(random.Below(static_cast<int>(colours.size())))] << ",FFFFFF\n";
    }
    return routes;
}

void WriteCalendar(const std::filesystem::path& folder)
{
    CsvFile calendar(folder, "calendar.txt",
                     "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date");
    CsvFile dates(folder, "calendar_dates.txt", "service_id,date,exception_type");
    for (std::size_t d = 0; d < depots.size(); ++d)
        for (const DayKind& day : dayKinds) {
            const std::string service =
                std::string(depots[d]) + "_" + std::string(scheduleCodes[d]) + "-" + std::string(day.name);
            calendar << service << ',' << day.weekdays << ",20260105,20261231\n";
            // Holidays on weekdays run the Sunday timetable.
            for (const std::string_view holiday : {"20260406", "20260501", "20261225"})
                if (day.name != "Saturday")
                    dates << service << ',' << holiday << ',' << (day.name == "Weekday" ? 2 : 1) << '\n';
        }
}

long WriteTrips(const std::filesystem::path& folder, const Shape& shape, const Feed& feed,
                const std::vector<Route>& routes, Random& random)
{
    CsvFile trips(folder, "trips.txt", "route_id,service_id,trip_id,trip_headsign,direction_id,block_id,shape_id");
    CsvFile times(folder, "stop_times.txt",
                  "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type,shape_dist_traveled");
    long wanted = 0;
    for (const Route& route : routes)
        wanted += static_cast<long>(route.trips) * static_cast<long>(route.path.size());
    // So many trips, spread evenly, end one stop early.
    const long shorter = wanted - shape.stopTimes;
    long trip = 0, written = 0;
    for (const Route& route : routes) {
        // Each direction's stops, seconds from the first and metres.
        std::vector<int> stops[2];
        std::vector<long> seconds[2], metres[2];
        for (int dir = 0; dir < 2; ++dir) {
            long s = 0, m = 0;
            for (std::size_t i = 0; i < route.path.size(); ++i) {
                const int corner = route.path[dir == 0 ? i : route.path.size() - 1 - i];
                stops[dir].push_back(feed.corners[static_cast<std::size_t>(corner)].stop[dir]);
                seconds[dir].push_back(s);
                metres[dir].push_back(m);
                s += random.Between(60, 180);
                m += random.Between(220, 480);
            }
        }
        const std::string_view depot = depots[static_cast<std::size_t>(route.depot)];
        const std::string_view code = scheduleCodes[static_cast<std::size_t>(route.depot)];
        int tripsLeft = route.trips;
        for (std::size_t k = 0; k < dayKinds.size(); ++k) {
            const int n = k + 1 == dayKinds.size() ? tripsLeft : route.trips * dayKinds[k].percentOfTrips / 100;
            tripsLeft -= n;
            const std::string service = std::string(depot) + "_" + std::string(code) + "-" + std::string(dayKinds[k].name);
            for (int i = 0; i < n; ++i, ++trip) {
                const int dir = i % 2;
                // From 04:00 to 25:30, in hundredths of a minute.
                const long start = 24'000 + static_cast<long>(i) * 129'000 / n;
                const int block = 100 + (i / 2 * 7) % 900;
                char start6[16];
                std::snprintf(start6, sizeof start6, "%06ld", start);
                const std::string id = service + "-" + start6 + "_" + route.id + "_" + std::to_string(block);
                std::size_t count = stops[dir].size();
                if ((trip + 1) * shorter / shape.trips > trip * shorter / shape.trips)
                    --count;
                const std::string& headsign = feed.stops[static_cast<std::size_t>(stops[dir][count - 1])].name;
                trips << route.id << ',' << service << ',' << id << ',' << Quoted{headsign} << ',' << dir << ','
                      << service << '_' << block << ',' << route.id << '_' << dir << '\n';
                for (std::size_t j = 0; j < count; ++j) {
                    const Time at{start * 60 / 100 + seconds[dir][j]};
                    times << id << ',' << at << ',' << at << ','
                          << feed.stops[static_cast<std::size_t>(stops[dir][j])].id << ','
                          << static_cast<long>(j + 1) << ',' << (j + 1 == count ? '1' : '0') << ','
                          << (j == 0 ? '1' : '0') << ',' << Fixed{metres[dir][j], 3} << '\n';
                }
                written += static_cast<long>(count);
            }
        }
    }
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto shape = argc == 3 ? std::find_if(shapes.begin(), shapes.end(),
                                                [&](const Shape& s) { return s.name == argv[1]; })
                                 : shapes.end();
    if (shape == shapes.end()) {
        std::fprintf(stderr, "usage: synthetic_feed large|mid|national FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    Random random(0x48616c7465ULL + shape->stops);
    const Feed feed = WriteStops(folder, *shape, random);
    const std::vector<Route> routes = WriteRoutes(folder, *shape, feed, random);
    WriteCalendar(folder);
    const long stopTimes = WriteTrips(folder, *shape, feed, routes, random);
    std::printf("%zu stops, %d trips, %zu routes, %ld stop times\n", feed.stops.size(), shape->trips,
                routes.size(), stopTimes);
    return 0;
}
