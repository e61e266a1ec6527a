/*
 * Converts text between Windows-1252 bytes and UTF-8. A byte maps to its own code point, except
 * 0x80 to 0x9F, which `High` maps. The reverse accepts the same identity ranges and otherwise
 * searches `High`. `NextUtf8` and `AppendUtf8` decode and encode one character each, and the two
 * whole-text converters loop over these per character.
 */
#include "codepage.h"

#include <array>
#include <cstdint>

namespace stopdata {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    // Example: U+00C4 takes the two-byte branch, so 0xC4 >> 6 = 3 gives 0xC3 and 0xC4 & 0x3F =
    // 0x04 gives 0x84.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& pos)
{
    // The caller must keep pos < s.size(), since this byte is read unchecked.
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // The lead byte needs extra more bytes after it; a three-byte lead one byte before the end
    // fails here.
    if (s.size() - pos <= static_cast<std::size_t>(extra))
        return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below 0x80, so it gives nothing.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    // pos moves only on success, so on failure it still points at the bad lead byte.
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

char32_t Win1252ToCodePoint(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char32_t{byte};
}

std::optional<unsigned char> CodePointToWin1252(char32_t codePoint)
{
    // Bytes 0x80 to 0x9F are not taken as themselves; they pass only if a `High` entry equals
    // them, found by a search of its 32 entries.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (std::size_t k = 0; k < High.size(); ++k)
        if (High[k] == codePoint)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

std::string Win1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // A byte becomes one to three bytes of UTF-8, so this reserve may fall short and the string
    // then grows.
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> Utf8ToWin1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    // The first undecodable or unrepresentable character discards the whole result.
    while (pos < utf8.size()) {
        const auto c = NextUtf8(utf8, pos);
        if (!c)
            return std::nullopt;
        const auto b = CodePointToWin1252(*c);
        if (!b)
            return std::nullopt;
        out += static_cast<char>(*b);
    }
    return out;
}

}  // namespace stopdata
