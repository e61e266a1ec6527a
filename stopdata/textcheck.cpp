/*
 * Checks and shows UTF-8 text. FirstNonUtf8 and IsUtf8 walk a text character by character. ASCII
 * bytes are skipped directly, and every other byte goes through NextUtf8. EncodingCheck keeps two
 * positions across its Feed calls, and Result reads them. The display helpers all step through
 * text with NextCharacter, which turns each invalid byte into one U+FFFD character, so Shown,
 * FirstCharacters, CharacterCount and ForeignCharacters all count characters the same way.
 */
#include "textcheck.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "codepage.h"

namespace stopdata {

std::size_t FirstNonUtf8(std::string_view s)
{
    for (std::size_t pos = 0; pos < s.size();) {
        if (static_cast<unsigned char>(s[pos]) < 0x80)
            ++pos;  // ASCII, most of any table, without a call
        else if (!NextUtf8(s, pos))
            return pos;
    }
    // Reached only when every byte belonged to a valid sequence, including for an empty text.
    return std::string_view::npos;
}

bool IsUtf8(std::string_view s)
{
    return FirstNonUtf8(s) == std::string_view::npos;
}

void EncodingCheck::Feed(std::string_view text, std::uint64_t where)
{
    // The scan stops once both positions are set, because only the first of each is kept. That is
    // also why where must start at 1: a 0 would read as "none yet".
    for (std::size_t pos = 0; pos < text.size() && (firstUtf8_ == 0 || firstNotUtf8_ == 0);) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        } else if (const std::optional<char32_t> c = NextUtf8(text, pos)) {
            // U+0080 to U+009F are control characters, even those that
            // stand for the bytes Windows-1252 leaves undefined.
            if (firstUtf8_ == 0 && *c >= 0xA0 && CodePointToWin1252(*c))
                firstUtf8_ = where;
        } else {
            if (firstNotUtf8_ == 0)
                firstNotUtf8_ = where;
            // Skips one invalid byte at a time, so a run of bad bytes is still only recorded once.
            ++pos;
        }
    }
}

EncodingCheck::Encoding EncodingCheck::Result() const
{
    // Text with no invalid byte counts as UTF-8 even when it held no UTF-8 sequence at all, as
    // pure ASCII does.
    if (firstNotUtf8_ == 0)
        return Encoding::Utf8;
    return firstUtf8_ == 0 ? Encoding::Windows1252 : Encoding::Mixed;
}

std::string_view WithoutLastCharacter(std::string_view kept)
{
    std::size_t end = kept.size();
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, then drops it too. For "aé"
    // (61 C3 A9), end goes from 3 to 2 and the result is "a". For "abc" the result is "ab".
    while (end > 0 && (static_cast<unsigned char>(kept[end - 1]) & 0xC0) == 0x80)
        --end;
    return kept.substr(0, end > 0 ? end - 1 : 0);
}

namespace {

// A character as Shown shows it.
void AppendShown(std::string& out, char32_t c)
{
    // Maps C0 controls to their Control Pictures symbols. LF 0x0A becomes U+240A.
    if (c < 0x20)
        c += 0x2400;
    else if (c == 0x7F)
        c = 0x2421;
    else if (c >= 0x80 && c <= 0x9F)
        c = 0xFFFD;
    AppendUtf8(out, c);
}

// The character at pos, a byte that is not part of UTF-8 as U+FFFD, and
// pos moved past it.
char32_t NextCharacter(std::string_view utf8, std::size_t& pos)
{
    const std::optional<char32_t> c = NextUtf8(utf8, pos);
    if (!c)
        ++pos;
    return c.value_or(0xFFFD);
}

// The first characters of a text up to limit as Shown shows them, then
// "…" when there are more.
void AppendShownText(std::string& out, std::string_view utf8, std::size_t limit)
{
    // The limit check comes before each character, so a text of exactly limit characters gets no
    // "…". With limit 2, "ab" stays "ab" but "abc" becomes "ab…".
    for (std::size_t pos = 0, shown = 0; pos < utf8.size(); ++shown) {
        if (shown == limit) {
            out += "…";
            break;
        }
        AppendShown(out, NextCharacter(utf8, pos));
    }
}

}  // namespace

std::string Shown(std::string_view utf8, std::size_t limit)
{
    std::string out = "„";
    AppendShownText(out, utf8, limit);
    return out + "“";
}

std::string ShownName(std::string_view utf8)
{
    std::string out;
    AppendShownText(out, utf8, std::string_view::npos);
    return out;
}

std::string_view FirstCharacters(std::string_view utf8, std::size_t n)
{
    std::size_t pos = 0;
    for (std::size_t k = 0; k < n && pos < utf8.size(); ++k)
        NextCharacter(utf8, pos);
    return utf8.substr(0, pos);
}

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        NextCharacter(utf8, pos);
    return count;
}

std::string ForeignCharacters(std::string_view utf8)
{
    std::vector<std::string> named;
    std::size_t number = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Numbers characters from 1, and an invalid byte counts as one character.
        ++number;
        const char32_t c = NextCharacter(utf8, pos);
        if (CodePointToWin1252(c))
            continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        std::string shown;
        AppendShown(shown, c);
        named.push_back("Zeichen " + std::to_string(number) + " „" + shown + "“ (" + code + ")");
    }
    std::string list;
    for (std::size_t k = 0; k < named.size(); ++k)
        list += (k == 0 ? "" : k + 1 < named.size() ? ", " : " und ") + named[k];
    return list;
}

}  // namespace stopdata
