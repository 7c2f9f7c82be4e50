// The program's lines on standard error, which a desktop session keeps in its
// journal: one line for each thing done or refused.
#pragma once

#include <QString>

#include <string>

// Writes "quorvale-dos-repair: <text>" as one line: every run of white space
// that holds a line break becomes one space. One write(2) and no lock, so
// that lines of two processes never interleave and a forked child may write.
void WriteRecordLine(const QString& text);

// "installation <folder>", the folder shown visibly; "no installation" when
// the folder is empty.
QString InstallationPart(const std::string& folder);
