// The program's lines on standard error, which a desktop session keeps in its
// journal: one line for each thing done or refused.
#pragma once

#include <string>
#include <string_view>

// Writes "quorvale-dos-repair: <text>" (UTF-8) as one line: every run of
// white space that holds a line break becomes one space. One write(2), so
// that lines of two processes never interleave; no Qt, so that a helper
// process writes it as the window does.
void WriteRecordLine(std::string_view text);

// Writes bytes on standard error as they are (a message of Qt's, say), in
// their turn among the record lines.
void WriteStandardError(std::string bytes);

// For the window's process, once descriptors 0-2 are sane: from now on the
// two calls above hand their bytes to a thread of their own, which writes
// them in the order given, so that a standard error nobody reads (a full
// pipe, a terminal stopped with Ctrl+S) holds up that thread alone, never
// the window's. The helpers, single-threaded, keep writing at once.
void WriteRecordLinesInBackground();

// Returns once every line handed over has been written, at the program's end,
// once the window is gone, so that no line is lost; or after 10 seconds, when
// standard error takes nothing (a pipe nobody reads), so that an ended program
// does not stay for good. Called at exit, too.
void FinishRecordLines();

// "installation <folder>", the folder shown visibly; "no installation" when
// the folder is empty.
std::string InstallationPart(std::string_view folder);
