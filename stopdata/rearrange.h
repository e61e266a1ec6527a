// Deleting a record and sorting the records in use by name.  Both move whole
// records in place and show nothing themselves: the window changes only
// through the indices' change notification.
#pragma once

#include "haltestelle.h"
#include "recordindices.h"

namespace stopdata {

// Removes record p by moving every record above it, to the end of the table,
// down one slot; slot 499 is cleared, so a record added later starts blank.
// Then LastIndex drops by one by the indices' rules (not below 0; when p was
// the last record, CurrentIndex follows and the record now there is shown).
void DeleteRecord(TDatensaetze& table, RecordIndices& indices, int p);

// Selection sort of records 0 .. LastIndex by name, compared as unsigned
// bytes ("" < "Apfel" < "Zoo" < "apfel" < "Ölweg").  Among equal names the
// first found stays the candidate, and the exchange can carry a record past
// its equals, so the sort is not stable: "B1", "B2", "A" becomes "A", "B2", "B1".
void SortRecords(TDatensaetze& table, const RecordIndices& indices);

}  // namespace stopdata
