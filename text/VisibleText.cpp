#include "text/VisibleText.h"

#include "text/Characters.h"
#include "text/Concat.h"

#include <charconv>
#include <cstdint>

namespace
{

// value in lower-case hex, at least `digits` digits.
std::string Hex(char32_t value, std::size_t digits)
{
    char buffer[8];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, std::uint32_t(value), 16).ptr;
    const std::string_view hex(buffer, static_cast<std::size_t>(end - buffer));
    std::string text(hex.size() < digits ? digits - hex.size() : 0, '0');
    text += hex;
    return text;
}

std::string VisibleCharacter(char32_t codePoint, std::string_view bytes)
{
    switch (codePoint) {
    case U'\n':
        return "\\n";
    case U'\t':
        return "\\t";
    case U'\r':
        return "\\r";
    default:
        break;
    }
    if (IsPrintable(codePoint))
        return std::string(bytes);
    // Beyond U+FFFF eight digits, as C and Python write it: "\\ue0001" would read as U+E000, "1".
    return codePoint > 0xFFFF ? Concat("\\U", Hex(codePoint, 8)) : Concat("\\u", Hex(codePoint, 4));
}

// Appends the visible form of the unit (a character, or one byte that is not
// UTF-8) at the start of bytes and returns the number of bytes it took.
std::size_t AppendVisibleUnit(std::string& text, std::string_view bytes)
{
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(bytes, codePoint);
    if (length == 0) {
        text += Concat("\\x", Hex(static_cast<unsigned char>(bytes[0]), 2));
        return 1;
    }
    text += VisibleCharacter(codePoint, bytes.substr(0, length));
    return length;
}

// The length of well-formed UTF-8 in UTF-16 units: one for each character,
// two for one beyond U+FFFF.
std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t length = 0;
    for (const char byte : utf8) {
        const auto unit = static_cast<unsigned char>(byte);
        length += (unit & 0xC0) == 0x80 ? 0 : unit >= 0xF0 ? 2 : 1;
    }
    return length;
}

} // namespace

std::string VisiblePath(std::string_view bytes)
{
    std::string text;
    while (!bytes.empty())
        bytes.remove_prefix(AppendVisibleUnit(text, bytes));
    return text;
}

std::string VisibleName(std::string_view bytes, std::size_t maxLength)
{
    std::string text;
    std::size_t length = 0;
    while (!bytes.empty()) {
        std::string unit;
        const std::size_t taken = AppendVisibleUnit(unit, bytes);
        length += Utf16Length(unit);
        if (length > maxLength) {
            text += "\u2026"; // HORIZONTAL ELLIPSIS
            break;
        }
        text += unit;
        bytes.remove_prefix(taken);
    }
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE: the name keeps its own
    // direction and cannot reorder the text around it.
    return Concat("\u2068", text, "\u2069");
}
