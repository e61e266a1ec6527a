// export: a record file as a CSV table, to a file or standard output.
#include <memory>
#include <optional>

#include "checkedfile.h"
#include "command.h"
#include "csvtable.h"
#include "recordfile.h"

using namespace stopdata;

namespace tool {

namespace {

int Export(const Call& call)
{
    // Either the record file alone or the file and a CSV target. Without a target, "-" means
    // standard output.
    call.ExpectOperands(1, 2);
    const std::string& source = call.Operands()[0];
    const std::string target = call.Operands().size() == 2 ? call.Operands()[1] : std::string(StandardStream);
    // The check runs before loading, so no byte is read or written when the target is the source
    // under another name.
    RefuseSameFile(source, target);
    const auto table = std::make_unique<TDatensaetze>();
    RecordIndices indices;
    const int count = On(source, [&] {
        // An empty result from LoadRecords counts as zero records. On turns any other error into a
        // Failure naming the source.
        return LoadRecords(*table, indices, [&] { return std::optional<std::string>(source); }).value_or(0);
    });
    const std::string csv = WriteCsv(*table, count);
    // Standard output gets no count afterwards, just as TellWritten would skip it there.
    if (target == StandardStream) {
        On(StandardOutputName, [&] { WriteToOpen(SystemFileSystem(), StandardOutput(), StandardOutputName, csv); });
        return Clean;
    }
    On(target, [&] { WriteToPath(SystemFileSystem(), target, csv); });
    // The count is told only after WriteToPath has returned, so a failed write is never reported
    // as written.
    TellWritten({}, count, target);
    return Clean;
}

}  // namespace

const Command ExportCommand{
    "export",
    "  haltestellen-datei export DATEI [ZIEL.csv]\n",
    "  export    schreibt die Datensätze als CSV (UTF-8, Trennzeichen „;“) nach\n"
    "            ZIEL.csv oder, ohne ZIEL.csv oder mit „-“, auf die\n"
    "            Standardausgabe; auch eine Pipe, eine benannte Pipe, ein Terminal\n"
    "            oder /dev/null (NUL) bekommt alle Bytes, ein anderes Gerät wird\n"
    "            abgelehnt, ohne es zu öffnen\n",
    {},
    Export,
};

}  // namespace tool
