// What the program needs of the layer besides the Windows calls: the
// installation the calls work on, and the words for a last error.
#pragma once

#include "winfile/WinApi.h"

#include <optional>
#include <string>
#include <sys/stat.h>

// The Windows text of a last-error code, e.g. "The system cannot find the
// file specified."; "Error N." for a code it does not know.
std::string SysErrorMessage(DWORD errorCode);

// Layer extension: the Windows installation (a Wine-style prefix folder) that
// every call works on from now on. Until one is given there is none: the
// calls then fail with ERROR_PATH_NOT_FOUND. The program chooses the
// installation itself; the layer never looks at the environment. An empty
// folder unsets it.
void UseWindowsInstallation(const std::string& folder);

// The folder last given to UseWindowsInstallation, for messages that must say
// where the layer looked; empty when there is none.
std::string WindowsInstallationFolder();

// Layer extension, for looking for installations: what the Windows path
// names in the installation `folder` (names matched as every call matches
// them), looked at through symlinks; std::nullopt when nothing is there or it
// cannot be looked at. Changes nothing, the layer's installation included.
std::optional<struct ::stat> StatInInstallation(const std::string& folder,
                                                const std::string& windowsPath);
