// The listing of --list: every Windows installation the search sees, with
// the state of its start-up file, for a person at a terminal, a script or
// support. The same search as "Restore Files" (in the search helper, with
// the same table of places), read-only, with no window: it runs under a
// QCoreApplication and needs no display.
#pragma once

#include "app/installations/SearchTask.h"

#include <string>
#include <string_view>
#include <vector>

enum class ListingFormat {
    Plain, // launcher, name, folder, state: tab-separated, shown by the one visible-text rule
    Json,  // one JSON object a line (JSON lines)
};

// The launcher of an installation whose place names none (~/.wine), in both
// forms, so that a script tests for one value.
inline constexpr std::string_view kNoLauncher = "-";

// The state as the JSON listing gives it: StartupFileWord with a hyphen for
// each space ("no-repair-copy"), a value a script can match as one word.
std::string StartupFileValue(StartupFile state);

// The JSON of the listing, for other output of the command line that a script reads the same
// way: a string value (see ListingLine's Json), and "key":value for bytes from outside, with
// keyBase64 beside it when they are not UTF-8.
void PutJsonString(std::string& json, std::string_view text);
void PutJsonText(std::string& json, std::string_view key, std::string_view bytes);

// One installation as a line of the listing, without its line end.
//
// Plain: the launcher (kNoLauncher when none), the name, the folder and
// StartupFileWord, separated by tabs; name and folder by VisiblePath, with a
// backslash escaped too (\\), so that no byte from outside reaches the
// terminal as anything but text, a tab or newline in them cannot split the
// line, and every line reads back to the exact bytes.
//
// Json: an object with the keys folder, launcher (kNoLauncher when none), name,
// names (every name, AllNames, of which name is the one line), startupFile
// (StartupFileValue) and startupFilePath (where a 32-bit program finds the
// start-up file: system32, or syswow64 in a 64-bit installation; empty when
// the folders on the way are not there). Strings hold the exact text, with
// every character that does not print written as a \u escape, so that the
// line is safe on a terminal too. A name or folder that is not UTF-8 cannot
// be a JSON string: it is given in its visible form (bytes that are not UTF-8
// as \xNN, as the plain listing shows it) and, beside it, its exact bytes in
// base64 under nameBase64, folderBase64 or startupFilePathBase64; names that
// are not all UTF-8, the exact bytes of each under namesBase64.
std::string ListingLine(const WindowsInstallation& installation, ListingFormat format);

// The line on standard error for an installation whose start-up file or
// repair copy cannot be read: the folder, what could not be read, and why.
std::string CannotBeReadLine(const WindowsInstallation& installation);

// What the listing and the chooser say on standard error of what the search
// passed over, one line each: places that did not answer, then launchers'
// files passed over, each with why (UnreadFileReason).
std::vector<std::string> PassedOverLines(const LookResult& look);

// Searches below roots for every installation, with a repair copy or not,
// and appends one line for each to listing, in the table's order; what could
// not be read (CannotBeReadLine), what was passed over or went wrong goes to
// standard error, as does a listing with none at all ("No Windows
// installations found") and, first, the installation WINEPREFIX names, which
// the window would change whatever the search finds. Needs a QCoreApplication. Returns the exit
// status: 0 when an installation that can be restored was found, 1 when none with a repair copy
// was, 2 when the search could not be made, 3 when none could be restored and some could not be
// read.
int ListInstallations(const SearchRoots& roots, ListingFormat format, std::string& listing);
