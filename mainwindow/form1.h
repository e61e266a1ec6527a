// The one window of the program.
//
// The window holds the record table and the hit list; the stop-data
// functions work on them in place.  The navigation slider TrackBar1 is part
// of the data: its maximum is LastIndex, its position CurrentIndex, and its
// change notification (TrackBar1Change) is the one place that copies a
// record into the fields.  Every other handler reads the fields it needs,
// runs one stop-data operation and leaves the showing to that notification.
//
// Example: with records 0 to 4 and record 4 shown, "Löschen" deletes record
// 4 and lowers LastIndex to 3; the slider's position follows, its
// notification runs inside DeleteRecord and shows record 3.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <array>
#include <optional>
#include <string>

#include "haltestelle.h"
#include "search.h"
#include "ui_form1.h"

class Announcer;
class QRadioButton;
class TSpinEdit;

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    std::array<TSpinEdit*, stopdata::LinienAnzahl> LinienEdits{};
    std::array<QRadioButton*, stopdata::FahrzeugtypAnzahl> TypButtons{};
    stopdata::TDatensaetze Datensaetze{};
    stopdata::TTreffer Treffer{};
    // Made when first used, one each for the whole life of the window.
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

protected:
    bool focusNextPrevChild(bool next) override;

private slots:
    void TrackBar1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void TrackBar2Change();
    void Laden1Click();
    void Speichern1Click();

private:
    void FormCreate();
    stopdata::TLinienWerte LinienWerte();
    void StoreFields();
    std::optional<int> ChosenHit() const;
    void Announce(const QString& message);
    template <typename Body>
    void Guarded(Body body);
    std::optional<std::string> Choose(QFileDialog*& dialog, QFileDialog::AcceptMode mode);

    Announcer* announcer_ = nullptr;
};

// The main window, set before FormCreate runs.
extern TForm1* Form1;
