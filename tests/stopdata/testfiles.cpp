/*
 * Builds the folders, records, files and child processes that the stopdata and tool tests work
 * with. TempDir makes a fresh folder and, on POSIX, unlocks every folder in it before removing the
 * whole tree. MakeRecord, FileOf and EveryByteRecords produce record bytes as a record file lays
 * them out, and Meaning reduces a record to the parts loading keeps. WorstCsvTables hands out
 * generators, so each 64 MB table exists only while a test uses it. The POSIX process helpers fork
 * a child that drops to "nobody" when the tests run as root, and WaitForChild turns the child's
 * end into an exit code.
 */
#include "testfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testfiles {

#ifdef _WIN32
TempDir::TempDir()
{
    // Names are tried until create_directory returns true. It returns false when the folder
    // already exists, so two tests never share one.
    std::random_device random;
    for (;;) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("haltestellen." + std::to_string(random()));
        if (std::filesystem::create_directory(path)) {
            const std::u8string utf8 = path.u8string();
            // The path is kept as UTF-8 bytes, which FilePath turns back into a path in the
            // destructor.
            path_.assign(utf8.begin(), utf8.end());
            return;
        }
    }
}
#else
// Under /tmp, not $TMPDIR: the tests bind sockets in it, whose paths may be
// at most 107 bytes long, and the unprivileged user must reach it.
TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
    // std::string.
    std::string pattern = "/tmp/hs.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Open to the unprivileged user of the permission tests.
    std::filesystem::permissions(path_, std::filesystem::perms::all);
}
#endif

#ifndef _WIN32
namespace {
// Gives the owner every right on folder and the folders in it, which a test
// may have locked (mode 0555 or 0333): a user who is not root can only then
// remove what is in them.
void Unlock(const std::filesystem::path& folder)
{
    // Errors are ignored so that cleanup goes on through folders it cannot change.
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    // Symlinks are not followed, so the owner bits are only widened inside the temporary tree.
    for (std::filesystem::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            Unlock(it->path());
}
}  // namespace
#endif

TempDir::~TempDir()
{
#ifndef _WIN32
    // Unlocking must come before remove_all, because a folder with mode 0555 cannot lose its
    // entries.
    Unlock(path_);
#endif
    std::error_code ignored;
    // A failure is swallowed, since a destructor that throws during stack unwinding would end the
    // test run.
    std::filesystem::remove_all(FilePath(path_), ignored);
}

stopdata::THaltestelle MakeRecord(const std::string& name, int type)
{
    // The whole table is zeroed so the returned record carries no indeterminate padding or bytes
    // after its texts, and Bytes of equal records compare equal.
    stopdata::TDatensaetze one{};
    const std::string district = "Bezirk " + name;
    const std::string werbung = "Werbung f\xFCr " + name;
    stopdata::TLinienWerte lines{};
    // The line numbers depend on the name's length. For "Halt 3", which is 6 bytes long, they are
    // 60 to 69.
    for (int k = 0; k < 10; ++k)
        lines[static_cast<std::size_t>(k)] = static_cast<int>(name.size()) * 10 + k;
    // Slot 0 of a scratch table is filled and copied out, so that records go through the same
    // StoreFields path the program uses.
    stopdata::StoreFields(one, 0, name, district, werbung, lines, type);
    return one[0];
}

std::string Bytes(const stopdata::THaltestelle& r)
{
    // The raw object bytes are used, padding included, which is the same layout a record file
    // holds.
    return {reinterpret_cast<const char*>(&r), sizeof r};
}

std::string FileOf(const std::vector<stopdata::THaltestelle>& records)
{
    std::string bytes;
    for (const stopdata::THaltestelle& r : records)
        bytes += Bytes(r);
    return bytes;
}

std::string FileOfCount(int count)
{
    std::vector<stopdata::THaltestelle> records;
    for (int i = 0; i < count; ++i)
        records.push_back(MakeRecord("Halt " + std::to_string(i), i % 5));
    return FileOf(records);
}

std::vector<WorstCsvTable> WorstCsvTables()
{
    // 64 << 20 is 67,108,864 bytes, and every generator aims at this size.
    constexpr std::size_t Cap = 64 << 20;
    static const std::string Header =
        "Haltestelle;Stadtteil;Linie 1;Linie 2;Linie 3;Linie 4;Linie 5;Linie 6;Linie 7;Linie 8;Linie 9;"
        "Linie 10;Werbung;Fahrzeugtyp\r\n";
    // The outer lambda only captures the fill character. The returned inner lambda builds the
    // header plus fill, exactly Cap bytes, when it is called.
    const auto filled = [](char c) { return [c] { return Header + std::string(Cap - Header.size(), c); }; };
    return {
        {"semicolons", filled(';')},
        {"line_ends", filled('\n')},
        {"quotes", filled('"')},
        {"one_cell", [] {
             // The 12 semicolons leave the first 12 cells empty. The run of 'w' is the 13th cell,
             // and ";Bus\r\n" closes it with the type. The sizes add up to exactly Cap.
             const std::string type = ";Bus\r\n";
             return Header + std::string(12, ';') + std::string(Cap - Header.size() - 12 - type.size(), 'w') + type;
         }},
        {"widest_cells", [] {
             // The header is 124 bytes, so width is 67,108,740 / 500 / 14 - 1 = 9585. A row is
             // then 14 * 9585 + 13 semicolons + CRLF = 134,205 bytes, and the 500 rows plus the
             // header make 67,102,624 bytes, which stays under Cap.
             const std::size_t width = (Cap - Header.size()) / 500 / 14 - 1;
             std::string row;
             for (int k = 0; k < 14; ++k)
                 row += std::string(width, 'x') + (k < 13 ? ";" : "\r\n");
             std::string csv = Header;
             for (int i = 0; i < 500; ++i)
                 csv += row;
             return csv;
         }},
        {"bad_rows", [] {
             // Every cell of every row refused, texts twice: a character
             // Windows-1252 lacks and a length beyond the field.
             const std::string row = "Łódź Fabryczna, Hauptbahnhof Nord;Łódź Fabryczna, Hauptbahnhof Süd;"
                                     "x;x;x;x;x;x;x;x;x;x;" +
                                     std::string(101, 'w') + "ł;Tram\r\n";
             std::string csv = Header;
             // Only whole rows are added, and the remainder is padded with line ends so the table
             // still ends at exactly Cap bytes.
             while (csv.size() + row.size() <= Cap)
                 csv += row;
             return csv + std::string(Cap - csv.size(), '\n');
         }},
        {"utf16_cell", [] {
             // The mark, the header and ";" twelve times, then "€" (U+20AC).
             std::string csv = "\xFF\xFE";
             // Each header byte becomes a UTF-16 little-endian unit by adding a zero high byte
             // after the FF FE mark.
             for (char c : Header + std::string(12, ';'))
                 csv += std::string{c, '\0'};
             // The start is 2 + 2 * (124 + 12) = 274 bytes, which is even, and each step adds 2
             // bytes, so the loop stops at exactly Cap.
             while (csv.size() < Cap)
                 csv += "\xAC\x20";
             return csv;
         }},
    };
}

std::vector<stopdata::THaltestelle> EveryByteRecords()
{
    std::vector<stopdata::THaltestelle> records(4);
    for (std::size_t i = 0; i < records.size(); ++i) {
        stopdata::THaltestelle& r = records[i];
        auto* bytes = reinterpret_cast<unsigned char*>(&r);
        // The byte value is (i * sizeof r + k) truncated to 8 bits, so the records together run
        // through consecutive byte values that wrap at 256.
        for (std::size_t k = 0; k < sizeof r; ++k)
            bytes[k] = static_cast<unsigned char>(i * sizeof r + k);
        // The length bytes are then overwritten with lengths that fit the fields, and the filler
        // stays in the text bytes and after them.
        r.Haltestelle.Length = 30;
        r.Stadtteil.Length = 30;
        r.Werbung.Length = 100;
    }
    records[2].Haltestelle.Length = 7;  // leftovers after the text
    records[2].Stadtteil.Length = 31;   // beyond the field
    records[2].Werbung.Length = 255;
    records[3].Werbung.Length = 0;
    return records;
}

std::string Meaning(const stopdata::THaltestelle& r)
{
    std::string m;
    for (std::string_view text : {TextOf(r.Haltestelle), TextOf(r.Stadtteil), TextOf(r.Werbung)})
        m += static_cast<char>(text.size()) + std::string(text);
    m.append(reinterpret_cast<const char*>(r.Linien), sizeof r.Linien);
    return m + static_cast<char>(r.Fahrzeugtyp);
}

std::filesystem::path FilePath(const std::string& utf8)
{
    // Going through std::u8string makes std::filesystem read the bytes as UTF-8 on every platform.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a "to" that contains "from" is not replaced
    // again. For example, Replaced("aa", "a", "ba") gives "baba".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened yields no characters, and the result is an empty string.
    std::ifstream in(FilePath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, and write errors are
    // not reported.
    std::ofstream(FilePath(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> FolderContents(const std::string& folder)
{
    std::vector<std::string> names;
    // A missing folder makes the directory_iterator constructor throw std::filesystem::error.
    for (const auto& entry : std::filesystem::directory_iterator(FilePath(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Sorting makes the result independent of the order in which the file system lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsTemporaryOf(const std::string& name, const std::string& target)
{
    const std::string prefix = "." + target + ".";
    // For target "h.dat" the prefix is ".h.dat." (7 bytes), so a match is 13 bytes long, such as
    // ".h.dat.a1B2c3".
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

stopdata::FileChooser Choose(const std::string& path)
{
    // The path is captured by copy, so the chooser outlives the caller's string.
    return [path] { return std::optional<std::string>(path); };
}

Window::Window(int lastIndex, int currentIndex)
{
    for (int i = 0; i < stopdata::MaxDatensaetze; ++i)
        table[static_cast<std::size_t>(i)] = MakeRecord("alt " + std::to_string(i));
    indices.SetLastIndex(lastIndex);
    indices.SetCurrentIndex(currentIndex);
    // The counter is reset after setting the indices, because their change callback already
    // counted those setup calls.
    notified = 0;
}

#ifndef _WIN32
std::string ShellOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // The loop ends when fread returns 0, at end of output or on error. If popen failed, the
    // result is empty.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pipe)
        ::pclose(pipe);
    return out;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

int StartUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups)
{
    // The user "nobody" is only looked up when the tests run as root. Otherwise the child keeps
    // the current user and ignores groups.
    const passwd* nobody = IsRoot() ? ::getpwnam("nobody") : nullptr;
    if (IsRoot() && !nobody)
        throw std::runtime_error("no user nobody");
    const std::vector<gid_t> list(groups.begin(), groups.end());
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The three calls run in this order because once setuid drops root, the groups and the group
    // id can no longer be changed. Exit code 99 marks a failed switch.
    if (pid == 0) {
        // Root's own groups (0 among them) are dropped with root.
        if (nobody && (::setgroups(list.size(), list.data()) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                       ::setuid(nobody->pw_uid) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    return pid;
}

int WaitForChild(int pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus the signal number. For example, SIGKILL (9) gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunUnprivileged(const std::function<int()>& body, const std::vector<unsigned>& groups)
{
    return WaitForChild(StartUnprivileged(body, groups));
}

#endif

WindowState StateOf(const Window& w)
{
    // The table is taken as raw bytes, so two states compare equal only if every byte of every
    // slot matches.
    return {std::string(reinterpret_cast<const char*>(w.table.data()), sizeof w.table), w.indices.LastIndex(),
            w.indices.CurrentIndex(), w.notified};
}

std::vector<std::string> Hidden(const std::vector<std::string>& names)
{
    std::vector<std::string> hidden;
    std::copy_if(names.begin(), names.end(), std::back_inserter(hidden), [](const std::string& n) { return n.front() == '.'; });
    return hidden;
}

std::string Describe(const std::optional<std::string>& content, const std::string& oldContent,
                     const std::string& newContent)
{
    if (!content)
        return "no file";
    if (*content == oldContent)
        return "the old records";
    if (*content == newContent)
        return "the new records";
    // The equality checks run first. An empty content is a prefix of any new content, so it reads
    // "the first 0 bytes" unless the old content was empty too.
    if (newContent.compare(0, content->size(), *content) == 0)
        return "the first " + std::to_string(content->size()) + " bytes of the new records";
    return std::to_string(content->size()) + " other bytes";
}

}  // namespace testfiles
