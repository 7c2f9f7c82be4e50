// Which Windows installation "Restore Files" works on, chosen when it is
// pressed: WINEPREFIX when set; otherwise the one installation found with a
// repair copy, or the one the user picks among several. Every look at the
// user's folders runs in a child process (SearchTask.h): the window answers
// throughout. Whose installation it is, the restore itself checks, on what it
// opens.
#pragma once

#include <optional>
#include <string>

class QWidget;

// Chooses the installation and gives it to the Windows-file layer. Returns
// its folder, or std::nullopt when there is none to work on: the user has
// then been told why (a failure dialog), has cancelled the choice (the
// chooser's Cancel, or Esc during the search), or has closed the window (the
// program is ending); nothing was changed. Returns only once the choice is
// made, the window answering meanwhile. Dialogs are parented to form.
std::optional<std::string> ChooseInstallation(QWidget* form);
