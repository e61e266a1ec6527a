// agency.txt: the operators, for --agentur and the overview.
#include "fields.h"
#include "reading.h"

namespace gtfs {

namespace {

// Both lookups below are constant expressions, so a name missing from the list fails at compile
// time. agency_id carries a second argument, false, and agency_name does not.
constexpr Columns columns{Column{"agency_id", false}, Column{"agency_name"}};
constexpr std::size_t Id = columns["agency_id"], Name = columns["agency_name"];

}  // namespace

std::optional<std::vector<Agency>> ReadAgencies(FeedFiles& feed, SkipTally& skipped, std::vector<std::string>& notes)
{
    const std::unique_ptr<FeedTable> file = OpenTable(feed, AgencyTxt, columns.list, skipped);
    if (!file)
        return std::nullopt;
    FeedTable& table = *file;
    std::vector<Agency> agencies;
    // CheckText runs on each raw name cell as its row is read. Both cells are trimmed, and the id
    // is kept exactly as trimmed.
    while (table.Next()) {
        table.CheckText(table[Name]);
        agencies.push_back({std::string(Trimmed(table[Id])), std::string(Trimmed(table[Name]))});
    }
    // Names go through table.Text only after every row has been read and checked, so the
    // conversion follows CheckText over the whole file; ids are left as read.
    for (Agency& agency : agencies)
        agency.name = table.Text(agency.name);
    NoteEncoding(table, notes);
    return agencies;
}

}  // namespace gtfs
