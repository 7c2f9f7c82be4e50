/*
 * Turns UTF-8 bytes into code points and classes those without Qt. DecodeUtf8 takes one sequence
 * at a time; the class tests then search sorted range tables fixed at build time. No state is kept
 * between calls.
 */
#include "text/Characters.h"

#include <algorithm>
#include <iterator>

namespace
{

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// kNotPrintable and kSpaces, made at build time from Qt's own tables.
#include "CharacterTable.inc"

template <std::size_t N> bool InRanges(const CodePointRange (&ranges)[N], char32_t codePoint)
{
    // The first range that ends at or after the code point.
    const CodePointRange* range =
        std::lower_bound(std::begin(ranges), std::end(ranges), codePoint,
                         [](const CodePointRange& r, char32_t c) { return r.last < c; });
    // The search compares last alone, so a code point in the gap before the range found still has
    // to be ruled out by its first.
    return range != std::end(ranges) && range->first <= codePoint;
}

} // namespace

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
    // The bytes C0 80 decode to 0, below the 0x80 that two bytes must reach, so this overlong form
    // is refused.
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

bool IsPrintable(char32_t codePoint)
{
    // The table ends at 0x10FFFF; without this bound a larger value would be in no range and count
    // as printable.
    return codePoint <= 0x10FFFF && !InRanges(kNotPrintable, codePoint);
}

bool IsSpace(char32_t codePoint)
{
    return InRanges(kSpaces, codePoint);
}
