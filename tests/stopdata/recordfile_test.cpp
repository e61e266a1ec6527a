/*
 * Tests loading and saving a table of fixed-size THaltestelle records through a file chooser,
 * using real files in a temporary folder. A file is the raw bytes of records 0 to LastIndex with
 * no header, so each test compares files with Bytes, FileOf or FileOfCount. Load counts only whole
 * records, sets LastIndex and clears the slots up to the old LastIndex. Cancelled choices and
 * failed calls must leave the Window and the folder unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "expectfailure.h"
#include "recordfile.h"
#include "testfiles.h"

using namespace stopdata;
using namespace testfiles;

namespace {

// A chooser that yields no path, as when the user cancels; LoadRecords then returns nullopt.
const FileChooser Cancel = [] { return std::optional<std::string>(); };

TEST(RecordFile, SaveThenLoadIsByteIdenticalIncludingUnusedBytes)
{
    TempDir dir;
    Window w(2);
    // Meaningful text, then leftovers of a longer text behind it.
    std::memset(&w.table[1], 0xA5, sizeof(THaltestelle));
    w.table[1].Haltestelle.Length = 3;
    w.table[1].Werbung.Length = 0;
    w.table[1].Fahrzeugtyp = 9;
    SaveRecords(w.table, w.indices, Choose(dir / "halte.dat"));

    // Each record is written with all its bytes, including the 0xA5 filler behind the
    // three-character text.
    const std::string expected = Bytes(w.table[0]) + Bytes(w.table[1]) + Bytes(w.table[2]);
    EXPECT_EQ(ReadAll(dir / "halte.dat"), expected);

    Window fresh;
    EXPECT_EQ(LoadRecords(fresh.table, fresh.indices, Choose(dir / "halte.dat")), 3);
    EXPECT_EQ(fresh.indices.LastIndex(), 2);
    EXPECT_EQ(FileOf({fresh.table[0], fresh.table[1], fresh.table[2]}), expected);
}

TEST(RecordFile, SaveWritesExactlyTheRecordsInUse)
{
    TempDir dir;
    for (int last : {0, 299, 499}) {
        Window w(last);
        SaveRecords(w.table, w.indices, Choose(dir / "f"));
        // With RecordSize 174, the files are 174, 52200 and 87000 bytes long.
        EXPECT_EQ(ReadAll(dir / "f").size(), (last + 1) * RecordSize) << last;
    }
}

TEST(RecordFile, LoadReadsWholeRecordsAndIgnoresATrailingPart)
{
    struct Case {
        std::size_t bytes;
        int lastIndex;
    };
    // Loading starts from LastIndex 7; an empty file keeps it.
    const std::string full = FileOfCount(500) + std::string(RecordSize - 1, 'x');
    // 173 bytes hold no whole record, so LastIndex stays 7; 1000 bytes give 5 records (870 bytes),
    // leaving LastIndex 4 and ignoring 130 bytes.
    for (const Case c : {Case{0, 7}, Case{173, 7}, Case{174, 0}, Case{175, 0}, Case{1000, 4},
                         Case{full.size(), 499}}) {
        TempDir dir;
        const std::string content = full.substr(0, c.bytes);
        WriteAll(dir / "f", content);
        // LastIndex 7 and CurrentIndex 3 before loading.
        Window w(7, 3);
        const std::size_t n = c.bytes / RecordSize;
        EXPECT_EQ(LoadRecords(w.table, w.indices, Choose(dir / "f")), static_cast<int>(n)) << c.bytes;
        EXPECT_EQ(w.indices.LastIndex(), c.lastIndex) << c.bytes;
        EXPECT_EQ(FileOf(std::vector<THaltestelle>(w.table.begin(), w.table.begin() + static_cast<long>(n))),
                  content.substr(0, n * RecordSize));
        // Every byte 0, so that saving them gives away none of the old texts.
        for (std::size_t i = n; i <= 7; ++i)
            EXPECT_EQ(Bytes(w.table[i]), std::string(RecordSize, '\0')) << "slot " << i << " not blank";
        if (n < 8) {
            EXPECT_EQ(TextOf(w.table[8].Haltestelle), "alt 8");  // above the old LastIndex
        }
    }
}

TEST(RecordFile, LoadMovesAndShowsCurrentIndexOnlyWhenItMustMove)
{
    TempDir dir;
    WriteAll(dir / "f", FileOfCount(3));
    // A three-record file gives LastIndex 2, so a CurrentIndex of 6 is moved to 2 and shown once,
    // while 0 stays and is not shown.
    Window moved(7, 6);
    LoadRecords(moved.table, moved.indices, Choose(dir / "f"));
    EXPECT_EQ(moved.indices.CurrentIndex(), 2);
    EXPECT_EQ(moved.notified, 1);

    Window stays(7, 0);
    LoadRecords(stays.table, stays.indices, Choose(dir / "f"));
    EXPECT_EQ(stays.indices.CurrentIndex(), 0);
    EXPECT_EQ(stays.notified, 0);
}

TEST(RecordFile, CancelChangesNothing)
{
    TempDir dir;
    Window w(4, 2);
    ExpectFailureChangesNothing(w, [&] {
        EXPECT_EQ(LoadRecords(w.table, w.indices, Cancel), std::nullopt);
        SaveRecords(w.table, w.indices, Cancel);
        throw std::runtime_error("cancelled");
    }, "cancelled");
    // Neither the cancelled load nor the cancelled save creates a file.
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// The same files and folders give the same messages on every system.
TEST(RecordFile, LoadAndSaveErrorsFromRealFiles)
{
    TempDir dir;
    WriteAll(dir / "plain", FileOfCount(1));
    // One record more than the table holds, so loading it is refused.
    WriteAll(dir / "501", FileOfCount(501));
    std::filesystem::create_directory(FilePath(dir / "folder"));
    struct Case {
        bool load;
        std::string path, message;
    };
    const Case cases[] = {
        {true, dir / "missing", "Datei nicht gefunden"},
        {true, dir / "no-folder/f", "Ungültiger Dateiname"},
        {true, dir / "plain/f", "Ungültiger Dateiname"},
        {true, dir / "folder", "Dateizugriff verweigert"},
        {true, dir / "501", "Die Datei enthält mehr als 500 Datensätze."},
        {false, dir / "no-folder/f", "Ungültiger Dateiname"},
        {false, dir / "plain/f", "Ungültiger Dateiname"},
        {false, dir / "folder", "Dateizugriff verweigert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Window w(4, 2);
        ExpectFailureChangesNothing(w, [&] {
            if (c.load)
                LoadRecords(w.table, w.indices, Choose(c.path));
            else
                SaveRecords(w.table, w.indices, Choose(c.path));
        }, c.message);
    }
    // No failed save leaves a file or a temporary behind.
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"501", "folder", "plain"}));
}

// A full table, saved and loaded again, byte for byte.
TEST(RecordFile, FiveHundredRecordsRoundTrip)
{
    TempDir dir;
    Window w(499);
    for (int i = 0; i < MaxDatensaetze; ++i)
        w.table[static_cast<std::size_t>(i)] = MakeRecord("Halt " + std::to_string(i), i % 5);
    SaveRecords(w.table, w.indices, Choose(dir / "f"));
    const std::string saved = ReadAll(dir / "f");
    // FileOfCount builds the same records, so the saved bytes must match it.
    EXPECT_EQ(saved, FileOfCount(MaxDatensaetze));

    Window loaded;
    EXPECT_EQ(LoadRecords(loaded.table, loaded.indices, Choose(dir / "f")), MaxDatensaetze);
    EXPECT_EQ(FileOf(std::vector<THaltestelle>(loaded.table.begin(), loaded.table.end())), saved);
    // The save leaves only the target, with no temporary file next to it.
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"f"});
}

}  // namespace
