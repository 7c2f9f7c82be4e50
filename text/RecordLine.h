// The program's lines on standard error, which a desktop session keeps in its
// journal: one line for each thing done or refused.
#pragma once

#include <string>
#include <string_view>

// Writes "quorvale-dos-repair: <text>" (UTF-8) as one line: every run of
// white space that holds a line break becomes one space. One write(2), so
// that lines of two processes never interleave; no lock and no Qt, so that a
// helper process writes it as the window does.
void WriteRecordLine(std::string_view text);

// "installation <folder>", the folder shown visibly; "no installation" when
// the folder is empty.
std::string InstallationPart(std::string_view folder);
