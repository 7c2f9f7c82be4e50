// The characters of text kept as UTF-8, classed as the window's Qt classes
// them, so that the window and a helper without Qt show the same text alike.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at the start of bytes (not
// empty), and its code point; 0 when the first byte does not start one (a
// stray byte, an overlong form, a surrogate, a sequence cut short).
std::size_t DecodeUtf8(std::string_view bytes, char32_t& codePoint);

// Whether the character prints: it is of no category Other (a control, a
// format character such as a direction mark, a surrogate, private use,
// unassigned), as QChar::isPrint says.
bool IsPrintable(char32_t codePoint);

// Whether the character is white space, as QChar::isSpace says.
bool IsSpace(char32_t codePoint);
