// Texts in records are Windows-1252, the German Windows code page, so files
// written on German Windows read correctly ("Ä" is 196, "ß" 223, "€" 128).
// Every byte maps to a character and back: the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of
// the same number, so any record survives a trip through the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stopdata {

char32_t Win1252ToCodePoint(unsigned char byte);

// The byte for a character, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> CodePointToWin1252(char32_t codePoint);

// Decodes the UTF-8 character at pos (inside s) and moves pos past it;
// nothing on a malformed, overlong or surrogate sequence (pos stays).
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& pos);

// Appends the character as UTF-8 (a valid code point, no surrogate).
void AppendUtf8(std::string& out, char32_t c);

std::string Win1252ToUtf8(std::string_view bytes);

// Nothing when the text is not valid UTF-8 or holds a character that
// Windows-1252 cannot hold.
std::optional<std::string> Utf8ToWin1252(std::string_view utf8);

}  // namespace stopdata
