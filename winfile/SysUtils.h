// The class library's file routines and the helpers the program needs to
// explain a failure, over the Windows file API.
#pragma once

#include "winfile/WinApi.h"

#include <optional>
#include <string>

// True only when path names an existing entry that is not a directory (a
// symlink to a file counts; a dangling symlink does not exist). When false,
// the last error says why (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...).
bool FileExists(const std::string& path);

// The Windows text of a last-error code, e.g. "The system cannot find the
// file specified."; "Error N." for a code it does not know.
std::string SysErrorMessage(DWORD errorCode);

// Layer extension: the Windows installation (a Wine-style prefix folder) that
// every call works on from now on. Until one is given there is none: the
// calls then fail as for a missing drive C: (ERROR_PATH_NOT_FOUND). The
// program chooses the installation itself (app/installations); the layer
// never looks at the environment. An empty folder unsets it.
void UseWindowsInstallation(const std::string& folder);

// The folder last given to UseWindowsInstallation, for messages that must say
// where the layer looked; empty when there is none.
std::string WindowsInstallationFolder();

// The host (Linux) path that a Windows path maps to, with the spelling of the
// existing components found on disk and the rest as given (nothing need
// exist past the drive); std::nullopt when the path cannot be mapped
// (relative, UNC, unknown drive, no Windows installation). A drive given by
// <prefix>/dosdevices/x: is shown through that entry, not its link target.
// In a 64-bit installation it is the path the 32-bit view really uses
// (C:\windows\system32\x -> .../windows/syswow64/x).
std::optional<std::string> HostPathOf(const std::string& windowsPath);
