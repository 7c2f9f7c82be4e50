// Where a restore reads and writes, as the Windows installation chosen now
// names them: the window's "Restore Files" and --restore ask the same way.
#pragma once

#include "text/RestoreTexts.h"

#include <optional>
#include <string>

struct RestorePaths {
    std::string repairCopy;  // <Windows directory>\repair\autoexec.nt
    std::string startupFile; // <system directory>\autoexec.nt
};

// The two Windows paths, from GetSystemDirectoryA and GetWindowsDirectoryA;
// std::nullopt with failure filled in when a look-up fails.
std::optional<RestorePaths> LookUpRestorePaths(LookUpFailure& failure);

// The folder of the tool's own where the start-up files that restores of the
// installation replaced are kept for an undo: $XDG_STATE_HOME (when absolute,
// else ~/.local/state)/quorvale-dos-repair/, then the installation's folder
// name and a hash of its whole path, so that two installations of one name
// keep apart. Empty when there is no home folder to keep them in.
std::string UndoFolder(const std::string& installation);
