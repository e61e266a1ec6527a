// What saving promises stands in full in docs/reliability.md; both manual
// pages and --help give the same German short form of it, which must not
// drift apart.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testfiles.h"

namespace {

// The short form, as a reader sees it: roff's font changes and escaped
// hyphens undone, lines joined, spaces single.
std::string ShortForm(const std::string& text)
{
    std::string plain = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
    plain = std::regex_replace(plain, std::regex(R"(\s+)"), " ");
    const std::size_t start = plain.find("Gespeichert wird ganz oder gar nicht");
    const std::string last = "in den Quellen des Programms.";
    const std::size_t end = plain.find(last, start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return plain.substr(start, end + last.size() - start);
}

TEST(SavePromise, ManualPagesAndHelpSayTheSame)
{
    const std::string help = ShortForm(testfiles::ShellOutput("'" HALTESTELLEN_DATEI "' --help"));
    ASSERT_NE(help, "") << "--help";
    EXPECT_NE(help.find("Byte für Byte"), std::string::npos);
    EXPECT_EQ(ShortForm(testfiles::ReadAll(HALTESTELLEN_MANUAL_PAGE)), help) << HALTESTELLEN_MANUAL_PAGE;
    EXPECT_EQ(ShortForm(testfiles::ReadAll(HALTESTELLEN_DATEI_MANUAL_PAGE)), help) << HALTESTELLEN_DATEI_MANUAL_PAGE;
}

}  // namespace
