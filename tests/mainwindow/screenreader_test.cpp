// What a screen reader hears of the window, asked through the interfaces the
// platform's bridge (AT-SPI) asks.  Announcements are heard as Orca hears
// them: a notification object appears, and its name is what is said.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "form1_fixture.h"

namespace {

// Notes the name of every notification object of the window as it appears.
class NotificationListener : public QObject {
public:
    // Only widgets that already exist when the listener is built are watched, so the form has to
    // be complete before this runs.
    explicit NotificationListener(QWidget* window)
    {
        for (QWidget* child : window->findChildren<QWidget*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
            // A widget whose accessible role is Notification stands for an announcement; the Show
            // event on it is the moment it would be spoken.
            if (accessible && accessible->role() == QAccessible::Notification)
                child->installEventFilter(this);
        }
    }
    // Names in the order their widgets were shown; Heard() takes them and leaves the list empty.
    std::vector<std::string> heard;

protected:
    // The name is read at show time, so whatever text the widget has when it appears is what
    // counts as heard.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            heard.push_back(QAccessible::queryAccessibleInterface(watched)->text(QAccessible::Name).toStdString());
        // Returning false lets the Show event go on to the widget, so the form behaves as it would
        // without the listener.
        return false;
    }
};

// Adds the announcement listener and accessibility shortcuts to the Form1Test fixture.
class ScreenReaderTest : public Form1Test {
protected:
    void SetUp() override
    {
        Form1Test::SetUp();
        // Built after the fixture's SetUp, once the form and its notification widgets exist.
        listener = std::make_unique<NotificationListener>(form.get());
    }
    void TearDown() override
    {
        // Dropped before the fixture's own teardown, in the reverse order of setup.
        listener.reset();
        Form1Test::TearDown();
    }

    // What was announced since the last call.
    std::vector<std::string> Heard() { return std::exchange(listener->heard, {}); }

    static QAccessibleInterface* Accessible(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // EXPECT rather than ASSERT, so a missing interface is reported but the pointer is still
        // returned to the caller.
        EXPECT_NE(accessible, nullptr);
        return accessible;
    }
    static std::string Description(QWidget* widget)
    {
        return Accessible(widget)->text(QAccessible::Description).toStdString();
    }

    std::unique_ptr<NotificationListener> listener;
};

using Said = std::vector<std::string>;

// Qt's own line editors report attribute runs of no length, and Orca then
// drops the last character of every field it reads.
TEST_F(ScreenReaderTest, EveryLineEditorReportsOneAttributeRunOverItsWholeText)
{
    Fill(3);
    // Moving the slider loads a record, so the line editors below hold text from that record
    // rather than nothing.
    form->TrackBar1->SetPosition(1);
    TypeInto(form->Edit3, "Bäckerei – frische Brötchen ab 6 Uhr");
    form->LinienEdits[2]->SetValue(123);
    std::vector<QWidget*> editors = {form->Edit1, form->Edit2, form->Edit3};
    editors.insert(editors.end(), form->LinienEdits.begin(), form->LinienEdits.end());
    for (QWidget* editor : editors) {
        SCOPED_TRACE(editor->accessibleName().toStdString());
        QAccessibleTextInterface* text = Accessible(editor)->textInterface();
        ASSERT_NE(text, nullptr);
        const QString shown = editor == form->Edit1 ? form->Edit1->text()
            : editor == form->Edit2               ? form->Edit2->text()
            : editor == form->Edit3               ? form->Edit3->text()
                                                  : static_cast<TSpinEdit*>(editor)->text();
        const int length = text->characterCount();
        // The accessible character count must equal the visible text length; ASSERT stops this
        // editor before the offset loop can run on a wrong length.
        ASSERT_EQ(length, shown.size());
        ASSERT_GT(length, 0);
        EXPECT_EQ(text->text(0, length), shown);
        // The offset equal to length, just past the last character, is checked too, because that
        // is where a zero-length run would cost the final character.
        for (int offset = 0; offset <= length; ++offset) {
            SCOPED_TRACE(offset);
            int start = -1, end = -1;
            // No attributes, and a run from 0 to length at every offset, is the single run over
            // the whole text.
            EXPECT_TRUE(text->attributes(offset, &start, &end).isEmpty());
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, length);
        }
    }
}

// After "Suchen", however pressed, the count is heard and the focus stays.
TEST_F(ScreenReaderTest, SuchenAnnouncesTheHitCountWithoutMovingTheFocus)
{
    enum How { Mouse, SpaceKey, EnterKey, PressAction };
    struct Case {
        How how;
        const char* name;
        std::string heard;
    };
    const Case cases[] = {
        {Mouse, "Halt 3", "Treffer: 1"},
        {SpaceKey, "Halt 3", "Treffer: 1"},
        {EnterKey, "Halt 3", "Treffer: 1"},
        {PressAction, "Halt 3", "Treffer: 1"},
        {SpaceKey, "niemand", "Treffer: 0"},
    };
    Fill(9);
    // Emptying the other search fields leaves Edit1 as the only condition, so the hit counts
    // depend on the name alone.
    TypeInto(form->Edit2, "");
    TypeInto(form->Edit3, "");
    for (const Case& c : cases) {
        // The enum is printed as its number, which is enough to tell the cases apart.
        SCOPED_TRACE(testing::Message() << c.how << " " << c.name);
        TypeInto(form->Edit1, c.name);
        // Drops anything announced while typing, so only what the search says is compared.
        Heard();
        // The press action must not move focus, so in that case focus stays where typing into
        // Edit1 left it.
        QWidget* focus = form->Edit1;
        switch (c.how) {
        case Mouse:
            Click(form->Button4);
            focus = form->Button4;
            break;
        case SpaceKey:
        case EnterKey:
            Key(form->Button4, c.how == SpaceKey ? Qt::Key_Space : Qt::Key_Return);
            focus = form->Button4;
            break;
        case PressAction: {
            QSignalSpy clicked(form->Button4, &QPushButton::clicked);
            // Drives the button the way an assistive tool does, through its accessible press
            // action rather than through input events.
            Accessible(form->Button4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // Waits until clicked is emitted, so the announcement and focus are checked only after
            // the click has run.
            ASSERT_TRUE(clicked.wait());
            break;
        }
        }
        EXPECT_EQ(Heard(), (Said{c.heard}));
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
    // The announcer is never seen.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (Accessible(child)->role() == QAccessible::Notification) {
            // An empty size keeps the notification widget off the screen while it can still be
            // shown and heard.
            EXPECT_TRUE(child->size().isEmpty());
        }
    }
}

TEST_F(ScreenReaderTest, ButtonsSayWhatTheyDid)
{
    struct Case {
        int last, position;
        // A pointer to a TForm1 member lets one table name any button; form.get()->*c.button picks
        // it out on the current form.
        QPushButton* TForm1::*button;
        std::string heard;
    };
    const Case cases[] = {
        {4, 2, &TForm1::Button1, "Datensatz 3 geändert"},
        {4, 2, &TForm1::Button2, "Datensatz 6 angelegt"},
        {4, 2, &TForm1::Button3, "Datensatz gelöscht, 4 Datensätze"},
        {1, 0, &TForm1::Button3, "Datensatz gelöscht, 1 Datensatz"},
        {4, 2, &TForm1::Button5, "Nach Namen sortiert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        Fill(c.last);
        form->TrackBar1->SetPosition(c.position);
        Heard();
        // Space on the focused button presses it the way the keyboard does; the exact text is
        // checked here.
        Key(form.get()->*c.button, Qt::Key_Space);
        EXPECT_EQ(Heard(), (Said{c.heard}));
        Click(form.get()->*c.button);
        // A second press by mouse must also be announced, and only once; its text may differ,
        // since the record state has changed.
        EXPECT_EQ(Heard().size(), 1u);
    }
}

// The sliders' values stay the indices; what is heard counts as a person
// does and names the stop, on focus (the description) and on every move.
TEST_F(ScreenReaderTest, NavigationSliderSaysRecordTotalAndStop)
{
    // Per the expected texts, Fill(19) leaves 20 records, at positions 0 to 19.
    Fill(19);
    QAccessibleInterface* slider = Accessible(form->TrackBar1);
    EXPECT_EQ(Description(form->TrackBar1), "Datensatz 1 von 20, Halt 0");
    // The accessible value is the raw position, 0, while the spoken text counts from 1.
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 0);

    const std::pair<Qt::Key, std::string> moves[] = {
        {Qt::Key_Right, "Datensatz 2 von 20, Halt 1"},
        {Qt::Key_End, "Datensatz 20 von 20, Halt 19"},
        {Qt::Key_End, "Datensatz 20 von 20, Halt 19"},
        {Qt::Key_Home, "Datensatz 1 von 20, Halt 0"},
    };
    for (const auto& [key, heard] : moves) {
        SCOPED_TRACE(heard);
        Key(form->TrackBar1, key);
        EXPECT_EQ(Heard(), (Said{heard}));
        EXPECT_EQ(Description(form->TrackBar1), heard);
        // After each move the accessible value stays equal to Position(), not to the 1-based
        // record number.
        EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), form->TrackBar1->Position());
    }

    // A record without a name is heard by its number alone.
    Key(form->Button2, Qt::Key_Space);
    // Position 20 is the record just added by Button2, the 21st; having no name, it ends after the
    // total with no ", Halt" part.
    form->TrackBar1->SetPosition(20);
    EXPECT_EQ(Description(form->TrackBar1), "Datensatz 21 von 21");
}

TEST_F(ScreenReaderTest, HitSliderSaysHitTotalAndStopOrThatNoneIsChosen)
{
    // With one hit both positions choose it.
    Fill(3);
    TypeInto(form->Edit1, "Halt 2");
    TypeInto(form->Edit3, "nirgends");
    Click(form->Button4);
    // One hit gives a maximum of 1, so the slider has two positions.
    ASSERT_EQ(form->TrackBar2->Max(), 1);
    Heard();
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        Key(form->TrackBar2, key);
        // Both positions announce the one hit; unlike the case with several hits, no position is
        // announced as none chosen.
        EXPECT_EQ(Heard(), (Said{"Treffer 1 von 1, Halt 2"}));
    }

    Fill(9);
    TypeInto(form->Edit3, "Werbung");
    Click(form->Button4);
    // Positions 0 to n-1 pick hits and position n means no hit is chosen; for example, with n = 3,
    // position 2 is "Treffer 3 von 3" and position 3 is "Kein Treffer gewählt".
    const int n = form->TrackBar2->Max();
    ASSERT_GE(n, 3);
    const std::string of = " von " + std::to_string(n) + ", ";
    EXPECT_EQ(Description(form->TrackBar2), "Treffer 1" + of + Name(form->Treffer[0]));
    Heard();

    form->TrackBar2->setFocus();
    for (int position : {1, n - 1, n, 0}) {
        SCOPED_TRACE(position);
        // Setting the value through the accessible interface must announce just as a key move
        // does.
        Accessible(form->TrackBar2)->valueInterface()->setCurrentValue(position);
        const std::string heard = position == n
            ? "Kein Treffer gewählt"
            : "Treffer " + std::to_string(position + 1) + of + Name(form->Treffer[static_cast<std::size_t>(position)]);
        EXPECT_EQ(Heard(), (Said{heard}));
        EXPECT_EQ(Description(form->TrackBar2), heard);
        // Reading back gives the position just set, including n for the none-chosen stop.
        EXPECT_EQ(Accessible(form->TrackBar2)->valueInterface()->currentValue().toInt(), position);
    }
}

// The vehicle-type buttons lie over the frame "Fahrzeugtyp", which labels
// them; Orca names the group when the focus enters it.
TEST_F(ScreenReaderTest, VehicleTypeButtonsAreLabelledByTheirFrame)
{
    QAccessibleInterface* frame = Accessible(form->RadioGroup1);
    for (QRadioButton* button : form->TypButtons) {
        SCOPED_TRACE(button->text().toStdString());
        QAccessibleInterface* accessible = Accessible(button);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
        const auto labels = accessible->relations(QAccessible::Label);
        // Exactly one label relation is expected, and it must be the frame's own accessible
        // interface.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first().first, frame);
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), "Fahrzeugtyp");

        // Each button must start unchecked, which the reset at the end of the loop makes sure of.
        EXPECT_FALSE(accessible->state().checked);
        // The accessible toggle action has to check the real button, and the accessible state must
        // follow it.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(accessible->state().checked);
        EXPECT_TRUE(accessible->state().checkable);
        // Qt ignores unchecking an auto-exclusive button, so exclusivity is switched off around
        // setChecked(false) and then restored.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

}  // namespace
