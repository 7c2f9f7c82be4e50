// --restore: the installation WINEPREFIX names, restored with no window and
// no display, by the same restore helper and transaction as the window's
// "Restore Files", for a person on SSH, a script or a fleet of desktops.
// Asking again is harmless: a start-up file already restored is left as it is.
#pragma once

#include "app/installations/Listing.h"
#include "winfile/ReplaceFile.h"

#include <optional>
#include <string>
#include <string_view>

// What became of a restore asked for on the command line.
enum class RestoreOutcome {
    Restored,  // the start-up file is the repair copy's, read-only (exit status 0)
    Unchanged, // it was so already: nothing was done (0)
    Undone,    // --undo: the file the last restore replaced is back, or the one it made gone (0)
    Refused,   // the installation is not one to change (another user's, a read-only file) (1)
    Failed,    // it could not be done, or was stopped (1)
};

// From the one report of the restore: Unchanged for a read-only start-up file
// that already holds the repair copy's bytes.
RestoreOutcome OutcomeOf(const REPLACE_REPORT& report);
// Of an undo: Undone, Refused (nothing kept, or the start-up file changed since), Failed.
RestoreOutcome UndoOutcomeOf(const REPLACE_REPORT& report);
// As JSON gives it: "restored", "unchanged", "undone", "refused", "failed".
std::string_view OutcomeValue(RestoreOutcome outcome);

// What the command line tells of one restore: the installation, the report of
// the restore (std::nullopt when it could not begin: failureBefore says why).
struct CommandLineAccount {
    bool undo = false;
    std::string installation;
    std::optional<REPLACE_REPORT> report;
    std::string failureBefore;
};

// The outcome's line: the record line's words.
std::string AccountLine(const CommandLineAccount& account);
// One JSON object, without its line end, with the keys installation,
// startupFile (the host path; null when not known), before (the state the
// start-up file was in, as --list --json names states), outcome, reason
// (why, in the words of the window's dialog; empty for restored and
// unchanged unless there is a warning, or the file replaced could not be
// kept) and keptForUndo (the kept file put in place of the start-up file's
// old bytes, or put back by an undo; null: none).
std::string AccountJson(const CommandLineAccount& account);

// Restores the installation WINEPREFIX names, under a QCoreApplication.
// Without WINEPREFIX: one line saying to set it, exit status 2. Otherwise
// writes the outcome (plain: the line, on standard output when restored or
// unchanged, on standard error when not; JSON: the object on standard output,
// and the line on standard error) and returns the exit status. A termination
// signal stops it as the window's Cancel does: the outcome is written, then
// the program ends by that signal.
// With undo (--undo), the same for an undo of the last restore.
int RestoreFromCommandLine(ListingFormat format, bool outputClosed, bool undo = false);
