// Which Windows installation "Restore Files" works on, chosen when it is
// pressed: WINEPREFIX when set; otherwise the one the user picks among the
// installations found with a repair copy, even when there is only one, so
// that nothing is changed in an installation the user has not seen named.
// Every look at the user's folders runs in the search helper (SearchTask.h):
// the window answers throughout. Whose installation it is, the restore itself
// checks, on what it opens.
#pragma once

#include "search-protocol/WindowsInstallation.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

// Chooses the installation and gives it to the Windows-file layer. Returns
// its folder, or std::nullopt when there is none to work on: the user has
// then been told why (a failure dialog), has cancelled the choice (the
// chooser's Cancel, or Esc during the search), or has closed the window (the
// program is ending); nothing was changed. Returns only once the choice is
// made, the window answering meanwhile. Dialogs are parented to form.
std::optional<std::string> ChooseInstallation(QWidget* form);

// The folder WINEPREFIX names, which decides over any search; std::nullopt
// when it is not set or empty (then the user chooses).
std::optional<std::string> WinePrefixFolder();

// What the search passed over, for the chooser and the none-found message:
// the places that did not answer ("did not answer"), then the launchers'
// files that could not be read, each with why ("could not be read"), each
// part only when there are some, paths below home written with "~". Empty
// when nothing was passed over.
QString PassedOverNote(const std::vector<std::string>& silent,
                       const std::vector<UnreadFile>& notRead, const std::string& home);

// Why the search could not be made, from the errno of its start (0: its
// process ended without a word).
QString SearchFailureReason(int error);

// How a search that ended before it was done ended, from its helper's wait
// status: "the search ended unexpectedly: killed by signal 9 (Killed)", or
// "...: exit status N".
QString SearchEndedText(int waitStatus);
