/*
 * Tests TTrackBar against what the window expects of it. Program changes through SetMax,
 * SetPosition and the Indices() calls notify through Change only when the position moves, and
 * never through QSlider's valueChanged or rangeChanged. Each user event (key, click, held press,
 * drag step, release, wheel step, screen reader) notifies exactly once, even when the thumb stays.
 * ProbeBar exposes thumb geometry so mouse tests can aim beside or over the thumb. ChangeLog
 * records both Position() and value() at each notification, so a test can check that the screen
 * already shows the new value when Change runs.
 */
#include "trackbar.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A TTrackBar that tells where its thumb is drawn.
class ProbeBar : public TTrackBar {
public:
    // Asks the bar's current style for the handle rectangle using the bar's own style option, so
    // the point follows whatever style and size the bar is shown with.
    QPoint ThumbCenter() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    }
    // Where the middle of the thumb would be at the value.
    QPoint PointOver(int value) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // Both fields are overridden on a copy of the option only, so the handle is placed as if
        // at value without moving the bar or sending anything.
        option.sliderPosition = value;
        option.sliderValue = value;
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    }
    // repeatAction() stays set while a held press keeps paging, so this turns false once the thumb
    // has reached the mouse.
    bool Repeating() const { return repeatAction() != SliderNoAction; }
};

// Every Change() with the position the window reads and the one on screen
// at that moment.
struct ChangeLog {
    explicit ChangeLog(TTrackBar& bar)
    {
        // The lambda captures this, so the log must stay alive as long as the bar can send Change.
        QObject::connect(&bar, &TTrackBar::Change, &bar, [this, &bar] {
            // Position() is what the window reads and value() is what QSlider draws; equal entries
            // mean the slider was updated before the notification ran.
            positions.push_back(bar.Position());
            shown.push_back(bar.value());
        });
    }
    std::vector<int> positions;
    std::vector<int> shown;
};

// One event of a user action: one notification since `before` (taking the
// position over sends no second one), reading the final position from the
// numbers and from the screen alike.
void ExpectUserNotification(const ChangeLog& log, std::size_t before, const TTrackBar& bar)
{
    // An ASSERT, so a missing notification ends the check before back() is read on an empty
    // vector.
    ASSERT_EQ(log.positions.size(), before + 1);
    EXPECT_EQ(log.positions.back(), bar.Position());
    EXPECT_EQ(log.shown.back(), bar.Position());
    EXPECT_EQ(bar.value(), bar.Position());
}

void ShowBar(TTrackBar& bar, int max, int position)
{
    // The max comes first because SetPosition clamps to it.
    bar.SetMax(max);
    bar.SetPosition(position);
    // A fixed width leaves room for the thumb to sit away from both ends, where clicks at x 2 and
    // width − 3 land.
    bar.resize(313, 41);
    bar.show();
    // Mouse tests rely on real geometry, so they wait until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
}

void TurnWheel(TTrackBar& bar, int angle)
{
    const QPointF at(bar.rect().center());
    // One notch of 120 on the vertical angle delta, no pixel delta, not inverted.
    QWheelEvent event(at, bar.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &event);
}

TEST(TrackBar, StartsAsTheWindowNeedsIt)
{
    TTrackBar bar;
    EXPECT_EQ(bar.Max(), 0);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(bar.tickInterval(), 1);
    EXPECT_EQ(bar.singleStep(), 1);
    EXPECT_EQ(bar.pageStep(), 2);
}

// A starting max and position, one change with its argument, and the max, position and number of
// Change notifications expected afterwards.
struct ProgramCase {
    const char* name;
    int startMax;
    int startPosition;
    void (*change)(TTrackBar&, int);
    int argument;
    int max;
    int position;
    std::size_t notifications;
};

// Plain functions so every kind of change fits ProgramCase::change.
void SetMax(TTrackBar& bar, int value) { bar.SetMax(value); }
void SetPosition(TTrackBar& bar, int value) { bar.SetPosition(value); }
void SetLastIndex(TTrackBar& bar, int value) { bar.Indices().SetLastIndex(value); }
void SetCurrentIndex(TTrackBar& bar, int value) { bar.Indices().SetCurrentIndex(value); }

TEST(TrackBar, ProgramChangesNotifyOnceAndOnlyWhenThePositionMoves)
{
    // For example, "max below the position pulls it down" starts at max 5, position 5; SetMax(4)
    // leaves max 4, position 4 and one notification. "last index widens" changes the max from 0 to
    // 7 and sends nothing, because the position stays 0.
    const ProgramCase cases[] = {
        {"max below 0 is ignored", 0, 0, SetMax, -1, 0, 0, 0},
        {"max below 0 is ignored at 5", 5, 3, SetMax, -1, 5, 3, 0},
        {"max below the position pulls it down", 5, 5, SetMax, 4, 4, 4, 1},
        {"max 0 pulls the position to 0", 5, 3, SetMax, 0, 0, 0, 1},
        {"max above the position", 5, 2, SetMax, 9, 9, 2, 0},
        {"same max", 5, 5, SetMax, 5, 5, 5, 0},
        {"position moves", 5, 1, SetPosition, 4, 5, 4, 1},
        {"position clamps to max", 5, 0, SetPosition, 9, 5, 5, 1},
        {"position clamps to 0", 5, 3, SetPosition, -2, 5, 0, 1},
        {"same position", 5, 3, SetPosition, 3, 5, 3, 0},
        {"clamped to where it is", 5, 5, SetPosition, 8, 5, 5, 0},
        {"last index widens", 0, 0, SetLastIndex, 7, 7, 0, 0},
        {"last index below 0", 2, 1, SetLastIndex, -1, 2, 1, 0},
        {"last index below the current one", 6, 6, SetLastIndex, 2, 2, 2, 1},
        {"current index", 6, 1, SetCurrentIndex, 3, 6, 3, 1},
        {"current index clamps", 6, 1, SetCurrentIndex, 60, 6, 6, 1},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTrackBar bar;
        bar.SetMax(c.startMax);
        bar.SetPosition(c.startPosition);
        // Log and spies start after the setup, so only the change under test is counted.
        ChangeLog log(bar);
        QSignalSpy sliderValue(&bar, &QSlider::valueChanged);
        QSignalSpy sliderRange(&bar, &QSlider::rangeChanged);

        c.change(bar, c.argument);

        EXPECT_EQ(bar.Max(), c.max);
        EXPECT_EQ(bar.Position(), c.position);
        // Each notification must already read the final position, so the expected log is
        // c.notifications copies of it.
        EXPECT_EQ(log.positions, std::vector<int>(c.notifications, c.position));
        // On screen before the notification runs, and without QSlider's own signals.
        EXPECT_EQ(log.shown, std::vector<int>(c.notifications, c.position));
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), c.max);
        EXPECT_EQ(bar.value(), c.position);
        // Program changes must move the slider without QSlider's own signals.
        EXPECT_EQ(sliderValue.count(), 0);
        EXPECT_EQ(sliderRange.count(), 0);
    }
}

struct KeyCase {
    int max;
    int position;
    Qt::Key key;
    int expected;
};

TEST(TrackBar, EveryKeyNotifiesEvenWhenThePositionStays)
{
    // PageUp from 5 gives 7, a page step of 2. At an end the key still notifies: Right at 10 stays
    // at 10 with one notification, as do keys on a bar with max 0.
    const KeyCase cases[] = {
        {10, 5, Qt::Key_Right, 6},    {10, 5, Qt::Key_Left, 4},   {10, 5, Qt::Key_PageUp, 7},
        {10, 5, Qt::Key_PageDown, 3}, {10, 5, Qt::Key_Home, 0},   {10, 5, Qt::Key_End, 10},
        {10, 10, Qt::Key_Right, 10},  {10, 0, Qt::Key_Left, 0},   {10, 0, Qt::Key_PageDown, 0},
        {10, 10, Qt::Key_End, 10},    {0, 0, Qt::Key_Right, 0},   {0, 0, Qt::Key_PageUp, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.max << ", position " << c.position << ", key "
                                        << QKeySequence(c.key).toString().toStdString());
        TTrackBar bar;
        bar.SetMax(c.max);
        bar.SetPosition(c.position);
        ChangeLog log(bar);

        // Press and release together must give exactly one notification.
        QTest::keyClick(&bar, c.key);

        EXPECT_EQ(bar.Position(), c.expected);
        ExpectUserNotification(log, 0, bar);
    }
}

struct ClickCase {
    int max;
    int position;
    bool rightEnd;
    int expected;
};

TEST(TrackBar, ClickBesideTheThumbPagesByTwoAndNotifies)
{
    const ClickCase cases[] = {
        {10, 5, true, 7},
        {10, 5, false, 3},
        {10, 9, true, 10},
        {10, 1, false, 0},
        {0, 0, true, 0},
        {0, 0, false, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.max << ", position " << c.position
                                        << (c.rightEnd ? ", right" : ", left"));
        ProbeBar bar;
        ShowBar(bar, c.max, c.position);
        ChangeLog log(bar);
        // The y of the thumb's centre keeps the click on the groove's row; x 2 and width − 3 lie
        // near the widget's ends.
        const QPoint at(c.rightEnd ? bar.width() - 3 : 2, bar.ThumbCenter().y());

        // {10, 9, true} pages 9 toward 11, clamped to 10; {10, 1, false} clamps to 0.
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, at);

        EXPECT_EQ(bar.Position(), c.expected);
        ExpectUserNotification(log, 0, bar);
    }
}

TEST(TrackBar, MiddleClickDoesNotJump)
{
    ProbeBar bar;
    ShowBar(bar, 10, 5);
    ChangeLog log(bar);

    // Same spot as a left click beside the thumb, but with the middle button.
    QTest::mouseClick(&bar, Qt::MiddleButton, Qt::NoModifier, QPoint(bar.width() - 3, bar.ThumbCenter().y()));

    EXPECT_EQ(bar.Position(), 5);
    EXPECT_EQ(bar.value(), 5);
    // No notification at all, not even one for an unchanged position.
    EXPECT_TRUE(log.positions.empty());
}

TEST(TrackBar, HeldMouseBesideTheThumbPagesByTwoUntilItReachesTheMouse)
{
    struct Case {
        int position;
        int mouseOver;  // -1: the groove's left end, 11: its right end
        std::vector<int> notified;
    };
    // {0, 4, {2, 4}}: the press pages 0 to 2, one repeat 2 to 4, and with the thumb under the
    // mouse repeating stops. {5, 6, {7}}: one page already passes the mouse. {9, −1, ...}: the
    // last page from 1 is clamped to 0.
    const Case cases[] = {
        {0, 11, {2, 4, 6, 8, 10}},
        {0, 9, {2, 4, 6, 8, 10}},
        {0, 1, {2}},
        {0, 4, {2, 4}},
        {5, 6, {7}},
        {10, 3, {8, 6, 4, 2}},
        {9, -1, {7, 5, 3, 1, 0}},
        {6, 1, {4, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.position << ", mouse over " << c.mouseOver);
        ProbeBar bar;
        ShowBar(bar, 10, c.position);
        ChangeLog log(bar);
        const int y = bar.ThumbCenter().y();
        // Values outside 0..10 stand for the widget's ends, the others for the point over that
        // value.
        const QPoint at = c.mouseOver < 0    ? QPoint(2, y)
                          : c.mouseOver > 10 ? QPoint(bar.width() - 3, y)
                                             : QPoint(bar.PointOver(c.mouseOver).x(), y);

        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
        // Released only once repeating has stopped, so the release cannot cut the repeats short;
        // ten seconds bounds a bar that never stops.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.Repeating(); }, 10000));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at);

        // The press pages once, each repeat once more, with one notification each.
        EXPECT_EQ(log.positions, c.notified);
        EXPECT_EQ(log.shown, c.notified);
        EXPECT_EQ(bar.Position(), c.notified.back());
    }
}

// A screen reader sets the value: the thumb goes there and the window hears
// of it as of a key, also when the thumb stays.
TEST(TrackBar, ScreenReaderSetsThePositionAsAUserAction)
{
    struct Case {
        int max;
        int position;
        int set;
        int expected;
    };
    const Case cases[] = {{10, 2, 4, 4}, {10, 4, 4, 4}, {10, 2, 15, 10}, {10, 2, -1, 0}, {0, 0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.max << ", from " << c.position << ", set " << c.set);
        TTrackBar bar;
        bar.SetMax(c.max);
        bar.SetPosition(c.position);
        ChangeLog log(bar);
        // Fails the case at once when no accessible interface or value interface is found, instead
        // of dereferencing null.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
        ASSERT_NE(accessible, nullptr);
        QAccessibleValueInterface* value = accessible->valueInterface();
        ASSERT_NE(value, nullptr);

        // Cases: 15 clamps to 10, −1 clamps to 0, max 0 keeps 0, and setting 4 at 4 still notifies
        // once.
        value->setCurrentValue(c.set);

        EXPECT_EQ(bar.Position(), c.expected);
        ExpectUserNotification(log, 0, bar);
        EXPECT_EQ(value->currentValue().toInt(), c.expected);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), c.max);
    }
}

TEST(TrackBar, EveryDragStepAndTheReleaseNotify)
{
    ProbeBar bar;
    ShowBar(bar, 10, 0);
    ChangeLog log(bar);
    // Pressing on the thumb's centre starts a drag, and the press itself notifies once.
    QPoint at = bar.ThumbCenter();

    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
    ExpectUserNotification(log, 0, bar);

    // A quarter width right, no move at all, another quarter, and an eighth back; the zero step
    // must still notify once.
    const QPoint steps[] = {{bar.width() / 4, 0}, {0, 0}, {bar.width() / 4, 0}, {-bar.width() / 8, 0}};
    for (const QPoint& step : steps) {
        SCOPED_TRACE(testing::Message() << "drag by " << step.x());
        const std::size_t before = log.positions.size();
        at += step;
        QTest::mouseMove(&bar, at);
        ExpectUserNotification(log, before, bar);
    }
    // Net movement is three eighths of the width to the right, so the thumb must have left 0.
    EXPECT_GT(bar.Position(), 0);

    const std::size_t beforeRelease = log.positions.size();
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at);
    ExpectUserNotification(log, beforeRelease, bar);
}

TEST(TrackBar, EveryWheelStepNotifiesAlsoAtTheEnd)
{
    // The default bar has max 0: the wheel cannot move it but must notify.
    TTrackBar bar;
    ChangeLog log(bar);
    TurnWheel(bar, 120);
    ExpectUserNotification(log, 0, bar);
    EXPECT_EQ(bar.Position(), 0);

    bar.SetMax(4);
    bar.SetPosition(2);
    const std::size_t before = log.positions.size();
    TurnWheel(bar, 120);
    // Only movement is checked, not its direction.
    EXPECT_NE(bar.Position(), 2);
    ExpectUserNotification(log, before, bar);

    // A step moves by 2 here, so the thumb is at an end now.
    const int end = bar.Position();
    const std::size_t atEnd = log.positions.size();
    // A third step at the end stays put and still notifies once.
    TurnWheel(bar, 120);
    EXPECT_EQ(bar.Position(), end);
    ExpectUserNotification(log, atEnd, bar);
}

}  // namespace
