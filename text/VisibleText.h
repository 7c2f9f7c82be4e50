// Text from outside the program (paths, names read from files) as the user
// can read it safely, whatever bytes it holds. Text in and out is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of a path as the user can read them: UTF-8 as it is; every other byte
// as \xNN; newline, tab and carriage return as \n, \t, \r; other characters
// that do not print (controls, direction marks) as \u followed by four hex
// digits (\U and eight beyond U+FFFF). Backslashes stay as they are, being
// the Windows separator.
std::string VisiblePath(std::string_view bytes);

// A name from outside the program (a folder's, a game's) as one piece of a
// line: the rule of VisiblePath, cut to maxLength characters with an ellipsis
// when longer, and isolated (U+2068 ... U+2069) so that whatever direction its
// letters take, no text around it is reordered. Characters are counted as
// the window counts them: in UTF-16 units.
std::string VisibleName(std::string_view bytes, std::size_t maxLength = 60);
