// TSpinEdit: the editor of one line number.  Unlike QSpinBox it may hold any
// text, also one that is not a number (a paste is taken as it is); Value()
// reads whatever stands there.
#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <optional>

// Reads a whole number the way the line editors do: leading blanks, then an
// optional "+" or "-" and decimal digits, or a hexadecimal 32-bit pattern
// after "$", "x", "X", "0x" or "0X" (no sign).  Nothing may follow.  No value
// for any other text or a number beyond 32 bits.
std::optional<qint32> ReadSpinNumber(const QString& text);

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The text read as a number, not clamped; the minimum for a non-number.
    int Value() const;
    // Shows the value brought into MinValue() .. MaxValue().
    void SetValue(int value);

    int MinValue() const;
    int MaxValue() const;
    void SetMaxValue(int value);

    // What leaving the editor does: a number out of range becomes the
    // nearer bound; any other text stays as typed for the user to mend.
    void ClampNumber();

    // Steps from the value as read, so also from a non-number or a number
    // out of range, and clamps.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int maxValue_ = 255;
};
