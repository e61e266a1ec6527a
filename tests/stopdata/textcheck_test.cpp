#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textcheck.h"

using namespace stopdata;

namespace {

TEST(EncodingCheck, TellsUtf8Windows1252OrBothByWhereEachFirstStood)
{
    using Encoding = EncodingCheck::Encoding;
    struct Case {
        std::vector<std::string> texts;  // fed as rows 1, 2, …
        Encoding encoding;
        std::uint64_t firstUtf8;
        std::uint64_t firstNotUtf8;
    };
    const Case cases[] = {
        {{}, Encoding::Utf8, 0, 0},
        {{"Zoo", "Markt"}, Encoding::Utf8, 0, 0},
        {{"Zoo", "Köln", "Straße"}, Encoding::Utf8, 2, 0},
        // UTF-8 of characters that Windows-1252 lacks is UTF-8 still, but
        // does not count against Windows-1252.
        {{"Łódź"}, Encoding::Utf8, 1, 0},
        {{"Gdańsk", "K\xF6ln"}, Encoding::Windows1252, 0, 2},
        {{"M\xFChle", "Stra\xDF" "e"}, Encoding::Windows1252, 0, 1},
        {{"Gro\xDF\x94", "\xC4\x93", "\xFC"}, Encoding::Windows1252, 0, 3},
        {{"a", "Köln Straße", "M\xFChle"}, Encoding::Mixed, 2, 3},
        {{"M\xFChle", "x", "€ 5"}, Encoding::Mixed, 3, 1},
        {{"„Zoo“ \x84"}, Encoding::Mixed, 1, 1},
        // Overlong and surrogate sequences are no UTF-8; U+0080 to U+009F
        // are no characters of Windows-1252 either.
        {{"\xC3\xA4", "\xC0\xAE"}, Encoding::Mixed, 1, 2},
        {{"\xED\xA0\x80", "\xC2\x80", "\xC2\x81"}, Encoding::Windows1252, 0, 1},
        {{"é\xE2\x82"}, Encoding::Mixed, 1, 1},
    };
    for (const Case& c : cases) {
        EncodingCheck check;
        for (std::size_t k = 0; k < c.texts.size(); ++k)
            check.Feed(c.texts[k], k + 1);
        EXPECT_EQ(check.Result(), c.encoding) << ::testing::PrintToString(c.texts);
        EXPECT_EQ(check.FirstUtf8(), c.firstUtf8) << ::testing::PrintToString(c.texts);
        EXPECT_EQ(check.FirstNotUtf8(), c.firstNotUtf8) << ::testing::PrintToString(c.texts);
    }
}

// A cell cut at a byte count loses its last character, which may have been
// cut in two, and keeps only whole ones.
TEST(TextCheck, ACutCellKeepsItsWholeCharacters)
{
    struct Case {
        std::string_view kept;
        std::string_view whole;
    };
    for (const Case& c : {Case{"abc", "ab"}, Case{"ab\xC3", "ab"}, Case{"ab\xE2\x82", "ab"},
                          Case{"a\xC3\xA4", "a"}, Case{"\x80\x80", ""}, Case{"", ""}})
        EXPECT_EQ(stopdata::WithoutLastCharacter(c.kept), c.whole) << ::testing::PrintToString(std::string(c.kept));
}

}  // namespace
