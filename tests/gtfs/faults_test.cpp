// Every call that reading a feed makes to the file system fails in turn
// (faultinjection.h), from a folder and from a zip file: each failure is
// reported, none leaves a descriptor open, and a short read changes
// nothing but the number of calls.
#include <gtest/gtest.h>

#include <cerrno>

#include "faultyfilesystem.h"
#include "feedtesting.h"
#include "testfiles.h"

using namespace feedtesting;
using namespace testfiles;

namespace {

using Kind = FaultKind<int>;

struct Row {
    bool zip;
    Kind kind;
};

const Row Rows[] = {
    {false, {"EIO", EIO, false, false}},
    {false, {"ShortCount", 0, true, false}},
    {false, {"ShortThenEIO", EIO, true, false}},
    {true, {"EIO", EIO, false, false}},
    {true, {"ShortCount", 0, true, false}},
    {true, {"ShortThenEIO", EIO, true, false}},
};

class FeedFaults : public ::testing::TestWithParam<Row> {};

// The records of the feed at path read through fs, or what was thrown.
std::string Outcome(stopdata::FileSystem& fs, const std::string& path)
{
    try {
        gtfs::ReadOptions options;
        options.compose = Compose;
        options.day = std::chrono::year(2026) / 6 / 4;
        options.agency = "BVG";
        std::string records;
        for (const std::string& record : Records(gtfs::ReadTimetable(*gtfs::OpenFeed(fs, path), options)))
            records += record + "\n";
        return records;
    } catch (const stopdata::EInOutError& e) {
        return std::string("EInOutError: ") + e.what();
    } catch (const gtfs::EFeedUnreadable& e) {
        return std::string("EFeedUnreadable: ") + e.what();
    }
}

TEST_P(FeedFaults, EachFailingCallIsReportedAndLeavesNothingOpen)
{
    const Row& row = GetParam();
    const TempDir dir;
    const Files files = With(SmallFeed(), "calendar_dates.txt", "service_id,date,exception_type\nS,20260604,1\n");
    std::string path = dir.Path();
    if (row.zip) {
        path = dir / "feed.zip";
        WriteAll(path, ZipOf(files));
    } else {
        WriteFolder(path, files);
    }
    FaultyFileSystem counting;
    const std::string read = Outcome(counting, path);
    ASSERT_EQ(read, "Hauptbahnhof||5|Straßenbahn\nInvalidenpark||5|Bus\n");
    const std::vector<Call> calls = counting.Calls();

    const auto isTransfer = [](Step step) { return step == Step::Read || step == Step::Pread; };
    FailEachCallInTurn(calls, row.kind, isTransfer, [&](std::size_t k) {
        FaultyFileSystem fs(FaultsFor({}, calls[k], row.kind, Fault{}));
        const std::string outcome = Outcome(fs, path);
        EXPECT_TRUE(fs.Fired()) << "the call to fail was not made";
        EXPECT_EQ(fs.OpenDescriptors(), 0) << "a descriptor is left open";
        if (row.kind.error == 0) {
            // A read that gives fewer bytes than asked is no failure.
            EXPECT_EQ(outcome, read);
        } else if (outcome != read) {
            // Unless the call only asked (is it a folder?), its failure is
            // the file layer's error, also through libzip.
            EXPECT_EQ(outcome, "EInOutError: E/A-Fehler 5");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(FromFolderAndZip, FeedFaults, ::testing::ValuesIn(Rows), [](const auto& info) {
    return std::string(info.param.zip ? "Zip" : "Folder") + info.param.kind.name;
});

}  // namespace
