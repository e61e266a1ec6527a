// The stop record and the record table.
//
// THaltestelle is byte for byte what a record file holds: 174 bytes, no
// alignment gaps.  Texts are length-prefixed Windows-1252 strings.  The bytes
// after a text's last character carry no meaning.  A record that nobody
// touched keeps them as loaded, so it saves back unchanged; storing a text
// or blanking a record sets them to 0, so that no text the user replaced or
// deleted is saved with the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stopdata {

// A length byte followed by N character bytes.
template <std::size_t N>
struct TShortString {
    std::uint8_t Length;
    char Chars[N];
};

struct THaltestelle {
    TShortString<30> Haltestelle;   // name of the stop
    TShortString<30> Stadtteil;     // district
    std::uint8_t Linien[10];        // line numbers
    TShortString<100> Werbung;      // advertising text
    std::uint8_t Fahrzeugtyp;       // 0 Bus, 1 Straßenbahn, 2 S-Bahn, 3 U-Bahn, 4 sonstiges
};

static_assert(sizeof(THaltestelle) == 174);
static_assert(offsetof(THaltestelle, Haltestelle) == 0);
static_assert(offsetof(THaltestelle, Stadtteil) == 31);
static_assert(offsetof(THaltestelle, Linien) == 62);
static_assert(offsetof(THaltestelle, Werbung) == 72);
static_assert(offsetof(THaltestelle, Fahrzeugtyp) == 173);

inline constexpr std::size_t RecordSize = sizeof(THaltestelle);
inline constexpr int MaxDatensaetze = 500;
inline constexpr int LinienAnzahl = 10;
inline constexpr int FahrzeugtypAnzahl = 5;

// The vehicle types by number, as the window's buttons name them (UTF-8).
inline constexpr std::array<std::string_view, FahrzeugtypAnzahl> FahrzeugtypNamen = {
    "Bus", "Straßenbahn", "S-Bahn", "U-Bahn", "sonstiges"};

using TDatensaetze = std::array<THaltestelle, MaxDatensaetze>;
using TLinienWerte = std::array<int, LinienAnzahl>;

// The text of a field.  A length byte beyond the field (only a loaded file
// can hold one) is cut to the field, so nothing ever reads past it.
template <std::size_t N>
std::string_view TextOf(const TShortString<N>& s)
{
    return {s.Chars, s.Length < N ? s.Length : N};
}

// Every byte of the record to 0: empty texts, no lines, type Bus.
void BlankRecord(TDatensaetze& table, int slot);

// Stores edited values into one slot.  Texts are Windows-1252 bytes of any
// length and are cut to their fields, the bytes after them 0; a line value
// keeps its low 8 bits; without a vehicle type the record keeps the one it
// has.
void StoreFields(TDatensaetze& table, int slot, std::string_view name, std::string_view district,
                 std::string_view werbung, const TLinienWerte& linien,
                 std::optional<int> fahrzeugtyp);

}  // namespace stopdata
