// A feed from a folder or a zip file: where its files stand, which zips
// are read, and what is said of those that are not.
#include <gtest/gtest.h>

#include "checkedfile.h"
#include "feedfiles.h"
#include "feedtesting.h"
#include "testfiles.h"

using namespace feedtesting;
using testfiles::TempDir;

namespace {

// The stations' stop_ids that a feed in a zip of these bytes gives, or
// what reading it throws; read as for the overview, so that agency.txt,
// the first member, is the first read, unless agencies is false.
std::string ReadZip(const std::string& zip, bool agencies = true)
{
    const TempDir dir;
    testfiles::WriteAll(dir / "feed.zip", zip);
    try {
        gtfs::ReadOptions options;
        options.compose = Compose;
        options.overview = agencies;
        const gtfs::Timetable timetable =
            gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir / "feed.zip"), options);
        std::string ids;
        for (const gtfs::Station& station : timetable.stations)
            ids += (ids.empty() ? "" : " ") + station.stopId;
        return ids;
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// The small feed's files, each name with a folder before it.
Files InFolder(const std::string& folder, Files files = SmallFeed())
{
    for (auto& file : files)
        file.first = folder + file.first;
    return files;
}

Files Joined(Files a, const Files& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FeedFiles, ZipsHoldTheFilesAtTheirRootOrInTheOneFolderWithStopsTxt)
{
    const Files other = {{"readme.txt", "x"}};
    struct Case {
        const char* what;
        std::string zip;
        std::string read;
    };
    const Case cases[] = {
        {"deflated at the root", ZipOf(SmallFeed()), "A B"},
        {"stored at the root", ZipOf(SmallFeed(), true), "A B"},
        {"in a folder", ZipOf(Joined(other, InFolder("vbb/"))), "A B"},
        {"two folders deep", ZipOf(InFolder("2026/juni/")), "A B"},
        {"a __MACOSX folder beside it",
         ZipOf(Joined(InFolder("__MACOSX/feed/", {{"stops.txt", "\x00\x05\x16\x07"}}), InFolder("feed/"))), "A B"},
        {"the root before a folder",
         ZipOf(Joined(InFolder("alt/", With(SmallFeed(), "stops.txt", "stop_id,stop_name\nZ,Z\n")), SmallFeed())),
         "A B"},
        {"two folders with stops.txt", ZipOf(Joined(InFolder("a/"), InFolder("b/"))),
         "refused: stops.txt in mehreren Ordnern, „a/“ und „b/“; bitte einen Fahrplan je Zip-Datei"},
        {"no stops.txt at all", ZipOf(With(SmallFeed(), "stops.txt", "")), "refused: stops.txt fehlt"},
        {"not a zip", "stop_id,stop_name\n", "refused: weder ein Ordner noch eine Zip-Datei"},
        {"an empty file", "", "refused: weder ein Ordner noch eine Zip-Datei"},
        {"a zip cut short", ZipOf(SmallFeed()).substr(0, 300), "refused: weder ein Ordner noch eine Zip-Datei"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadZip(c.zip), c.read) << c.what;
}

TEST(FeedFiles, MembersOfOtherMethodsOrEncryptedAreRefusedByName)
{
    struct Case {
        std::uint16_t method;
        const char* named;
    };
    for (const Case& c : {Case{12, "bzip2"}, Case{14, "LZMA"}, Case{93, "Zstandard"}, Case{95, "XZ"},
                          Case{9, "Deflate64"}, Case{77, "Verfahren 77"}}) {
        std::string zip = ZipOf(SmallFeed(), true);
        SetMethod(zip, c.method);
        EXPECT_EQ(ReadZip(zip), "refused: agency.txt: gepackt mit " + std::string(c.named) +
                                    "; lesbar sind nur ungepackte und mit Deflate gepackte Dateien, bitte so packen");
    }
    std::string zip = ZipOf(SmallFeed());
    SetFlags(zip, 1);  // encrypted
    EXPECT_EQ(ReadZip(zip), "refused: agency.txt: verschlüsselt; bitte ohne Kennwort packen");
}

// A zip may declare other sizes than its members have: a stored member is
// then refused, a deflated one read as its data end; never more than that.
TEST(FeedFiles, AMemberWhoseDeclaredSizeLiesIsReadOrRefused)
{
    for (std::uint32_t size : {0u, 10u, 1u << 30, 0xFFFFFFFEu}) {
        std::string deflated = ZipOf(SmallFeed());
        SetUncompressedSize(deflated, size);
        EXPECT_EQ(ReadZip(deflated), "A B") << size;
        std::string stored = ZipOf(SmallFeed(), true);
        SetUncompressedSize(stored, size);
        EXPECT_EQ(ReadZip(stored), "refused: agency.txt: die Zip-Datei ist beschädigt (ihre Angaben widersprechen sich)")
            << size;
    }
}

TEST(FeedFiles, DamagedDataIsNamedWithItsMember)
{
    std::string zip = ZipOf(With(SmallFeed(), "agency.txt", std::string(2000, 'x')));
    // The deflated bytes of agency.txt, the first member, begin after its
    // local header (30 bytes and the name).
    zip[30 + 10 + 2] = static_cast<char>(zip[30 + 10 + 2] ^ 0x55);
    const std::string read = ReadZip(zip);
    EXPECT_TRUE(read == "refused: agency.txt: gepackte Daten beschädigt" ||
                read == "refused: agency.txt: Prüfsumme falsch, die Zip-Datei ist beschädigt")
        << read;
    // A call that does not read agency.txt takes the feed.
    EXPECT_EQ(ReadZip(zip, false), "A B");
}

TEST(FeedFiles, AFolderHoldsTheFilesThemselves)
{
    const TempDir dir;
    WriteFolder(dir.Path(), SmallFeed());
    const auto feed = gtfs::OpenFeed(stopdata::SystemFileSystem(), dir.Path());
    const std::unique_ptr<gtfs::FeedFile> stops = feed->Open("stops.txt");
    ASSERT_TRUE(stops);
    EXPECT_EQ(stops->Size(), static_cast<std::int64_t>(SmallFeed()[1].second.size()));
    std::string read;
    char part[7];
    for (std::size_t n; (n = stops->Read(part, sizeof part)) > 0;)
        read.append(part, n);
    EXPECT_EQ(read, SmallFeed()[1].second);
    EXPECT_FALSE(feed->Open("shapes.txt"));
    EXPECT_THROW(gtfs::OpenFeed(stopdata::SystemFileSystem(), dir / "nichts"), stopdata::EInOutError);
}

}  // namespace
