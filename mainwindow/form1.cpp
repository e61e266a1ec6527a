#include "form1.h"

#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QRadioButton>
#include <exception>
#include <limits>
#include <stdexcept>

#include "announcer.h"
#include "errorbox.h"
#include "language.h"
#include "lineedittext.h"
#include "radiobuttonaccessible.h"
#include "rearrange.h"
#include "recordfile.h"
#include "recordtext.h"
#include "spinedit.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <cerrno>
#endif

using namespace stopdata;

TForm1* Form1 = nullptr;

namespace {

QFont DesignFont(int pixelSize)
{
    // Where the designed font is missing, a font of Arial's widths comes
    // nearest; the system's default sans serif is wider and clips captions.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelSize);
    return font;
}

// "1 Datensatz", "20 Datensätze".
QString RecordCount(int count)
{
    return count == 1 ? QStringLiteral("1 Datensatz") : QStringLiteral("%1 Datensätze").arg(count);
}

QFileDialog* MakeFileDialog(QWidget* parent, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(mode);
    // A name that does not exist may be chosen: loading it then says so.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    ShowFileListInGerman(dialog);
    // The name field's completion list is a window of its own: when a name
    // is typed faster than the folder is read, it opens once the folder has
    // been read, after the dialog closed, and takes the next click.  Taken
    // from the field, it hides and stays hidden; the field takes it back
    // when it gets the focus again.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QCompleter* completer : dialog->findChildren<QCompleter*>())
            completer->setWidget(nullptr);
    });
    return dialog;
}

#ifndef Q_OS_WIN
// The bytes of the existing entry of folder that Qt shows as name.
std::string EntryShownAs(const std::string& folder, const QString& name)
{
    std::string match;
    int matches = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (QFile::decodeName(entry->d_name) == name) {
                match = entry->d_name;
                ++matches;
            }
            errno = 0;
        }
        if (errno != 0)  // not read to its end: another entry may show so too
            matches = 0;
        ::closedir(dir);
    }
    if (matches != 1)
        throw std::runtime_error(QStringLiteral("Der Name „%1“ enthält nicht darstellbare Zeichen (�) und "
                                                "bezeichnet keine oder mehrere vorhandene Dateien oder Ordner")
                                     .arg(name)
                                     .toStdString());
    return match;
}

// The bytes of the path the file dialog shows as path.  Qt reads names as
// UTF-8 and shows a byte that is not UTF-8 (a Latin-1 umlaut from an old
// disk or a share) as U+FFFD, which encodes back to other bytes: a part of
// the path holding U+FFFD stands for the one entry of its folder that Qt
// shows so.  Where none or several entries show so, the path is refused;
// so is a new name holding U+FFFD, as nothing tells which bytes it stands
// for.
std::string PathBytes(const QString& path)
{
    std::string bytes;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            bytes += '/';
        if (parts[i].contains(QChar::ReplacementCharacter))
            bytes += EntryShownAs(bytes.empty() ? "." : bytes, parts[i]);
        else
            bytes += QFile::encodeName(parts[i]).toStdString();
    }
    return bytes;
}
#endif

// Enter and keypad Enter press the focused button once, as Space does, also
// when held.  Qt's auto-default buttons would press on Enter too, but a
// focused one becomes the default button and is drawn as one.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = this;
    // Before any control exists: with a screen reader running, a control
    // gets its accessibility interface as soon as it is made.
    InstallLineEditAccessible();
    InstallRadioButtonAccessible();
    setupUi(this);
    setFont(DesignFont(11));
    Label1->setFont(DesignFont(16));
    RadioGroup1->setFont(DesignFont(16));
    GroupBox1->setFont(DesignFont(13));
    GroupBox2->setFont(DesignFont(13));
    Label2->setFont(DesignFont(16));

    auto* validator = new RecordTextValidator(this);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) {
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setValidator(validator);
        connect(edit, &QLineEdit::inputRejected, this, [] { QApplication::beep(); });
    }

    connect(TrackBar1, &TTrackBar::Change, this, &TForm1::TrackBar1Change);
    connect(TrackBar2, &TTrackBar::Change, this, &TForm1::TrackBar2Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Laden1, &QAction::triggered, this, &TForm1::Laden1Click);
    connect(Speichern1, &QAction::triggered, this, &TForm1::Speichern1Click);
    announcer_ = new Announcer(centralwidget);

    // A screen reader hears the sliders' positions as a person counts them,
    // with the stop they show; their values stay the indices.
    TrackBar1->SetSpokenPosition([this] {
        const int i = TrackBar1->Position();
        const QString name = FromRecordText(TextOf(Datensaetze[static_cast<std::size_t>(i)].Haltestelle));
        const QString record = QStringLiteral("Datensatz %1 von %2").arg(i + 1).arg(TrackBar1->Max() + 1);
        return name.isEmpty() ? record : record + QStringLiteral(", ") + name;
    });
    TrackBar2->SetSpokenPosition([this] {
        const std::optional<int> hit = ChosenHit();
        if (!hit)
            return QStringLiteral("Kein Treffer gewählt");
        const int record = Treffer[static_cast<std::size_t>(*hit)];
        return QStringLiteral("Treffer %1 von %2, %3")
            .arg(*hit + 1)
            .arg(TrackBar2->Max())
            .arg(FromRecordText(TextOf(Datensaetze[static_cast<std::size_t>(record)].Haltestelle)));
    });

    auto* enterPresses = new EnterPressesButton(this);
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        button->installEventFilter(enterPresses);

    FormCreate();

    // The client area below the menu bar is 688 x 263.
    resize(688, 263 + menuBar()->sizeHint().height());
    move(197, 299);
}

void TForm1::FormCreate()
{
    // Qt breaks label lines at "\n", not at a carriage return.
    Label1->setText(QStringLiteral("Haltestelle:\nStadtteil:\nLinien:\nWerbung:"));
    Label1->adjustSize();

    QWidget* previous = Button5;
    for (int i = 0; i < LinienAnzahl; ++i) {
        auto* edit = new TSpinEdit(centralwidget);
        edit->setGeometry(96 + 41 * i, 48, 41, 22);
        edit->SetMaxValue(255);
        edit->setAccessibleName(QStringLiteral("Linie %1").arg(i + 1));
        setTabOrder(previous, edit);
        previous = edit;
        LinienEdits[static_cast<std::size_t>(i)] = edit;
    }
    for (int i = 0; i < FahrzeugtypAnzahl; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(FahrzeugtypNamen[static_cast<std::size_t>(i)]), centralwidget);
        button->setGeometry(96, 120 + 17 * i, 97, 17);
        button->setAccessibleName(button->text());
        setTabOrder(previous, button);
        previous = button;
        TypButtons[static_cast<std::size_t>(i)] = button;
    }
}

// Tab and Shift+Tab enter the vehicle-type buttons at one of them: the
// checked one, or "Bus" while none is checked.  The one holding the focus
// is the stop, so that Tab leaves the buttons from there.
bool TForm1::focusNextPrevChild(bool next)
{
    QRadioButton* stop = TypButtons[0];
    for (QRadioButton* button : TypButtons)
        if (button->isChecked())
            stop = button;
    for (QRadioButton* button : TypButtons)
        if (button->hasFocus())
            stop = button;
    for (QRadioButton* button : TypButtons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    return QMainWindow::focusNextPrevChild(next);
}

template <typename Body>
void TForm1::Guarded(Body body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowErrorBox(this, QString::fromUtf8(e.what()));
    }
}

// Shows the record at CurrentIndex.
void TForm1::TrackBar1Change()
{
    const THaltestelle& r = Datensaetze[static_cast<std::size_t>(TrackBar1->Position())];
    Edit1->setText(FromRecordText(TextOf(r.Haltestelle)));
    Edit2->setText(FromRecordText(TextOf(r.Stadtteil)));
    Edit3->setText(FromRecordText(TextOf(r.Werbung)));
    for (int k = 0; k < LinienAnzahl; ++k)
        LinienEdits[static_cast<std::size_t>(k)]->SetValue(r.Linien[k]);
    if (r.Fahrzeugtyp < FahrzeugtypAnzahl) {
        TypButtons[r.Fahrzeugtyp]->setChecked(true);
    } else {
        // No button stands for this type: check none, and the record keeps
        // its type unless the user checks one.  Exclusive buttons refuse to
        // be unchecked, so exclusivity is off while they are.
        for (QRadioButton* button : TypButtons) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    // A screen reader on the slider hears which record it shows now.
    if (TrackBar1->hasFocus())
        Announce(TrackBar1->SpokenPosition());
}

// The line editors' values, each read as leaving it would leave it: a
// button pressed without taking the focus (by a screen reader, say) must not
// read an editor still holding 300.
TLinienWerte TForm1::LinienWerte()
{
    TLinienWerte linien{};
    for (int k = 0; k < LinienAnzahl; ++k) {
        TSpinEdit* edit = LinienEdits[static_cast<std::size_t>(k)];
        edit->ClampNumber();
        linien[static_cast<std::size_t>(k)] = edit->Value();
    }
    return linien;
}

void TForm1::StoreFields()
{
    const TLinienWerte linien = LinienWerte();
    std::optional<int> typ;
    for (int t = 0; t < FahrzeugtypAnzahl; ++t)
        if (TypButtons[static_cast<std::size_t>(t)]->isChecked())
            typ = t;
    stopdata::StoreFields(Datensaetze, TrackBar1->Position(), ToRecordText(Edit1->text()),
                          ToRecordText(Edit2->text()), ToRecordText(Edit3->text()), linien, typ);
}

// "Ändern"
void TForm1::Button1Click()
{
    Guarded([this] {
        StoreFields();
        Announce(QStringLiteral("Datensatz %1 geändert").arg(TrackBar1->Position() + 1));
    });
}

// "Neuer Datensatz": stores the fields into the record shown, then takes one
// more record into use, which is shown when the user moves to it.
void TForm1::Button2Click()
{
    Guarded([this] {
        if (TrackBar1->Max() >= MaxDatensaetze - 1)
            throw std::runtime_error("Die Tabelle ist voll: höchstens 500 Datensätze.");
        StoreFields();
        TrackBar1->SetMax(TrackBar1->Max() + 1);
        Announce(QStringLiteral("Datensatz %1 angelegt").arg(TrackBar1->Max() + 1));
    });
}

// "Löschen"
void TForm1::Button3Click()
{
    Guarded([this] {
        DeleteRecord(Datensaetze, TrackBar1->Indices(), TrackBar1->Position());
        TrackBar1Change();
        Announce(QStringLiteral("Datensatz gelöscht, ") + RecordCount(TrackBar1->Max() + 1));
    });
}

// "Suchen": the fields are the criteria; the hit slider gets one position
// per hit plus one.
void TForm1::Button4Click()
{
    Guarded([this] {
        GroupBox2->setVisible(true);
        TrackBar2->SetMax(0);
        Label2->setVisible(true);
        const SearchCriteria criteria{ToRecordText(Edit1->text()), ToRecordText(Edit2->text()),
                                      ToRecordText(Edit3->text()), LinienWerte()};
        const int trefferAnzahl = SearchRecords(Datensaetze, TrackBar1->Max(), criteria, Treffer);
        TrackBar2->SetMax(trefferAnzahl);
        // With no accessible name of its own, the label is heard as it reads.
        Label2->setText(QStringLiteral("Treffer: %1").arg(trefferAnzahl));
        Label2->adjustSize();
        Announce(Label2->text());
    });
}

// "Sortieren"
void TForm1::Button5Click()
{
    Guarded([this] {
        SortRecords(Datensaetze, TrackBar1->Indices());
        TrackBar1Change();
        Announce(QStringLiteral("Nach Namen sortiert"));
    });
}

// The slot in Treffer that the hit slider chooses: positions 0 .. N-1
// choose hits 1 .. N; the last position chooses nothing, except with exactly
// one hit, where both positions choose it.
std::optional<int> TForm1::ChosenHit() const
{
    const int p = TrackBar2->Position();
    const int n = TrackBar2->Max();
    if (p != n)
        return p;
    if (n == 1)
        return 0;
    return std::nullopt;
}

void TForm1::TrackBar2Change()
{
    if (const std::optional<int> hit = ChosenHit())
        TrackBar1->SetPosition(Treffer[static_cast<std::size_t>(*hit)]);
    if (TrackBar2->hasFocus())
        Announce(TrackBar2->SpokenPosition());
}

void TForm1::Laden1Click()
{
    Guarded([this] {
        if (LoadRecords(Datensaetze, TrackBar1->Indices(),
                        [this] { return Choose(OpenDialog1, QFileDialog::AcceptOpen); }))
            TrackBar1Change();
    });
}

void TForm1::Speichern1Click()
{
    Guarded([this] {
        SaveRecords(Datensaetze, TrackBar1->Indices(), [this] { return Choose(SaveDialog1, QFileDialog::AcceptSave); });
    });
}

// A file dialog with its model of the file system costs about as much to
// build as the rest of the window, so each is made when first asked for.
std::optional<std::string> TForm1::Choose(QFileDialog*& dialog, QFileDialog::AcceptMode mode)
{
    if (!dialog)
        dialog = MakeFileDialog(this, mode);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog->selectedFiles().constFirst();
    dialog->selectFile(path);  // offered again next time
    // The record file takes the bytes of the name as the system spells it:
    // on Windows UTF-8, which it turns into the system's UTF-16.
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return PathBytes(path);
#endif
}

// Lets a screen reader say what an action did; the focus stays where it is.
void TForm1::Announce(const QString& message) { announcer_->Say(message); }
