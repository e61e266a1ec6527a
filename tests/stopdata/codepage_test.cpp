/*
 * Checks conversion between UTF-8 text and Windows-1252 bytes in both directions. It also checks
 * the single-character mappings between bytes and code points, that undefined bytes stand for the
 * control characters of the same number, and that Utf8ToWin1252 gives std::nullopt for characters
 * the code page lacks or for malformed UTF-8.
 */
#include <gtest/gtest.h>

#include "codepage.h"

using namespace stopdata;

namespace {

TEST(Codepage, GermanLettersHaveTheirWindowsBytes)
{
    EXPECT_EQ(Utf8ToWin1252("Ä"), std::string(1, '\xC4'));
    EXPECT_EQ(Utf8ToWin1252("ß"), std::string(1, '\xDF'));
    EXPECT_EQ(Utf8ToWin1252("€"), std::string(1, '\x80'));
    // The literal is split after \xDF because a hex escape takes every following hex digit, and
    // 'e' is one.
    EXPECT_EQ(Utf8ToWin1252("Straße Ölweg „Zoo“"), "Stra\xDF" "e \xD6lweg \x84Zoo\x93");
    EXPECT_EQ(Win1252ToUtf8("M\xFChle \x80"), "Mühle €");
}

TEST(Codepage, EveryByteSurvivesTheRoundTrip)
{
    // All 256 bytes, byte 0 included: std::string(1, '\0') holds one byte.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(byte)), byte) << "byte " << b;
        // Every byte, the five undefined ones too, has a code point that maps back to it.
        EXPECT_EQ(CodePointToWin1252(Win1252ToCodePoint(static_cast<unsigned char>(b))), b);
    }
}

TEST(Codepage, UndefinedBytesAreControlCharacters)
{
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Win1252ToCodePoint(b), char32_t{b});
    // The other C1 controls are not in the code page: their bytes are letters.
    EXPECT_EQ(CodePointToWin1252(0x80), std::nullopt);
    EXPECT_EQ(CodePointToWin1252(0x9F), std::nullopt);
}

TEST(Codepage, RefusesWhatTheCodePageCannotHold)
{
    const char* refused[] = {
        "Łódź",          // letters outside Windows-1252
        "\xE2\x82",      // cut sequence
        "\xC3\x28",      // bad continuation byte
        "\xC0\xAF",      // overlong "/"
        "\xED\xA0\x80",  // surrogate
        "\xFF",          // no lead byte
        "😀",
    };
    // One refused character refuses the whole string; the text is printed with a failure.
    for (const char* text : refused)
        EXPECT_EQ(Utf8ToWin1252(text), std::nullopt) << text;
}

}  // namespace
