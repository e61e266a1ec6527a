// The window's texts and the records' Windows-1252 bytes.
#pragma once

#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

QString FromRecordText(std::string_view bytes);

// The record bytes of a text the text fields accepted (they hold only
// characters the record file can hold).
std::string ToRecordText(const QString& text);

// Lets a text field hold only characters that the record file can hold.
// Decomposed letters are composed first, so a pasted "a" and combining
// diaeresis becomes the storable "ä".  A text with any other character is
// refused whole: the field keeps what it had.
class RecordTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
