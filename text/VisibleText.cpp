#include "text/VisibleText.h"

#include <QChar>

namespace
{

// Length of the well-formed UTF-8 sequence at the start of bytes and its
// code point; 0 when the first byte does not start one.
std::size_t DecodeUtf8(std::string_view bytes, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

void AppendVisible(QString& text, char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
        text += QStringLiteral("\\n");
        return;
    case U'\t':
        text += QStringLiteral("\\t");
        return;
    case U'\r':
        text += QStringLiteral("\\r");
        return;
    default:
        break;
    }
    if (QChar::isPrint(codePoint))
        text += QString::fromUcs4(&codePoint, 1);
    else
        text += QStringLiteral("\\u%1").arg(uint(codePoint), 4, 16, QLatin1Char('0'));
}

} // namespace

namespace
{

// Appends the visible form of the unit (a character, or one byte that is not
// UTF-8) at the start of bytes and returns the number of bytes it took.
std::size_t AppendVisibleUnit(QString& text, std::string_view bytes)
{
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(bytes, codePoint);
    if (length == 0) {
        text += QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(bytes[0])), 2, 16,
                                            QLatin1Char('0'));
        return 1;
    }
    AppendVisible(text, codePoint);
    return length;
}

} // namespace

QString VisiblePath(std::string_view bytes)
{
    QString text;
    while (!bytes.empty())
        bytes.remove_prefix(AppendVisibleUnit(text, bytes));
    return text;
}

QString VisibleName(std::string_view bytes, qsizetype maxLength)
{
    QString text;
    while (!bytes.empty()) {
        QString unit;
        const std::size_t taken = AppendVisibleUnit(unit, bytes);
        if (text.size() + unit.size() > maxLength) {
            text += QChar(0x2026); // HORIZONTAL ELLIPSIS
            break;
        }
        text += unit;
        bytes.remove_prefix(taken);
    }
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE: the name keeps its own
    // direction and cannot reorder the text around it.
    return QChar(0x2068) + text + QChar(0x2069);
}
