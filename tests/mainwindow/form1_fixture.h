// The window on screen (offscreen in tests), with helpers that drive it as
// a user does: keys, clicks, typing, answering the file dialogs.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errorbox.h"
#include "form1.h"
#include "spinedit.h"
#include "trackbar.h"

using namespace stopdata;

struct ErrorBox {
    QString title, text;
};

// A file dialog as the fixture found it open, before answering it.
struct AnsweredDialog {
    QFileDialog* dialog;
    std::string offered;
};

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorBoxHandler([this](const QString& title, const QString& text) { errors.push_back({title, text}); });
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        SetErrorBoxHandler({});
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Fills records 0 .. last with "Halt i", district "Bezirk i", lines
    // i, i+1, ..., advertising "Werbung i" and vehicle type i % 5.
    void Fill(int last)
    {
        for (int i = 0; i <= last; ++i) {
            TLinienWerte lines{};
            for (int k = 0; k < LinienAnzahl; ++k)
                lines[static_cast<std::size_t>(k)] = i + k;
            const std::string n = std::to_string(i);
            StoreFields(form->Datensaetze, i, "Halt " + n, "Bezirk " + n, "Werbung " + n, lines, i % 5);
        }
        form->TrackBar1->SetMax(last);
    }

    // What the fields show: name, district, advertising, lines, checked type.
    std::string Shown() const
    {
        std::string s = (form->Edit1->text() + "|" + form->Edit2->text() + "|" + form->Edit3->text()).toStdString();
        for (TSpinEdit* edit : form->LinienEdits)
            s += "|" + edit->text().toStdString();
        s += "|type ";
        for (int t = 0; t < FahrzeugtypAnzahl; ++t)
            if (form->TypButtons[static_cast<std::size_t>(t)]->isChecked())
                s += std::to_string(t);
        return s;
    }
    static std::string ShownFor(int i)
    {
        const std::string n = std::to_string(i);
        std::string s = "Halt " + n + "|Bezirk " + n + "|Werbung " + n;
        for (int k = 0; k < LinienAnzahl; ++k)
            s += "|" + std::to_string(std::min(i + k, 255));
        return s + "|type " + std::to_string(i % 5);
    }
    std::string Name(int slot) const
    {
        return std::string(TextOf(form->Datensaetze[static_cast<std::size_t>(slot)].Haltestelle));
    }

    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    void Key(QWidget* widget, Qt::Key key)
    {
        widget->setFocus();
        QTest::keyClick(widget, key);
    }
    // Types each character as a key press, umlauts included.
    static void Type(QWidget* widget, const QString& text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void TypeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        Type(edit, text);
    }

    // Answers the next file dialog with a path, or cancels it.
    void AnswerDialog(std::optional<std::string> path)
    {
        QTimer::singleShot(0, [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {  // not open yet
                AnswerDialog(path);
                return;
            }
            answered.push_back({dialog, dialog->selectedFiles().value(0).toStdString()});
            if (path) {
                // Typed into the name field, as a user would.
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(*path));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
    }
    void Load(std::optional<std::string> path)
    {
        AnswerDialog(path);
        form->Laden1->trigger();
    }
    void Save(std::optional<std::string> path)
    {
        AnswerDialog(path);
        form->Speichern1->trigger();
    }

    std::string Temp(const std::string& name)
    {
        if (dir.empty()) {
            std::string pattern = "/tmp/form1_test.XXXXXX";
            dir = ::mkdtemp(pattern.data());
        }
        return dir + "/" + name;
    }

    std::unique_ptr<TForm1> form;
    std::vector<ErrorBox> errors;
    std::vector<AnsweredDialog> answered;
    std::string dir;
};
