// ComposeNfc gives what Qt's composition gives for every text, though it
// passes texts that no composition changes by without Qt.
#include <gtest/gtest.h>

#include <QString>

#include "nfc.h"

namespace {

std::string ByQt(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

TEST(ComposeNfc, GivesWhatQtsCompositionGives)
{
    std::vector<std::string> texts = {
        "",
        "Hauptbahnhof",
        "Mühlenstraße/Birkenweg (Süd)",
        "Mu\xCC\x88hle",           // "u" and a combining diaeresis
        "\xC5\x81\xC3\xB3" "d\xC5\xBA",  // "Łódź", precomposed
        "A\xCD\x82",               // a mark of U+0342, beyond the first block of marks
        "\xC3",                    // a character cut in half
        "M\xC3\x28",               // a lead byte without its follower
        "\xC0\xAF",                // an overlong slash
        "\xE2\x84\xAB",            // the Ångström sign, which composes to "Å"
        "\xEA\xB0\x80",            // a Hangul syllable
        "\xF0\x9F\x9A\x8B",        // a tram, four bytes
    };
    // Every character of two bytes, alone and after a letter.
    for (unsigned c = 0x80; c < 0x800; ++c) {
        const std::string character = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        texts.push_back(character);
        texts.push_back("e" + character);
    }
    for (const std::string& text : texts)
        EXPECT_EQ(ComposeNfc(text), ByQt(text)) << text;
}

}  // namespace
