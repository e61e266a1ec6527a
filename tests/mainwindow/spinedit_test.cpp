/*
 * Tests ReadSpinNumber and TSpinEdit, using the QApplication that the test main creates.
 * ReadSpinNumber turns text into an optional 32-bit number: decimal with an optional sign, or
 * hexadecimal after "$", "0x" or "x", with only leading blanks allowed. TSpinEdit builds on it.
 * Value() reads the shown text without clamping and gives 0 for anything unreadable. SetValue,
 * stepping and leaving the field clamp to MinValue..MaxValue. Typed keys are filtered, while
 * pasted text, reached here through ProbeSpin::PutText, is taken as it is.
 */
#include "spinedit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A TSpinEdit whose text can be put in place as a paste would, and which
// tells where its small buttons are.
class ProbeSpin : public TSpinEdit {
public:
    using TSpinEdit::TSpinEdit;

    // Writes straight into the line edit, bypassing the key filter, so any text at all can be set,
    // unreadable text included.
    void PutText(const QString& text) { lineEdit()->setText(text); }

    // initStyleOption is protected, hence the subclass; the rectangle is in widget coordinates,
    // ready for QTest mouse events.
    QPoint ButtonCenter(QStyle::SubControl button) const
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, button, this).center();
    }
};

// Types each character as a key press of its own; QTest::keyClicks knows
// only ASCII.
void Type(QWidget& widget, const QString& text)
{
    // The key code is the upper-case code point and the event text is the character itself, so
    // filters that look at either one see a real keystroke.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

struct ReadCase {
    const char* text;
    std::optional<qint32> number;
};

TEST(ReadSpinNumber, ReadsDecimalAndHexadecimalThirtyTwoBitNumbers)
{
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    // Hex is read as a 32-bit pattern, so "$80000000" is the minimum and "$FFFFFFFF" is -1;
    // leading zeros do not count toward the width; signs go only with decimal; blanks may lead but
    // not trail.
    const ReadCase cases[] = {
        {"0", 0},
        {"12", 12},
        {" 12", 12},
        {"   007", 7},
        {"+7", 7},
        {"-3", -3},
        {"300", 300},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"0XfF", 255},
        {" $10", 16},
        {"$0000000FF", 255},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"$7FFFFFFF", kMax},
        {"$80000000", kMin},
        {"$FFFFFFFF", -1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"-$1", std::nullopt},
        {"+$1", std::nullopt},
        {"-0x1", std::nullopt},
        {"12a", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5", std::nullopt},
        {"$G", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\xef\xbc\x91\xef\xbc\x92", std::nullopt},  // full-width "12"
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        // Cases are written in UTF-8, hence fromUtf8 before the call.
        EXPECT_EQ(ReadSpinNumber(QString::fromUtf8(c.text)), c.number);
    }
}

TEST(SpinEdit, StartsAtZeroWithRange0To255)
{
    TSpinEdit spin;
    EXPECT_EQ(spin.text(), "0");
    EXPECT_EQ(spin.Value(), 0);
    EXPECT_EQ(spin.MinValue(), 0);
    EXPECT_EQ(spin.MaxValue(), 255);
}

TEST(SpinEdit, ValueReadsTheTextWithoutClampingAndNonNumbersAsZero)
{
    // "300" reads as 300 above the default maximum of 255, while text that fails to read, overflow
    // included, reads as 0; reading never rewrites the text.
    const std::pair<const char*, int> cases[] = {
        {"300", 300}, {"-5", -5}, {"$FF", 255}, {"$FFFFFFFF", -1}, {"abc", 0}, {"", 0}, {"2147483648", 0},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        ProbeSpin spin;
        spin.PutText(text);
        EXPECT_EQ(spin.Value(), value);
        EXPECT_EQ(spin.text(), text);
    }
}

TEST(SpinEdit, SetValueShowsTheValueClamped)
{
    struct Case {
        int maxValue;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {255, 17, "17"},  {255, 255, "255"}, {255, 256, "255"},
        {255, -5, "0"},   {255, std::numeric_limits<int>::min(), "0"},
        {100, 300, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " up to " << c.maxValue);
        TSpinEdit spin;
        spin.SetMaxValue(c.maxValue);
        spin.SetValue(c.value);
        EXPECT_EQ(spin.text(), c.shown);
    }
}

TEST(SpinEdit, LeavingClampsANumberAndKeepsAnyOtherText)
{
    QWidget window;
    auto* spin = new ProbeSpin;
    auto* other = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(spin);
    layout->addWidget(other);
    // The window is shown and active because a hidden widget gets no focus-out, and leaving the
    // field is what triggers the rewrite.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Readable numbers in range stay as typed, so " 7" and "$FF" are not normalized. Out-of-range
    // numbers become the clamped decimal: "$1FF" is 511 and becomes 255, "$FFFFFFFF" is -1 and
    // becomes 0. Unreadable text, such as "12 " or an overflow, is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"300", "255"},
        {"-5", "0"},
        {"$1FF", "255"},
        {"$FFFFFFFF", "0"},
        {"-2147483648", "0"},
        {"abc", "abc"},
        {"2147483648", "2147483648"},
        {"12 ", "12 "},
        {"", ""},
        {"42", "42"},
        {" 7", " 7"},
        {"$FF", "$FF"},
    };
    for (const auto& [typed, left] : cases) {
        SCOPED_TRACE(typed);
        spin->setFocus();
        ASSERT_TRUE(spin->hasFocus());
        spin->PutText(typed);

        other->setFocus();

        ASSERT_FALSE(spin->hasFocus());
        EXPECT_EQ(spin->text(), left);
    }
}

// A screen reader hears the number the editor shows, as the window reads
// it, and what it sets is shown.
TEST(SpinEdit, ScreenReaderReadsAndSetsTheValueShown)
{
    ProbeSpin spin;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&spin);
    ASSERT_NE(accessible, nullptr);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 255);

    // The accessible value is Value(), so "300" is reported unclamped and "abc" as 0.
    const std::pair<const char*, int> shown[] = {{"255", 255}, {"$10", 16}, {"300", 300}, {"abc", 0}, {"7", 7}};
    for (const auto& [text, read] : shown) {
        SCOPED_TRACE(text);
        spin.PutText(text);
        EXPECT_EQ(value->currentValue().toInt(), read);
    }

    // Setting goes through SetValue's clamping: 300 shows as 255, -3 as 0, and the double 17.0 is
    // taken as 17.
    const std::pair<QVariant, const char*> set[] = {{42, "42"}, {300, "255"}, {-3, "0"}, {17.0, "17"}};
    for (const auto& [number, text] : set) {
        SCOPED_TRACE(text);
        value->setCurrentValue(number);
        EXPECT_EQ(spin.text().toStdString(), text);
        EXPECT_EQ(spin.Value(), QString(text).toInt());
        EXPECT_EQ(value->currentValue().toInt(), spin.Value());
    }
}

TEST(SpinEdit, TypingTakesOnlyDigitsSignsAndTheDecimalSeparator)
{
    // The separator comes from the system locale, so the case that types it holds in any locale.
    const QString decimalPoint = QLocale::system().decimalPoint();
    const std::pair<QString, QString> cases[] = {
        {"12", "12"},
        {"7a+-b9", "7+-9"},
        {"x$FF", ""},
        {"one two!", ""},
        {"1" + decimalPoint + "5", "1" + decimalPoint + "5"},
        {"\xc3\xa4" "3", "3"},  // "ä"
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed.toStdString());
        ProbeSpin spin;
        spin.PutText("");
        Type(spin, typed);
        EXPECT_EQ(spin.text(), shown);
    }
}

TEST(SpinEdit, ControlKeysPassButEnterIsRefused)
{
    ProbeSpin spin;
    QSignalSpy finished(&spin, &QAbstractSpinBox::editingFinished);
    spin.PutText("123");

    QTest::keyClick(&spin, Qt::Key_Backspace);
    EXPECT_EQ(spin.text(), "12");
    QTest::keyClick(&spin, Qt::Key_Home);
    QTest::keyClick(&spin, Qt::Key_Delete);
    EXPECT_EQ(spin.text(), "2");
    // Return and Enter are swallowed: the text stays the same and editingFinished is never
    // emitted.
    QTest::keyClick(&spin, Qt::Key_Return);
    QTest::keyClick(&spin, Qt::Key_Enter);
    EXPECT_EQ(spin.text(), "2");
    EXPECT_EQ(finished.count(), 0);

    // Ctrl+A selects all, so typing "5" replaces the text; one Ctrl+Z then brings back the
    // previous "2".
    QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&spin, "5");
    EXPECT_EQ(spin.text(), "5");
    QTest::keyClick(&spin, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(spin.text(), "2");
}

TEST(SpinEdit, PasteIsTakenUnfiltered)
{
    const std::pair<const char*, int> cases[] = {{"$FF", 255}, {"abc", 0}, {"300", 300}};
    for (const auto& [pasted, value] : cases) {
        SCOPED_TRACE(pasted);
        ProbeSpin spin;
        spin.PutText("");
        QApplication::clipboard()->setText(pasted);

        QTest::keyClick(&spin, Qt::Key_V, Qt::ControlModifier);

        // The pasted text stays exactly as it was, and Value() then reads it as a number, or as 0
        // when it cannot.
        EXPECT_EQ(spin.text(), pasted);
        EXPECT_EQ(spin.Value(), value);
    }
}

struct StepCase {
    const char* text;
    Qt::Key key;
    const char* shown;
};

TEST(SpinEdit, ArrowKeysStepFromTheValueAsReadAndClamp)
{
    // The step starts from Value() and clamps afterwards: "abc" reads 0, so Up gives 1 and Down
    // stays 0; "300" gives 255 either way; the extreme ints step without overflowing.
    const StepCase cases[] = {
        {"7", Qt::Key_Up, "8"},          {"7", Qt::Key_Down, "6"},
        {"abc", Qt::Key_Up, "1"},        {"abc", Qt::Key_Down, "0"},
        {"", Qt::Key_Up, "1"},           {"$10", Qt::Key_Up, "17"},
        {"255", Qt::Key_Up, "255"},      {"0", Qt::Key_Down, "0"},
        {"300", Qt::Key_Up, "255"},      {"300", Qt::Key_Down, "255"},
        {"-5", Qt::Key_Up, "0"},         {"-5", Qt::Key_Down, "0"},
        {"2147483647", Qt::Key_Up, "255"}, {"-2147483648", Qt::Key_Down, "0"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << ' ' << QKeySequence(c.key).toString().toStdString());
        ProbeSpin spin;
        spin.PutText(c.text);
        QTest::keyClick(&spin, c.key);
        EXPECT_EQ(spin.text(), c.shown);
    }
}

TEST(SpinEdit, ButtonsStepFromTheValueAsReadAndClamp)
{
    const std::tuple<const char*, QStyle::SubControl, const char*> cases[] = {
        {"7", QStyle::SC_SpinBoxUp, "8"},     {"7", QStyle::SC_SpinBoxDown, "6"},
        {"abc", QStyle::SC_SpinBoxUp, "1"},   {"300", QStyle::SC_SpinBoxDown, "255"},
        {"255", QStyle::SC_SpinBoxUp, "255"}, {"-5", QStyle::SC_SpinBoxDown, "0"},
    };
    for (const auto& [text, button, shown] : cases) {
        SCOPED_TRACE(testing::Message() << text << (button == QStyle::SC_SpinBoxUp ? " up" : " down"));
        ProbeSpin spin;
        // A fixed size gives the up and down buttons real rectangles to click.
        spin.resize(41, 21);
        spin.PutText(text);
        QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier, spin.ButtonCenter(button));
        EXPECT_EQ(spin.text(), shown);
    }
}

TEST(SpinEdit, HeldButtonRepeatsAfter400ThenEvery100Milliseconds)
{
    ProbeSpin spin;
    EXPECT_EQ(spin.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, &spin), 400);
    EXPECT_EQ(spin.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, &spin), 100);

    spin.resize(41, 21);
    const QPoint up = spin.ButtonCenter(QStyle::SC_SpinBoxUp);
    QTest::mousePress(&spin, Qt::LeftButton, Qt::NoModifier, up);
    // Pressing steps once at once, from 0 to 1, before any repeat starts.
    EXPECT_EQ(spin.Value(), 1);
    // Reaching 3 shows that the auto-repeat fired at least twice while the button was held; the
    // 10-second limit only bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spin.Value() >= 3; }, 10000));
    QTest::mouseRelease(&spin, Qt::LeftButton, Qt::NoModifier, up);
}

TEST(SpinEdit, PageKeysDoNothingAndTheWheelStepsByOne)
{
    ProbeSpin spin;
    spin.PutText("5");
    QTest::keyClick(&spin, Qt::Key_PageUp);
    QTest::keyClick(&spin, Qt::Key_PageDown);
    EXPECT_EQ(spin.text(), "5");

    // 120 is one wheel notch; Ctrl, whether scrolling up or down, still steps by exactly one.
    const std::pair<int, Qt::KeyboardModifiers> turns[] = {
        {120, Qt::NoModifier}, {120, Qt::ControlModifier}, {-120, Qt::ControlModifier}};
    int expected = 5;
    for (const auto& [angle, modifiers] : turns) {
        SCOPED_TRACE(testing::Message() << angle << " with modifiers " << modifiers.toInt());
        const QPointF at(spin.rect().center());
        QWheelEvent event(at, spin.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&spin, &event);
        expected += angle > 0 ? 1 : -1;
        EXPECT_EQ(spin.Value(), expected);
    }
}

}  // namespace
