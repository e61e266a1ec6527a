// Names that are not UTF-8, as old disks, sticks and shares spell them in
// Latin-1: the file dialog shows each such byte as U+FFFD, and what the user
// chooses there is the file on disk, or a clear refusal.
#include <QFile>
#include <fstream>
#include <map>

#include "form1_fixture.h"

namespace {

class FileNames : public Form1Test {
protected:
    // The path as the file dialog shows it, typed into its name field.
    static std::string AsListed(const std::string& raw)
    {
        return QFile::decodeName(QByteArray::fromStdString(raw)).toStdString();
    }
    // The records in use, as a record file holds them.
    std::string TableBytes() const
    {
        return std::string(reinterpret_cast<const char*>(form->Datensaetze.data()),
                           static_cast<std::size_t>(form->TrackBar1->Max() + 1) * RecordSize);
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Every file below root, by its path's bytes, with its content.
    static std::map<std::string, std::string> Files(const std::string& root)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    static QString Refusal(const std::string& shownName)
    {
        return QStringLiteral("Der Name „%1“ enthält nicht darstellbare Zeichen (�) und bezeichnet keine "
                              "oder mehrere vorhandene Dateien oder Ordner.")
            .arg(QString::fromStdString(shownName));
    }
};

TEST_F(FileNames, LoadAndSaveReachTheFileChosen)
{
    // Below the temp folder: a folder (or none) and a file name.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Bahnh\xF6" "fe.dat"},
        {"Gr\xFCn/", "halte.dat"},
        {"Gr\xFCn/", "Bahnh\xF6" "fe.dat"},
    };
    int n = 0;
    for (const auto& [folder, name] : cases) {
        SCOPED_TRACE(folder + name);
        const std::string root = Temp("fall" + std::to_string(n++));
        const std::string path = root + "/" + folder + name;
        Fill(2);
        const std::string records = TableBytes();
        Write(path, records);
        ASSERT_NE(AsListed(path), path);

        Fill(4);
        StoreFields(form->Datensaetze, 0, "Verloren", "", "", {}, 0);
        errors.clear();
        Load(AsListed(path));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(form->TrackBar1->Max(), 2);
        EXPECT_TRUE(TableBytes() == records) << "the chosen file's records";

        StoreFields(form->Datensaetze, 1, "Geändert", "", "", {}, 0);
        Save(AsListed(path));
        EXPECT_TRUE(errors.empty());
        const std::map<std::string, std::string> expected{{path, TableBytes()}};
        EXPECT_TRUE(Files(root) == expected) << "exactly the chosen file changed, no other made";
    }
}

// A shown name that stands for several entries of its folder, or for none,
// is refused: nothing is read and no file changes or appears.  A new file
// cannot take a name holding U+FFFD: which bytes it stands for is unknown.
TEST_F(FileNames, ANameThatIsNotOneEntryIsRefused)
{
    struct Case {
        std::vector<std::string> files;  // below the case's folder
        std::string chosen;              // as the dialog shows it
        std::string shownName;           // the name in the message
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {{"Bahnh\xF6" "fe.dat", "Bahnh\xFC" "fe.dat"}, "Bahnh" + fffd + "fe.dat", "Bahnh" + fffd + "fe.dat"},
        {{"Gr\xFCn/halte.dat", "Gr\xF6n/halte.dat"}, "Gr" + fffd + "n/halte.dat", "Gr" + fffd + "n"},
        {{"Bahnh\xF6" "fe.dat"}, "Neu" + fffd + ".dat", "Neu" + fffd + ".dat"},
        {{"Bahnh\xF6" "fe.dat"}, "Gr" + fffd + "n/Bahnh" + fffd + "fe.dat", "Gr" + fffd + "n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::string root = Temp("fall" + std::to_string(n++));
        int fill = 0;
        for (const std::string& file : c.files)
            Write(root + "/" + file, std::string(RecordSize * static_cast<std::size_t>(++fill), 'r'));
        const std::map<std::string, std::string> before = Files(root);

        Fill(3);
        form->TrackBar1->SetPosition(2);
        const std::string table = TableBytes();
        errors.clear();
        Load(root + "/" + c.chosen);
        Save(root + "/" + c.chosen);
        EXPECT_EQ(errors.size(), 2u);
        for (const ErrorBox& error : errors) {
            EXPECT_EQ(error.text, Refusal(c.shownName));
            EXPECT_EQ(error.title, ApplicationTitle(QCoreApplication::applicationFilePath()));
        }
        EXPECT_TRUE(TableBytes() == table) << "the table as it was";
        EXPECT_EQ(Shown(), ShownFor(2));
        EXPECT_TRUE(Files(root) == before) << "no file changed or made";
    }
}

}  // namespace
