// One line on standard error for each restore and each failure: the
// installation, the host path changed or refused, and the outcome. A desktop
// session keeps standard error in its journal, so what the tool did, and to
// which installation, can be read there afterwards.
#pragma once

#include "winfile/ReplaceFile.h"

#include <QString>

#include <string>

// "installation <folder>: <outcome> <path>: <detail>" for a restore, from its
// report: the outcome is "restored", "restored, not confirmed on disk", "not
// known yet" or "not restored"; the path is the host path written; the
// detail says where from, or the words of the dialog.
// `installation` is the folder the restore worked on.
QString RestoreLine(const REPLACE_REPORT& report, const std::string& installation);

// Writes RestoreLine(report, installation). Safe in the child that did the
// copy: it writes with one write(2) and takes no lock.
void RecordRestore(const REPLACE_REPORT& report, const std::string& installation);

// A failure before any restore began (text: the dialog's words).
void RecordFailureBeforeRestore(const QString& text);

// For what happened to the choice of installation (folder may be empty).
void LogInstallation(const std::string& folder, const QString& what);

// Writes "quorvale-dos-repair: <text>" as one line.
void WriteRecordLine(const QString& text);
