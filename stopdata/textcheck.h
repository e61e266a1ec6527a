// The checks every text from outside goes through before it becomes part of
// a record (a cell of a CSV table, a name in a timetable), and how messages
// show a text or a file name.  Texts are UTF-8 here; a record holds them
// as Windows-1252 (codepage.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stopdata {

// Where the first byte lies that is not part of valid UTF-8, or npos.
std::size_t FirstNonUtf8(std::string_view s);
bool IsUtf8(std::string_view s);

// Which encoding a text from outside is in when it has no byte-order mark:
// UTF-8; Windows-1252 when it holds no UTF-8 at all; or both, and then it
// cannot be read.  Only a sequence of UTF-8 for a character that
// Windows-1252 has (ä, ß, é, €, „ …) counts as UTF-8: Windows-1252 text can
// hold byte pairs that happen to be UTF-8 for other characters ("ß" and
// "”" are DF 94, U+07D4).  Fed in parts (the rows of a table, the cells of
// a file), each with the row or line it stands in, from 1.
class EncodingCheck {
public:
    enum class Encoding { Utf8, Windows1252, Mixed };

    void Feed(std::string_view text, std::uint64_t where);

    Encoding Result() const;
    // Where the first sequence that counts as UTF-8 stood, and the first
    // byte that is not UTF-8; 0 when there is none.
    std::uint64_t FirstUtf8() const { return firstUtf8_; }
    std::uint64_t FirstNotUtf8() const { return firstNotUtf8_; }

private:
    std::uint64_t firstUtf8_ = 0;
    std::uint64_t firstNotUtf8_ = 0;
};

// The part of a cell that a reader kept only in part (CsvReader cuts long
// cells) that holds whole characters: its last one may have been split.
std::string_view WithoutLastCharacter(std::string_view kept);

// How many characters a message shows of a text.
inline constexpr std::size_t ShownCharacters = 60;

// A text in quotation marks as messages show it: its first characters up to
// limit, then "…" when there are more; a control character as its symbol
// ("␊" for LF), so that every message stays on its line; a byte that is not
// UTF-8, and U+0080 to U+009F, which a terminal may take for commands, as
// "�".
std::string Shown(std::string_view utf8, std::size_t limit = ShownCharacters);

// A file name as messages show it: whole and without quotation marks, as
// it stands at the start of a message ("NAME: Datei nicht gefunden"), its
// characters as Shown shows them.
std::string ShownName(std::string_view utf8);

// The first n characters of a text, and how many it has; a byte that is
// not UTF-8 counts as one.
std::string_view FirstCharacters(std::string_view utf8, std::size_t n);
std::size_t CharacterCount(std::string_view utf8);

// Names every character of a text that Windows-1252 cannot hold, with its
// place: "Zeichen 4 „ń“ (U+0144)", several joined by "," and "und"; empty
// when there is none.
std::string ForeignCharacters(std::string_view utf8);

}  // namespace stopdata
