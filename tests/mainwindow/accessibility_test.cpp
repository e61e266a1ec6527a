// The window worked as a screen reader works it: through Qt's accessibility
// interfaces, which is what the platform's bridge (AT-SPI) calls.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>

#include "form1_fixture.h"

namespace {

void SetByScreenReader(QWidget* widget, int value)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    accessible->valueInterface()->setCurrentValue(value);
}

// The press action clicks the button on a short timer, without taking the
// focus from where it is.
void PressByScreenReader(QPushButton* button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    QSignalSpy clicked(button, &QPushButton::clicked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(clicked.wait());
}

TEST_F(Form1Test, ScreenReaderMovingTheNavigatorShowsTheRecordAndAendernStoresThere)
{
    Fill(5);
    SetByScreenReader(form->TrackBar1, 4);
    EXPECT_EQ(form->TrackBar1->Position(), 4);
    EXPECT_EQ(form->TrackBar1->value(), 4);
    EXPECT_EQ(Shown(), ShownFor(4));

    // Setting the position it has shows the record again, as a key would.
    TypeInto(form->Edit1, "Neu");
    SetByScreenReader(form->TrackBar1, 4);
    EXPECT_EQ(form->Edit1->text().toStdString(), "Halt 4");

    TypeInto(form->Edit1, "Neu");
    Click(form->Button1);
    EXPECT_EQ(Name(4), "Neu");
    EXPECT_EQ(Name(0), "Halt 0");
}

TEST_F(Form1Test, ScreenReaderMovingTheHitSliderChoosesTheHit)
{
    Fill(9);
    StoreFields(form->Datensaetze, 4, "Halt 4", "", "aa aa", {}, 0);
    StoreFields(form->Datensaetze, 9, "Halt 9", "", "xaa", {}, 0);
    TypeInto(form->Edit3, "aa");
    Click(form->Button4);
    ASSERT_EQ(form->TrackBar2->Max(), 3);

    // Hits are records 4, 4 and 9; position 3 chooses nothing.
    const std::pair<int, int> cases[] = {{2, 9}, {0, 4}, {3, 4}, {2, 9}, {1, 4}};
    for (const auto& [position, shown] : cases) {
        SCOPED_TRACE(position);
        SetByScreenReader(form->TrackBar2, position);
        EXPECT_EQ(form->TrackBar2->Position(), position);
        EXPECT_EQ(form->TrackBar1->Position(), shown);
        EXPECT_EQ(form->Edit1->text().toStdString(), "Halt " + std::to_string(shown));
    }
}

// A press that leaves the focus in a line editor reads the editor as
// leaving it would have left it.
TEST_F(Form1Test, ScreenReaderPressReadsTheLineEditorsAsLeavingWould)
{
    struct Case {
        const char* name;
        QPushButton* TForm1::*button;
        QString typed;
        QString shown;
        int stored;
    };
    const Case cases[] = {
        {"Ändern", &TForm1::Button1, "300", "255", 255},
        {"Ändern", &TForm1::Button1, "-5", "0", 0},
        {"Ändern", &TForm1::Button1, "$1FF", "255", 255},
        {"Ändern", &TForm1::Button1, "abc", "abc", 0},
        {"Neuer Datensatz", &TForm1::Button2, "300", "255", 255},
        {"Suchen", &TForm1::Button4, "300", "255", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with " << c.typed.toStdString());
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // Record 1 has the lines a search for 255 in line 4 finds.
        TLinienWerte lines{};
        lines[3] = 255;
        StoreFields(form->Datensaetze, 1, "Eins", "", "", lines, 0);
        form->TrackBar1->SetMax(1);
        TypeInto(form->Edit1, "niemand");
        TypeInto(form->Edit3, "nirgends");

        TSpinEdit* edit = form->LinienEdits[3];
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);

        PressByScreenReader(form.get()->*c.button);

        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text().toStdString(), c.shown.toStdString());
        if (c.button == &TForm1::Button4) {
            EXPECT_EQ(form->Label2->text().toStdString(), "Treffer: 1");
            EXPECT_EQ(form->Treffer[0], 1);
        } else {
            EXPECT_EQ(form->Datensaetze[0].Linien[3], c.stored);
        }
    }
}

TEST_F(Form1Test, ScreenReaderHearsTheHitCount)
{
    Fill(9);
    TypeInto(form->Edit1, "Halt 3");
    Click(form->Button4);
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form->Label2);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Name).toStdString(), "Treffer: 1");

    TypeInto(form->Edit3, "Werbung");
    Click(form->Button4);
    EXPECT_EQ(label->text(QAccessible::Name).toStdString(), "Treffer: 11");
}

}  // namespace
