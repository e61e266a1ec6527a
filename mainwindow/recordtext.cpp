/*
 * Converts between the window's QStrings and the records' Windows-1252 bytes, and validates field
 * text by composing it to NFC and refusing any text Windows-1252 cannot hold.
 */
#include "recordtext.h"

#include <algorithm>

#include "codepage.h"

QString FromRecordText(std::string_view bytes)
{
    return QString::fromStdString(stopdata::Win1252ToUtf8(bytes));
}

std::string ToRecordText(const QString& text)
{
    return stopdata::Utf8ToWin1252(text.toStdString()).value_or(std::string());
}

QValidator::State RecordTextValidator::validate(QString& input, int& pos) const
{
    const QString composed = input.normalized(QString::NormalizationForm_C);
    if (!stopdata::Utf8ToWin1252(composed.toStdString()))
        return Invalid;
    if (composed != input) {
        // Composing shortens the text by each merged pair, so the cursor moves back that many: "a"
        // plus diaeresis at pos 2 becomes "ä" at pos 1.
        pos = std::clamp(pos - static_cast<int>(input.size() - composed.size()), 0,
                         static_cast<int>(composed.size()));
        input = composed;
    }
    return Acceptable;
}
