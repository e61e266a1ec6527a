// agency.txt: the operators, for --agentur and the overview.
#include "fields.h"
#include "reading.h"

namespace gtfs {

std::vector<Agency> ReadAgencies(FeedTable& table)
{
    enum { Id, Name };
    std::vector<Agency> agencies;
    while (table.Next()) {
        table.CheckText(table[Name]);
        agencies.push_back({std::string(Trimmed(table[Id])), std::string(Trimmed(table[Name]))});
    }
    for (Agency& agency : agencies)
        agency.name = table.Text(agency.name);
    return agencies;
}

}  // namespace gtfs
