// Bad files through the real window: each gives the right number of
// records or a clear German message, never a hang or a crash, and the
// window goes on working.
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "form1_fixture.h"

namespace {

class BadInputs : public Form1Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Temp(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Records(int count, char fill = 'r')
    {
        return std::string(static_cast<std::size_t>(count) * RecordSize, fill);
    }
    // After a refused load: the table, the indices and the fields are as
    // they were, and exactly one box said why.
    void ExpectRefused(const std::string& path, const QString& message)
    {
        Fill(3);
        form->TrackBar1->SetPosition(2);
        errors.clear();
        Load(path);
        ASSERT_EQ(errors.size(), 1u) << path;
        EXPECT_EQ(errors[0].text, message) << path;
        EXPECT_EQ(form->TrackBar1->Max(), 3);
        EXPECT_EQ(Shown(), ShownFor(2));
        EXPECT_EQ(Name(0), "Halt 0");
    }
};

TEST_F(BadInputs, FileSizesGiveWholeRecordsOrAMessage)
{
    struct Case {
        std::size_t bytes;
        int lastIndex;  // -1: refused
    };
    const Case cases[] = {{0, 3}, {1, 3}, {173, 3}, {174, 0}, {175, 0}, {1000, 4}, {87000, 499}, {87174, -1}};
    for (const Case& c : cases) {
        const std::string path = Write("size" + std::to_string(c.bytes), std::string(c.bytes, '\x05'));
        if (c.lastIndex < 0) {
            ExpectRefused(path, "Die Datei enthält mehr als 500 Datensätze.");
            continue;
        }
        Fill(3);
        errors.clear();
        Load(path);
        EXPECT_TRUE(errors.empty()) << c.bytes;
        EXPECT_EQ(form->TrackBar1->Max(), c.lastIndex) << c.bytes;
    }
}

TEST_F(BadInputs, PathsThatAreNoRecordFile)
{
    ASSERT_EQ(::mkfifo(Temp("pipe").c_str(), 0666), 0);
    ExpectRefused(Temp("pipe"), "Dateizugriff verweigert.");
    ExpectRefused("/dev/zero", "Dateizugriff verweigert.");
    ExpectRefused(Temp("fehlt/halte.dat"), "Ungültiger Dateiname.");
    ExpectRefused(Temp("fehlt.dat"), "Datei nicht gefunden.");

    // And the window still works: a save right after writes the table.
    Save(Temp("danach.dat"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(Temp("danach.dat")), 4 * RecordSize);
}

TEST_F(BadInputs, OverlongTextsAndUnknownTypesAreShownSafely)
{
    // Record k has every length byte 31 + k and vehicle type 5 + k.
    std::string file;
    for (int k = 0; k <= 255 - 31; ++k) {
        std::string record(RecordSize, 'x');
        for (std::size_t offset : {0, 31, 72})
            record[offset] = static_cast<char>(31 + k);
        record[173] = static_cast<char>(std::min(5 + k, 255));
        file += record;
    }
    Load(Write("lang.dat", file));
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(form->TrackBar1->Max(), 255 - 31);
    for (int k = 0; k <= 255 - 31; ++k) {
        form->TrackBar1->SetPosition(k);  // record 0 is shown by the load
        ASSERT_EQ(form->Edit1->text(), QString(30, QLatin1Char('x'))) << k;
        ASSERT_EQ(form->Edit2->text(), QString(30, QLatin1Char('x'))) << k;
        ASSERT_EQ(form->Edit3->text().size(), k < 100 - 31 + 1 ? 31 + k : 100) << k;
        for (QRadioButton* button : form->TypButtons)
            ASSERT_FALSE(button->isChecked()) << k;
    }
    // Untouched records save back byte for byte.
    Save(Temp("zurueck.dat"));
    std::ifstream in(Temp("zurueck.dat"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file);
}

// Root reads and writes whatever the permission bits say, so a test of
// them runs itself again as the unprivileged user "nobody"; any other user
// runs it as it is.  The program is opened before it drops root, as
// "nobody" may not enter the folder it lies in (/root, say).
void RunAgainAsNobody(const std::string& test)
{
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    const std::string filter = "--gtest_filter=BadInputs." + test;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Root's own groups (0 among them) are dropped with root.
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
            char* args[] = {const_cast<char*>("form1_tests"), const_cast<char*>(filter.c_str()), nullptr};
            ::fexecve(program, args, environ);
        }
        ::_exit(99);
    }
    ::close(program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A limit on the size of the files this process writes, as "ulimit -f"
// sets it in a shell that does not let the signal end the program, until
// it goes out of scope.  Only the soft limit is lowered, so any user may
// raise it back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};

TEST_F(BadInputs, UnreadableFileAndReadOnlyTarget)
{
    if (::getuid() == 0) {
        RunAgainAsNobody("UnreadableFileAndReadOnlyTarget");
        return;
    }
    const std::string unreadable = Write("geheim.dat", Records(2));
    ::chmod(unreadable.c_str(), 0);
    ExpectRefused(unreadable, "Dateizugriff verweigert.");

    const std::string readOnly = Write("nurlesen.dat", Records(1));
    ::chmod(readOnly.c_str(), 0444);
    errors.clear();
    Save(readOnly);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Dateizugriff verweigert.");
    EXPECT_EQ(std::filesystem::file_size(readOnly), RecordSize);

    // A read-only file still loads.
    errors.clear();
    Load(readOnly);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->TrackBar1->Max(), 0);
}

// A folder that refuses new files (mode 0555) lets "Speichern" write its
// file (mode 0666) only in place; a table larger than the process may write
// is then refused before the file changes.
TEST_F(BadInputs, SaveInPlaceBeyondTheFileSizeLimitKeepsTheFile)
{
    if (::getuid() == 0) {
        RunAgainAsNobody("SaveInPlaceBeyondTheFileSizeLimitKeepsTheFile");
        return;
    }
    std::filesystem::create_directory(Temp("ordner"));
    const std::string target = Write("ordner/ziel.dat", Records(20));
    ::chmod(target.c_str(), 0666);
    ::chmod(Temp("ordner").c_str(), 0555);
    Fill(39);  // 6,960 bytes
    errors.clear();
    {
        const FileSizeLimit limit(5000);
        Save(target);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Zu wenig Speicherplatz.");
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == Records(20));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp("ordner")), {}), 1) << "no file left beside it";
    ::chmod(Temp("ordner").c_str(), 0755);
}

// While another program of ours saves the file (it holds the file's
// lock), "Speichern" and "Laden" wait for it, then say so; the file and
// the table stay as they were.
TEST_F(BadInputs, SavingOrLoadingAFileThatAnotherProgramSaves)
{
    const std::string target = Write("gesperrt.dat", Records(2));
    const int other = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    Fill(5);
    errors.clear();
    Save(target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Datei wird von einem anderen Programm gespeichert.");
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == Records(2));
    ExpectRefused(target, "Datei wird von einem anderen Programm gespeichert.");
    ::close(other);
}

}  // namespace
