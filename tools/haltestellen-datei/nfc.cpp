#include "nfc.h"

#include <QString>

namespace {

// Whether utf8 is valid UTF-8 of characters below U+0300 alone, which no
// composition changes: ASCII, and a lead byte C2 to CB with one byte after
// it.  Most names of a feed are such, and need no trip through QString.
bool BelowCombiningMarks(std::string_view utf8)
{
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto byte = static_cast<unsigned char>(utf8[k]);
        if (byte < 0x80)
            continue;
        if (byte < 0xC2 || byte > 0xCB || k + 1 == utf8.size() ||
            (static_cast<unsigned char>(utf8[k + 1]) & 0xC0) != 0x80)
            return false;
        ++k;
    }
    return true;
}

}  // namespace

std::string ComposeNfc(std::string_view utf8)
{
    if (BelowCombiningMarks(utf8))
        return std::string(utf8);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}
