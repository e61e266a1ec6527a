#include "spinedit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <algorithm>

#include "lineedittext.h"

namespace {

// A held button repeats after 400 ms, then every 100 ms, and every step is
// one, whatever modifier is held.
class SpinEditStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        switch (hint) {
        case SH_SpinBox_ClickAutoRepeatThreshold:
            return 400;
        case SH_SpinBox_ClickAutoRepeatRate:
            return 100;
        case SH_SpinBox_StepModifier:
            return Qt::NoModifier;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// At least one digit and nothing else; no value above limit.
std::optional<quint64> ReadDigits(QStringView digits, int base, quint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 number = 0;
    for (const QChar c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        number = number * base + digit;
        if (number > limit)
            return std::nullopt;
    }
    return number;
}

// Digits, signs and the decimal separator of the user's locale may be typed
// (the system's: the program's own locale is German whatever the system's
// language); so may control keys: those without text (cursor movement),
// control characters (Backspace, Delete) and Ctrl combinations (clipboard,
// undo).
bool MayType(const QKeyEvent* event)
{
    const QString text = event->text();
    if (event->modifiers().testFlag(Qt::ControlModifier) || text == QLocale::system().decimalPoint())
        return true;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'
            || c.category() == QChar::Other_Control;
    });
}

// What a screen reader sees of the editor: its text, read and edited as a
// text field's, and its number, read as the window reads it and set as
// SetValue sets it.
class SpinEditAccessible : public QAccessibleWidget, public LineEditText, public QAccessibleValueInterface {
public:
    explicit SpinEditAccessible(TSpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (void* text = TextInterfaceCast(type))
            return text;
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        AddEditState(state);
        return state;
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return Spin()->text();
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return Spin()->Value(); }
    void setCurrentValue(const QVariant& value) override { Spin()->SetValue(value.toInt()); }
    QVariant maximumValue() const override { return Spin()->MaxValue(); }
    QVariant minimumValue() const override { return Spin()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }

protected:
    QLineEdit* Edit() const override { return Spin()->findChild<QLineEdit*>(); }

private:
    TSpinEdit* Spin() const { return static_cast<TSpinEdit*>(widget()); }
};

QAccessibleInterface* MakeSpinEditAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TSpinEdit::staticMetaObject.className()))
        return new SpinEditAccessible(static_cast<TSpinEdit*>(object));
    return nullptr;
}

}  // namespace

std::optional<qint32> ReadSpinNumber(const QString& text)
{
    QStringView rest(text);
    while (rest.startsWith(u' '))
        rest = rest.sliced(1);

    qsizetype hexPrefix = 0;
    if (rest.startsWith(u"0x", Qt::CaseInsensitive))
        hexPrefix = 2;
    else if (rest.startsWith(u'$') || rest.startsWith(u'x', Qt::CaseInsensitive))
        hexPrefix = 1;
    if (hexPrefix > 0) {
        const auto pattern = ReadDigits(rest.sliced(hexPrefix), 16, 0xFFFFFFFFu);
        if (!pattern)
            return std::nullopt;
        return static_cast<qint32>(static_cast<quint32>(*pattern));
    }

    const bool negative = rest.startsWith(u'-');
    if (negative || rest.startsWith(u'+'))
        rest = rest.sliced(1);
    const quint64 largest = negative ? 2147483648u : 2147483647u;
    const auto magnitude = ReadDigits(rest, 10, largest);
    if (!magnitude)
        return std::nullopt;
    const qint64 number = static_cast<qint64>(*magnitude);
    return static_cast<qint32>(negative ? -number : number);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(MakeSpinEditAccessible);
        return true;
    }();
    (void)accessible;

    auto* style = new SpinEditStyle;
    style->setParent(this);
    setStyle(style);
    // Everything typed must come as key presses, where it is filtered.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    SetValue(0);
}

int TSpinEdit::Value() const
{
    return ReadSpinNumber(text()).value_or(MinValue());
}

void TSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(qBound(MinValue(), value, MaxValue())));
}

int TSpinEdit::MinValue() const { return 0; }

int TSpinEdit::MaxValue() const { return maxValue_; }

void TSpinEdit::SetMaxValue(int value) { maxValue_ = value; }

void TSpinEdit::stepBy(int steps)
{
    const qint64 stepped = qint64{Value()} + steps;
    SetValue(static_cast<int>(qBound(qint64{MinValue()}, stepped, qint64{MaxValue()})));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // The text may lie outside the range or be no number at all, so a step
    // either way can always mend it.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrow keys step.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        if (MayType(event)) {
            QAbstractSpinBox::keyPressEvent(event);
            return;
        }
    }
    QApplication::beep();
}

void TSpinEdit::ClampNumber()
{
    const auto number = ReadSpinNumber(text());
    if (number && (*number < MinValue() || *number > MaxValue()))
        SetValue(*number);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    ClampNumber();
    QAbstractSpinBox::focusOutEvent(event);
}
