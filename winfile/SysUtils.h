// The class library's file routines and the helpers the program needs to
// explain a failure, over the Windows file API.
#pragma once

#include "WinApi.h"

#include <optional>
#include <string>

// True only when path names an existing entry that is not a directory.
bool FileExists(const std::string& path);

// The text of a last-error code, e.g. "The system cannot find the file
// specified.".
std::string SysErrorMessage(DWORD errorCode);

// The host (Linux) path that a Windows path maps to, with the spelling of the
// existing components found on disk; std::nullopt when the path cannot be
// mapped (relative, UNC, unknown drive, no Windows installation).
std::optional<std::string> HostPathOf(const std::string& windowsPath);
