// The line on standard error for each restore and each failure: the
// installation, the host path changed or refused, and the outcome, so that
// what the tool did, and to which installation, can be read in the journal
// afterwards.
#pragma once

#include "winfile/ReplaceFile.h"

#include <string>
#include <string_view>

// "installation <folder>: <outcome> <path>: <detail>" for a restore, from its
// report: the outcome is "restored", "restored, not confirmed on disk", "not
// known yet" or "not restored"; the path is the host path written; the
// detail says where from, or the words of the dialog. `installation` is the
// folder the restore worked on.
std::string RestoreLine(const REPLACE_REPORT& report, std::string_view installation);

// Writes RestoreLine(report, installation) (see WriteRecordLine).
void RecordRestore(const REPLACE_REPORT& report, std::string_view installation);

// A failure before any restore began (text: the dialog's words).
void RecordFailureBeforeRestore(std::string_view text);

// "installation <folder>: unchanged <path>: it holds the repair copy's bytes already, and is
// read-only: nothing was done" for a restore asked of a start-up file that is already restored
// (report: stopped at a read-only target that holds the source's bytes).
std::string UnchangedLine(const REPLACE_REPORT& report, std::string_view installation);
