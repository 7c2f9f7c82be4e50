// One line on standard error for each restore and each failure: the
// installation, the host path changed or refused, and the outcome. A desktop
// session keeps standard error in its journal, so what the tool did, and to
// which installation, can be read there afterwards.
#pragma once

#include <QString>

#include <string>

enum class Outcome { Restored, NotRestored };

// For a restore of windowsPath (empty when the failure came before a path
// was known) in the layer's installation; detail is folded onto the line.
void LogOutcome(const std::string& windowsPath, Outcome outcome, const QString& detail = {});

// For what happened to the choice of installation (folder may be empty).
void LogInstallation(const std::string& folder, const QString& what);
