// The window driven as a user drives it: clicks, keys, dialogs.
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <functional>

#include "form1_fixture.h"

namespace {

// Checks the window as it opens: its size and place, each control's rectangle, captions, fonts,
// the line editors' range and names, and that no vehicle type is checked and the search group is
// hidden.
TEST_F(Form1Test, StartsWithEveryControlWhereItIsDesigned)
{
    // The global Form1 must point at the window the fixture made, not at a second one.
    EXPECT_EQ(Form1, form.get());
    EXPECT_EQ(form->windowTitle(), "Form1");
    // 688 by 263 is the size of the central widget, the area below the menu, not of the framed
    // window.
    EXPECT_EQ(form->centralWidget()->size(), QSize(688, 263));
    EXPECT_EQ(form->pos(), QPoint(197, 299));
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    // Each rectangle is relative to the widget's parent, so TrackBar2's x of -8 is measured inside
    // GroupBox2 (see below), not inside the window.
    const Place places[] = {
        {form->Edit1, {96, 0, 409, 21}},       {form->Edit2, {96, 24, 409, 21}},
        {form->Edit3, {96, 72, 409, 21}},      {form->RadioGroup1, {8, 96, 193, 113}},
        {form->GroupBox1, {208, 96, 305, 57}}, {form->TrackBar1, {200, 112, 313, 41}},
        {form->GroupBox2, {208, 152, 305, 57}}, {form->TrackBar2, {-8, 16, 313, 33}},
        {form->Button1, {512, 48, 89, 25}},    {form->Button2, {512, 72, 89, 25}},
        {form->Button3, {512, 96, 89, 25}},    {form->Button4, {512, 120, 89, 25}},
        {form->Button5, {512, 144, 89, 25}},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->objectName().toStdString();
    EXPECT_EQ(form->TrackBar2->parentWidget(), form->GroupBox2);
    EXPECT_EQ(form->TrackBar1->parentWidget(), form->centralWidget());
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(form->Label1->text(), "Haltestelle:\nStadtteil:\nLinien:\nWerbung:");
    EXPECT_EQ(form->Label1->font().pixelSize(), 16);
    EXPECT_EQ(form->GroupBox1->font().pixelSize(), 13);
    EXPECT_EQ(form->Edit1->font().pixelSize(), 11);

    // Editor i lies at x = 96 + 41 * i, so editors touch edge to edge: editor 0 spans 96..136 and
    // editor 1 starts at 137.
    for (int i = 0; i < LinienAnzahl; ++i) {
        TSpinEdit* edit = form->LinienEdits[static_cast<std::size_t>(i)];
        EXPECT_EQ(edit->geometry(), QRect(96 + 41 * i, 48, 41, 22));
        EXPECT_EQ(edit->text(), "0");
        EXPECT_EQ(edit->MaxValue(), 255);
        EXPECT_EQ(edit->accessibleName(), QStringLiteral("Linie %1").arg(i + 1));
    }
    const QString captions[] = {"Bus", "Straßenbahn", "S-Bahn", "U-Bahn", "sonstiges"};
    // Button i lies at y = 120 + 17 * i, e.g. "sonstiges" (i = 4) at 188. The buttons are children
    // of the central widget, not of RadioGroup1, which only lies behind them.
    for (int i = 0; i < FahrzeugtypAnzahl; ++i) {
        QRadioButton* button = form->TypButtons[static_cast<std::size_t>(i)];
        EXPECT_EQ(button->geometry(), QRect(96, 120 + 17 * i, 97, 17));
        EXPECT_EQ(button->text(), captions[i]);
        EXPECT_EQ(button->parentWidget(), form->centralWidget());
        EXPECT_FALSE(button->isChecked());
    }
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    // The search group and its hit label stay hidden until Button4 runs a search.
    EXPECT_FALSE(form->GroupBox2->isVisible());
    EXPECT_FALSE(form->Label2->isVisible());
}

// The layout is made for a font of Arial's widths; with a wider one (the
// set-up installs Liberation Sans) the captions would be cut.
TEST_F(Form1Test, CaptionsFitBesideAndInsideTheirControls)
{
    // Label1's right edge, the last pixel it covers, must stay left of Edit1's first pixel.
    EXPECT_LE(form->Label1->geometry().right(), form->Edit1->x() - 1);
    for (QPushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5}) {
        QStyleOptionButton option;
        option.initFrom(button);
        // The contents rectangle is what the style leaves inside the frame and margins, so the
        // caption's width is compared with that, not with the button's width.
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width())
            << button->text().toStdString();
    }
    // A radio button's size hint counts its indicator and spacing as well as its caption.
    for (QRadioButton* button : form->TypButtons)
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
}

TEST_F(Form1Test, TabOrderAndMenuAsDesigned)
{
    // Line editors come after Button5 in the tab order, although they sit higher on screen.
    std::vector<QWidget*> expected = {form->Edit1, form->Edit2, form->Edit3, form->TrackBar1, form->Button1,
                                      form->Button2, form->Button3, form->Button4, form->TrackBar2,
                                      form->Button5};
    expected.insert(expected.end(), form->LinienEdits.begin(), form->LinienEdits.end());
    // The vehicle-type buttons are one stop; the arrow keys move among them.
    expected.push_back(form->TypButtons[0]);
    // Tab skips hidden widgets, and TrackBar2 lies in the hidden GroupBox2, so the search must
    // show it before the walk.
    Click(form->Button4);  // shows the search bar and its slider
    form->Edit1->setFocus();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // A line editor gives its focus to the text field inside it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A line editor passes its focus to the text field inside it, so its child counts as the
        // stop too.
        EXPECT_TRUE(focus == expected[k] || focus->parentWidget() == expected[k]) << "stop " << k;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // After the first vehicle-type button, Tab wraps back to Edit1.
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);  // round again

    EXPECT_EQ(form->Datei1->title(), "&Datei");
    EXPECT_EQ(form->Laden1->text(), "&Laden");
    EXPECT_EQ(form->Speichern1->text(), "&Speichern");
    // Without shortcuts, the menu is reached only by the mnemonics behind "&".
    EXPECT_TRUE(form->Laden1->shortcut().isEmpty());
    EXPECT_TRUE(form->Speichern1->shortcut().isEmpty());
}

TEST_F(Form1Test, WorkingTheSliderShowsTheRecord)
{
    Fill(3);
    Key(form->TrackBar1, Qt::Key_Right);
    EXPECT_EQ(form->TrackBar1->Position(), 1);
    EXPECT_EQ(Shown(), ShownFor(1));
    // From 1, PageUp reaches position 3, which is Max, and the last record is shown.
    Key(form->TrackBar1, Qt::Key_PageUp);
    EXPECT_EQ(Shown(), ShownFor(3));
}

TEST_F(Form1Test, AnySliderActionShowsTheRecordAgainAndDiscardsEdits)
{
    Fill(2);
    // At position 0, Left cannot move the slider but still shows record 0 again.
    Key(form->TrackBar1, Qt::Key_Left);  // stays at 0
    EXPECT_EQ(Shown(), ShownFor(0));
    TypeInto(form->Edit1, "Neu");
    // The second Left does not move either, yet it overwrites the typed "Neu"; Name(0) shows
    // typing alone never reached the record.
    Key(form->TrackBar1, Qt::Key_Left);
    EXPECT_EQ(form->Edit1->text(), "Halt 0");
    EXPECT_EQ(Name(0), "Halt 0");
}

TEST_F(Form1Test, AendernAtStartStoresIntoRecordZeroAndKeepsTypeBus)
{
    // With no button checked, as at start, Ändern keeps the stored type, here 0.
    form->Datensaetze[0].Fahrzeugtyp = 0;
    TypeInto(form->Edit1, "Rathaus");
    TypeInto(form->Edit3, "Brötchen");
    Click(form->Button1);
    EXPECT_EQ(Name(0), "Rathaus");
    // The typed ö is stored as the single byte F6.
    EXPECT_EQ(TextOf(form->Datensaetze[0].Werbung), "Br\xF6tchen");
    EXPECT_EQ(form->Datensaetze[0].Fahrzeugtyp, 0);
    // Ändern stores into the current record and never adds one.
    EXPECT_EQ(form->TrackBar1->Max(), 0);
}

TEST_F(Form1Test, LineEditorsAreReadAsTheUserLeftThem)
{
    struct Case {
        QString text;
        int stored;
    };
    // Clicking "Ändern" takes the focus from the editor first, which brings
    // a number into 0 .. 255; text that is no number stores 0.
    const Case cases[] = {{"300", 255}, {"$FF", 255}, {"abc", 0}, {"-7", 0}, {"0x1F", 31}, {"", 0}};
    for (const Case& c : cases) {
        // The same editor, 3, is used for every case, and each click stores into record 0.
        TSpinEdit* edit = form->LinienEdits[3];
        edit->setFocus();
        // The text is pasted over a selection, so the editor gets it whole, not key by key.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(c.text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        Click(form->Button1);
        EXPECT_EQ(form->Datensaetze[0].Linien[3], c.stored) << c.text.toStdString();
    }
}

TEST_F(Form1Test, NeuerDatensatzStoresTheShownRecordAndAddsOne)
{
    Fill(3);
    form->TrackBar1->SetPosition(1);
    TypeInto(form->Edit1, "Geändert");
    // Button2 first stores the fields into record 1, then raises Max from 3 to 4; the position
    // stays 1.
    Click(form->Button2);
    EXPECT_EQ(form->TrackBar1->Max(), 4);
    EXPECT_EQ(form->TrackBar1->Position(), 1);
    // ä is stored as the single byte E4.
    EXPECT_EQ(Name(1), "Ge\xE4ndert");
    EXPECT_EQ(form->Edit1->text(), "Geändert");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Form1Test, NeuerDatensatzRefusesAFullTableWithoutStoring)
{
    // Records 0..499 are 500, the table's limit.
    Fill(499);
    form->TrackBar1->SetPosition(499);
    TypeInto(form->Edit1, "Zu viel");
    // The refusal comes before storing, so the typed "Zu viel" never reaches record 499.
    Click(form->Button2);
    EXPECT_EQ(form->TrackBar1->Max(), 499);
    EXPECT_EQ(Name(499), "Halt 499");
    ASSERT_EQ(errors.size(), 1u);
    // The box title comes from the executable's path, as ApplicationTitle derives it.
    EXPECT_EQ(errors[0].title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(errors[0].text, "Die Tabelle ist voll: höchstens 500 Datensätze.");
}

TEST_F(Form1Test, LoeschenShowsTheRecordNowAtTheCurrentIndex)
{
    Fill(4);
    form->TrackBar1->SetPosition(2);
    // Deleting slot 2 of 0..4 moves "Halt 3" down into slot 2 and shows it there, so the whole of
    // record 3 is displayed.
    Click(form->Button3);
    EXPECT_EQ(form->TrackBar1->Max(), 3);
    EXPECT_EQ(Name(2), "Halt 3");
    EXPECT_EQ(Shown(), ShownFor(3));

    form->TrackBar1->SetPosition(3);  // the last record, "Halt 4"
    // Deleting slot 3, the last, leaves Max 2; the position falls back to 2, which still holds
    // "Halt 3".
    Click(form->Button3);
    EXPECT_EQ(form->TrackBar1->Max(), 2);
    EXPECT_EQ(form->TrackBar1->Position(), 2);
    EXPECT_EQ(Shown(), ShownFor(3));
}

TEST_F(Form1Test, SortierenShowsTheRecordNowAtTheCurrentIndex)
{
    Fill(2);
    // Renaming record 0 to "Zoo" makes the sorted order Halt 1, Halt 2, Zoo; position 2 then shows
    // "Zoo".
    StoreFields(form->Datensaetze, 0, "Zoo", "", "", {}, 1);
    form->TrackBar1->SetPosition(2);
    Click(form->Button5);
    EXPECT_EQ(Name(0), "Halt 1");
    EXPECT_EQ(Name(2), "Zoo");
    EXPECT_EQ(form->Edit1->text(), "Zoo");
}

TEST_F(Form1Test, ATypeWithoutButtonIsShownUncheckedAndKept)
{
    Fill(1);
    // Only types 0..4 have buttons, so 7 has none.
    form->Datensaetze[1].Fahrzeugtyp = 7;
    Key(form->TrackBar1, Qt::Key_Right);
    EXPECT_EQ(Shown().substr(Shown().find("|type")), "|type ");
    // With no button checked, Ändern keeps the 7; only a checked button replaces it, here with 2.
    Click(form->Button1);
    EXPECT_EQ(form->Datensaetze[1].Fahrzeugtyp, 7);
    Click(form->TypButtons[2]);
    Click(form->Button1);
    EXPECT_EQ(form->Datensaetze[1].Fahrzeugtyp, 2);
}

// One dialog for loading and one for saving, each kept for the window's
// life, each offering the name last chosen in it, also after a cancel.
TEST_F(Form1Test, EachDialogOffersTheNameLastChosenInIt)
{
    Fill(1);
    Save(Temp("a.dat"));
    Save(Temp("b.dat"));
    Load(Temp("a.dat"));
    Load(std::nullopt);
    Save(std::nullopt);
    ASSERT_EQ(answered.size(), 5u);
    // The five answers are: save a, save b, load a, cancelled load, cancelled save.
    const AnsweredDialog& save = answered[0];
    const AnsweredDialog& open = answered[2];
    EXPECT_NE(save.dialog, open.dialog);
    EXPECT_EQ(answered[1].dialog, save.dialog);
    EXPECT_EQ(answered[3].dialog, open.dialog);
    EXPECT_EQ(answered[4].dialog, save.dialog);
    // "offered" is read before the answer, so it holds the previous choice made in that dialog.
    EXPECT_EQ(answered[1].offered, Temp("a.dat"));
    // The load dialog still offers a.dat although the save dialog chose b.dat in between.
    EXPECT_EQ(answered[3].offered, Temp("a.dat"));
    EXPECT_EQ(answered[4].offered, Temp("b.dat"));
    // Cancelling either dialog shows no box.
    EXPECT_TRUE(errors.empty());
}

TEST_F(Form1Test, SaveAndLoadThroughTheDialogs)
{
    Fill(2);
    form->TrackBar1->SetPosition(2);
    Save(Temp("halte.dat"));
    // Only records 0..Max are written: 3 * RecordSize bytes here.
    EXPECT_EQ(std::filesystem::file_size(Temp("halte.dat")), 3 * RecordSize);
    // The dialog offers the name last chosen in it.
    EXPECT_EQ(form->SaveDialog1->selectedFiles().value(0).toStdString(), Temp("halte.dat"));

    // Record 2 is changed in memory only, so the load must bring back the file's "Halt 2".
    StoreFields(form->Datensaetze, 2, "Verloren", "", "", {}, 0);
    Load(Temp("halte.dat"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Name(2), "Halt 2");
    EXPECT_EQ(Shown(), ShownFor(2));
}

// A name typed faster than the folder is read, then Enter: the name field's
// completion list, a window of its own, is ready only after the dialog closed.
TEST_F(Form1Test, NothingOfAClosedDialogStaysOnScreen)
{
    Fill(2);
    // Several names starting "halte" in the folder give the name field's completion something to
    // offer.
    for (const char* name : {"halte1.dat", "halte2.dat", "halte3.dat", "linien.dat"})
        Save(Temp(name));
    // Loading twice: the second time, the dialog completes names again.
    for (QAction* action : {form->Laden1, form->Speichern1, form->Laden1}) {
        SCOPED_TRACE(action->text().toStdString());
        // The lambda posts itself again through a timer until the dialog is the active modal
        // widget; it captures itself by reference to do so.
        std::function<void()> typeName = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {  // not open yet
                QTimer::singleShot(0, typeName);
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setFocus();
            // Focus reaches a newly shown dialog only once events are handled, so the test waits
            // for it before typing.
            EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
            EXPECT_EQ(edit->completer()->widget(), edit);
            // No event is handled between the keys.
            QTest::keyClicks(edit, QString::fromStdString(Temp("halte2.dat")));
            QTest::keyClick(edit, Qt::Key_Return);
        };
        QTimer::singleShot(0, typeName);
        action->trigger();
        // The pause leaves time for a late completion list to appear, so the check below can catch
        // it.
        QTest::qWait(1500);

        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_TRUE(widget == form.get() || !widget->isVisible()) << widget->metaObject()->className();
        EXPECT_TRUE(errors.empty());
        // halte2.dat was saved from the Fill(2) table, so loading it or saving over it both leave
        // "Halt 0" in Edit1.
        EXPECT_EQ(form->Edit1->text().toStdString(), "Halt 0");  // the loaded file, or the saved one
    }
    // Each dialog still offers the name last chosen in it.
    EXPECT_EQ(form->OpenDialog1->selectedFiles().value(0).toStdString(), Temp("halte2.dat"));
    EXPECT_EQ(form->SaveDialog1->selectedFiles().value(0).toStdString(), Temp("halte2.dat"));
}

TEST_F(Form1Test, CancelledOrFailedLoadChangesNothing)
{
    Fill(2);
    form->TrackBar1->SetPosition(1);
    TypeInto(form->Edit1, "Getippt");
    // A cancelled load shows no box; only the missing file below adds the single error.
    Load(std::nullopt);
    Load(Temp("fehlt.dat"));
    EXPECT_EQ(form->Edit1->text(), "Getippt");
    EXPECT_EQ(Name(0), "Halt 0");
    EXPECT_EQ(form->TrackBar1->Max(), 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Datei nicht gefunden.");
    EXPECT_EQ(errors[0].title, ApplicationTitle(QCoreApplication::applicationFilePath()));
}

TEST_F(Form1Test, SearchCountsHitsAndTheHitSliderChoosesThem)
{
    Fill(9);
    // Record 4's advertising holds "aa" twice and record 9's once, inside "xaa".
    StoreFields(form->Datensaetze, 4, "Halt 4", "", "aa aa", {}, 0);
    StoreFields(form->Datensaetze, 9, "Halt 9", "", "xaa", {}, 0);
    TypeInto(form->Edit3, "aa");
    Click(form->Button4);
    EXPECT_TRUE(form->GroupBox2->isVisible());
    EXPECT_EQ(form->Label2->text(), "Treffer: 3");
    EXPECT_EQ(form->TrackBar2->Max(), 3);
    // Counting hits leaves TrackBar1 where it was.
    EXPECT_EQ(form->TrackBar1->Position(), 0);  // the search itself shows nothing
    EXPECT_EQ(form->Edit3->text(), "aa");

    const int expected[] = {4, 4, 9, 9};  // position 3 chooses nothing
    form->TrackBar2->setFocus();
    // Home goes to hit position 0; each Right then moves one step. At position 3, TrackBar1 keeps
    // the 9 it already had.
    Key(form->TrackBar2, Qt::Key_Home);
    EXPECT_EQ(form->TrackBar1->Position(), expected[0]);
    for (int p = 1; p <= 3; ++p) {
        Key(form->TrackBar2, Qt::Key_Right);
        EXPECT_EQ(form->TrackBar1->Position(), expected[p]) << p;
    }
    EXPECT_EQ(Shown().substr(0, 6), "Halt 9");
}

TEST_F(Form1Test, SearchWithOneOrNoHit)
{
    Fill(3);
    TypeInto(form->Edit1, "Halt 2");
    TypeInto(form->Edit3, "nirgends");
    Click(form->Button4);
    EXPECT_EQ(form->Label2->text(), "Treffer: 1");
    // End goes to the hit slider's last position, which also chooses record 2.
    Key(form->TrackBar2, Qt::Key_End);  // with one hit, both positions choose it
    EXPECT_EQ(form->TrackBar1->Position(), 2);

    // The fields now show record 2; overtype every criterion it would meet.
    TypeInto(form->Edit1, "niemand");
    TypeInto(form->Edit2, "");
    TypeInto(form->Edit3, "nirgends");
    // Record 2 has line value 2 in its first editor, so 200 removes that criterion too.
    form->LinienEdits[0]->SetValue(200);
    Click(form->Button4);
    EXPECT_EQ(form->Label2->text(), "Treffer: 0");
    EXPECT_EQ(form->TrackBar2->Max(), 0);
    EXPECT_EQ(form->TrackBar2->Position(), 0);
    // With no hit, Max is 0, so Right cannot move the hit slider, and TrackBar1 stays at 2.
    Key(form->TrackBar2, Qt::Key_Right);
    EXPECT_EQ(form->TrackBar1->Position(), 2);
}

TEST_F(Form1Test, TextFieldsHoldOnlyWhatTheRecordFileCanHold)
{
    TypeInto(form->Edit1, "Straße");
    // Ł has no byte in the record file, so the keystroke is dropped.
    Type(form->Edit1, "Ł");
    EXPECT_EQ(form->Edit1->text(), "Straße");

    QApplication::clipboard()->setText("Łódź");
    // A paste holding any such character is dropped whole, not in part.
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Edit1->text(), "Straße");

    // The combining sequence is composed into one ä, which does fit, so the paste is taken.
    QApplication::clipboard()->setText(QString::fromUtf8(" a\xCC\x88"));  // a + combining diaeresis
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Edit1->text(), "Straße ä");
    Click(form->Button1);
    EXPECT_EQ(Name(0), "Stra\xDF" "e \xE4");

    // No length limit in the field; the record keeps its first 30 bytes.
    TypeInto(form->Edit1, QString(40, QLatin1Char('n')));
    EXPECT_EQ(form->Edit1->text().size(), 40);
}

TEST(ErrorBoxText, AddsAFullStopUnlessOneIsThere)
{
    // A full stop is added unless the text ends in '.', '!' or '-'; '/' and a digit get one.
    EXPECT_EQ(ErrorBoxText("Datei nicht gefunden"), "Datei nicht gefunden.");
    EXPECT_EQ(ErrorBoxText("E/A-Fehler 32"), "E/A-Fehler 32.");
    EXPECT_EQ(ErrorBoxText("Fertig."), "Fertig.");
    EXPECT_EQ(ErrorBoxText("Halt!"), "Halt!");
    EXPECT_EQ(ErrorBoxText("Ende -"), "Ende -");
    EXPECT_EQ(ErrorBoxText("Ende /"), "Ende /.");
    // The title is the file name up to its first dot; "HALTE" comes out as "Halte", while
    // "haltestellen" keeps its lower-case first letter.
    EXPECT_EQ(ApplicationTitle("/usr/bin/Haltestellen.Test.exe"), "Haltestellen");
    EXPECT_EQ(ApplicationTitle("/opt/HALTE"), "Halte");
    EXPECT_EQ(ApplicationTitle("haltestellen"), "haltestellen");
}

}  // namespace
