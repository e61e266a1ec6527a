// Helpers for tests that work on real files and records.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "haltestelle.h"
#include "recordfile.h"
#include "recordindices.h"

namespace testfiles {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A record with the given name (Windows-1252 bytes); other fields derived
// from it so records differ.
stopdata::THaltestelle MakeRecord(const std::string& name, int type = 0);

// The bytes of a record, and of records back to back as a file holds them.
std::string Bytes(const stopdata::THaltestelle& r);
std::string FileOf(const std::vector<stopdata::THaltestelle>& records);
// A file of count different records.
std::string FileOfCount(int count);

// Records that hold every byte in their texts, leftovers after the texts,
// length bytes beyond the fields, and many line and type values.
std::vector<stopdata::THaltestelle> EveryByteRecords();
// The meaningful bytes of a record as loading shows them: each text's
// length and characters as TextOf cuts them, the lines and the type.
std::string Meaning(const stopdata::THaltestelle& r);

// The largest CSV tables haltestellen-datei reads (64 MB, its cap), each
// the worst of its kind for time or memory: the header, then one row of
// only ";", only line ends, only '"', one 64 MB cell, 500 rows of the widest
// cells, rows whose every cell is refused, and a 64 MB cell of "€" in UTF-16
// (which grows by half as UTF-8).
// Each is made only when asked for.
struct WorstCsvTable {
    std::string name;
    std::function<std::string()> make;
};
std::vector<WorstCsvTable> WorstCsvTables();

// The path that UTF-8 bytes name, as std::filesystem takes it (which on
// Windows would read a std::string in the local code page).
std::filesystem::path FilePath(const std::string& utf8);

// text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to);
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> FolderContents(const std::string& folder);
// Whether name is that of a save's temporary file for name target:
// ".TARGET." and six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& target);

// A file chooser that picks path.
stopdata::FileChooser Choose(const std::string& path);

// The window's table and indices, with a count of change notifications.
// Every slot holds a record ("alt 0", "alt 1", ...).
struct Window {
    explicit Window(int lastIndex = 0, int currentIndex = 0);
    stopdata::TDatensaetze table{};
    int notified = 0;
    stopdata::RecordIndices indices{[this] { ++notified; }};
};

// The table and indices as an operation leaves them, compared whole.
struct WindowState {
    std::string table;
    int lastIndex;
    int currentIndex;
    int notified;
};
WindowState StateOf(const Window& w);

// The hidden names of a folder's (the save's temporary files start with ".").
std::vector<std::string> Hidden(const std::vector<std::string>& names);

// What a file holds (nothing for no file), in words that a failure message
// can show: the old records, the new ones, the start of the new ones, or
// other bytes.
std::string Describe(const std::optional<std::string>& content, const std::string& oldContent,
                     const std::string& newContent);

#ifndef _WIN32
// Runs command in a shell and gives what it wrote to standard output.
std::string ShellOutput(const std::string& command);

// Whether the tests run as root, who alone may make another user's files,
// device nodes and the like.
bool IsRoot();
// Runs body in a child process as an unprivileged user and returns its exit
// code: as "nobody" when the tests run as root (permission bits mean nothing
// to root), in the supplementary groups given and no others, else as the
// user who runs them.
int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups = {});
// The same, but the child runs beside the test: its process id, for
// WaitForChild, which gives its exit code (128 + the signal that ended it).
int StartUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups = {});
int WaitForChild(int pid);
#endif

}  // namespace testfiles
