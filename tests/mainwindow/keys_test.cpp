// The window's keys beyond typing: Enter on the buttons, Tab into the
// vehicle types.
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "form1_fixture.h"

namespace {

class KeysTest : public Form1Test {
protected:
    std::array<QPushButton*, 5> Buttons() const
    {
        return {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5};
    }

    // Everything a button can change: the records in use, both sliders, the fields,
    // the search bar and the focus.
    std::string State() const
    {
        std::string s;
        for (int i = 0; i <= 4; ++i) {
            const THaltestelle& r = form->Datensaetze[static_cast<std::size_t>(i)];
            s += Name(i) + "," + std::string(TextOf(r.Stadtteil)) + "," + std::string(TextOf(r.Werbung));
            for (const std::uint8_t line : r.Linien)
                s += "," + std::to_string(line);
            s += ",type " + std::to_string(r.Fahrzeugtyp) + "\n";
        }
        s += std::to_string(form->TrackBar1->Max()) + "|" + std::to_string(form->TrackBar1->Position());
        s += "|" + std::to_string(form->TrackBar2->Max()) + "|" + std::to_string(form->TrackBar2->Position());
        s += "|" + Shown() + "|" + (form->GroupBox2->isVisible() ? "bar" : "no bar");
        s += "|" + form->Label2->text().toStdString();
        s += "|" + QApplication::focusWidget()->objectName().toStdString();
        return s;
    }

    // A fresh window with unsorted records, record 1 shown, a name typed
    // and the third line editor left holding 300 with the focus; then the
    // given button is pressed.  Gives the state afterwards.
    std::string After(int button, const std::function<void(QPushButton*)>& press)
    {
        form = std::make_unique<TForm1>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Fill(3);
        StoreFields(form->Datensaetze, 0, "Zoo", "Bezirk 0", "Werbung 0", {}, 0);
        Key(form->TrackBar1, Qt::Key_Right);
        TypeInto(form->Edit1, "Neu");
        TSpinEdit* edit = form->LinienEdits[2];
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        Type(edit, "300");
        press(Buttons()[static_cast<std::size_t>(button)]);
        return State();
    }
};

// Tab reaches the button, which takes the focus from the line editor as a
// click does; then the key.
void TabAndPress(QPushButton* button, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

TEST_F(KeysTest, EnterAndKeypadEnterPressTheFocusedButtonAsAClickDoes)
{
    for (int b = 0; b < 5; ++b) {
        SCOPED_TRACE(Buttons()[static_cast<std::size_t>(b)]->text().toStdString());
        const std::string clicked = After(b, [this](QPushButton* button) { Click(button); });
        const std::string untouched = After(b, [](QPushButton* button) { button->setFocus(Qt::TabFocusReason); });
        EXPECT_NE(clicked, untouched);  // the click did something to compare with
        EXPECT_EQ(form->LinienEdits[2]->text(), "255");
        EXPECT_EQ(After(b, [](QPushButton* button) { TabAndPress(button, Qt::Key_Return, Qt::NoModifier); }),
                  clicked);
        EXPECT_EQ(After(b, [](QPushButton* button) { TabAndPress(button, Qt::Key_Enter, Qt::KeypadModifier); }),
                  clicked);
        for (QPushButton* button : Buttons())
            EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    }
}

// No button is a default button: Enter elsewhere presses none of them.
TEST_F(KeysTest, EnterInAnEditorOrOnASliderPressesNoButton)
{
    Fill(3);
    Click(form->Button4);  // shows the hit slider
    Key(form->TrackBar1, Qt::Key_Right);
    int clicks = 0;
    for (QPushButton* button : Buttons())
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    TypeInto(form->Edit1, "Neu");
    const std::string before = State();
    QWidget* const places[] = {form->Edit1, form->Edit3, form->LinienEdits[0], form->TrackBar1,
                               form->TrackBar2};
    for (QWidget* place : places) {
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                             std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            place->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), place);
            QTest::keyClick(place, key, modifiers);
            EXPECT_EQ(clicks, 0) << place->objectName().toStdString();
            EXPECT_EQ(State().substr(0, State().rfind('|')), before.substr(0, before.rfind('|')));
        }
    }
    for (QPushButton* button : Buttons())
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
}

// Tab and Shift+Tab enter the vehicle types on the checked one, or on
// "Bus" when none is; the arrow keys then go on from there.
TEST_F(KeysTest, TabEntersTheVehicleTypesOnTheCheckedOne)
{
    Fill(4);
    form->Datensaetze[4].Fahrzeugtyp = 7;  // no button for it
    struct Case {
        int record;
        int entered;     // the type button Tab lands on
        int down;        // the one Down moves to
        bool downChecks; // Down checks it unless none was checked
    };
    const Case cases[] = {{2, 2, 3, true}, {1, 1, 2, true}, {4, 0, 1, false}, {3, 3, 4, true}, {0, 0, 1, true}};
    QWidget* const before = form->LinienEdits[9];
    QWidget* const after = form->Edit1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            form->TrackBar1->MoveByUser(c.record);  // shows the record again
            QWidget* start = forward ? before : after;
            const Qt::Key tab = forward ? Qt::Key_Tab : Qt::Key_Backtab;
            const Qt::KeyboardModifiers shift = forward ? Qt::NoModifier : Qt::ShiftModifier;
            start->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), tab, shift);
            EXPECT_EQ(QApplication::focusWidget(), form->TypButtons[static_cast<std::size_t>(c.entered)]);

            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QRadioButton* down = form->TypButtons[static_cast<std::size_t>(c.down)];
            EXPECT_EQ(QApplication::focusWidget(), down);
            EXPECT_EQ(down->isChecked(), c.downChecks);

            // One stop: the next Tab leaves the buttons.
            QTest::keyClick(QApplication::focusWidget(), tab, shift);
            EXPECT_EQ(QApplication::focusWidget(), forward ? after : before);
        }
    }
}

// A type the user checks by mouse is where Tab comes back to.
TEST_F(KeysTest, TabFindsTheTypeCheckedByMouse)
{
    Click(form->TypButtons[3]);
    form->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->TypButtons[3]);
}

}  // namespace
