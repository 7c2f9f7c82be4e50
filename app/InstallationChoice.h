// Which Windows installation "Restore Files" works on, chosen when it is
// pressed: WINEPREFIX when set; otherwise the one installation found with a
// repair copy, or the one the user picks among several.
#pragma once

#include <optional>
#include <string>

class QWidget;

// Chooses the installation and gives it to the Windows-file layer. Returns
// its folder, or std::nullopt when there is none to work on: the user has
// then been told why (a failure dialog) or has cancelled the choice, and
// nothing was changed. Dialogs are parented to `form`.
std::optional<std::string> ChooseInstallation(QWidget* form);
