#include "haltestelle.h"

#include <algorithm>
#include <cstring>

namespace stopdata {

namespace {

// The bytes after the text become 0: what an earlier, longer text left
// there would otherwise be saved with the record.
template <std::size_t N>
void StoreText(TShortString<N>& field, std::string_view text)
{
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.data(), n, field.Chars);  // memcpy would be handed a null pointer for a view of nothing
    std::memset(field.Chars + n, 0, N - n);
    field.Length = static_cast<std::uint8_t>(n);
}

}  // namespace

void BlankRecord(TDatensaetze& table, int slot)
{
    table.at(static_cast<std::size_t>(slot)) = THaltestelle{};
}

void StoreFields(TDatensaetze& table, int slot, std::string_view name, std::string_view district,
                 std::string_view werbung, const TLinienWerte& linien,
                 std::optional<int> fahrzeugtyp)
{
    THaltestelle& r = table.at(static_cast<std::size_t>(slot));
    StoreText(r.Haltestelle, name);
    StoreText(r.Stadtteil, district);
    StoreText(r.Werbung, werbung);
    for (int k = 0; k < LinienAnzahl; ++k)
        r.Linien[k] = static_cast<std::uint8_t>(linien[static_cast<std::size_t>(k)] & 0xFF);
    if (fahrzeugtyp)
        r.Fahrzeugtyp = static_cast<std::uint8_t>(*fahrzeugtyp & 0xFF);
}

}  // namespace stopdata
