// The program speaks German on a system of another language: ctest runs
// these tests under LANG=C and LANG=en_US.UTF-8, after the same language
// set-up that the program's start runs.
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <functional>
#include <map>

#include "form1_fixture.h"
#include "language.h"

namespace {

class LanguageTest : public Form1Test {
protected:
    static void SetUpTestSuite() { UseGermanLanguage(); }

    // Works on the next file dialog while it is open, then cancels it.
    void WhileDialogOpen(const std::function<void(QFileDialog*)>& work)
    {
        QTimer::singleShot(0, [this, work] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {  // not open yet
                WhileDialogOpen(work);
                return;
            }
            work(dialog);
            dialog->reject();
        });
    }

    void MakeFile(const std::string& name, qint64 size, const QDateTime& modified)
    {
        QFile file(QString::fromStdString(Temp(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
        ASSERT_TRUE(file.flush());  // else writing on closing would date it now
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
};

TEST_F(LanguageTest, TheFileDialogListsSizesAndDatesInGerman)
{
    ASSERT_NE(QLocale::system().language(), QLocale::German) << "meant for a system of another language";
    const QDateTime modified(QDate(2026, 12, 15), QTime(11, 7));
    MakeFile("klein", 6, modified);
    MakeFile("mittel", 3758, modified);
    MakeFile("eins", 1, modified);

    struct Row {
        std::string size, date;
    };
    std::map<QString, Row> rows;
    QString sizeHeader;
    WhileDialogOpen([&](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(dir));
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        // The folder is read in the background.
        const auto read = [&] {
            rows.clear();
            const QModelIndex folder = view->rootIndex();
            for (int row = 0; row < model->rowCount(folder); ++row)
                rows[model->index(row, 0, folder).data().toString()] = {
                    model->index(row, 1, folder).data().toString().toStdString(),
                    model->index(row, 3, folder).data().toString().toStdString()};
            return rows.size() == 3 && !rows["klein"].size.empty() && !rows["mittel"].size.empty()
                && !rows["eins"].size.empty();
        };
        EXPECT_TRUE(QTest::qWaitFor(read));
        sizeHeader = model->headerData(1, Qt::Horizontal).toString();
    });
    form->Laden1->trigger();

    EXPECT_EQ(rows["klein"].size, "6 Byte");
    EXPECT_EQ(rows["mittel"].size, "3,67 KiB");
    EXPECT_EQ(rows["eins"].size, "1 Byte");
    EXPECT_EQ(rows["klein"].date, "15.12.26 11:07");
    EXPECT_EQ(rows["mittel"].date, "15.12.26 11:07");
    EXPECT_EQ(sizeHeader, "Größe");
    EXPECT_TRUE(errors.empty());
}

// The window's own numbers keep their plain form: no thousands separators,
// and the line editors take the decimal separator of the system's locale.
TEST_F(LanguageTest, TheWindowsNumbersStayAsTheyWere)
{
    TSpinEdit* edit = form->LinienEdits[0];
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, "1000");
    EXPECT_EQ(edit->text(), "1000");
    form->Edit1->setFocus();
    EXPECT_EQ(edit->text(), "255");
    edit->SetValue(200);
    EXPECT_EQ(edit->text(), "200");

    const QString systemPoint = QLocale::system().decimalPoint();
    ASSERT_NE(systemPoint, QLocale().decimalPoint());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, "1" + systemPoint + "5" + QLocale().decimalPoint());
    EXPECT_EQ(edit->text().toStdString(), ("1" + systemPoint + "5").toStdString());

    Fill(3);
    Click(form->Button4);
    EXPECT_EQ(form->Label2->text(), "Treffer: " + QString::number(form->TrackBar2->Max()));
}

}  // namespace
