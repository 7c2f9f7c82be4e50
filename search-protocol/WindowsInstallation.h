// What the search finds, as the program and the search helper both know it:
// an installation and the state of its start-up file.
#pragma once

#include <QtGlobal>

#include <array>
#include <string>
#include <string_view>
#include <system_error>

class QDataStream;

// The start-up file C:\windows\system32\autoexec.nt, where a 32-bit program
// finds it (syswow64 in a 64-bit installation), against the repair copy
// C:\windows\repair\autoexec.nt.
enum class StartupFile : quint8 {
    Missing,      // not there
    Differs,      // there, and not known to hold the repair copy's bytes
    Same,         // the repair copy's bytes
    NoRepairCopy, // the installation holds no repair copy to restore it from
    // The repair copy or the start-up file could not be looked at or read
    // (another user's, say): whether it could be restored is not known, so
    // it is not offered for a restore.
    CannotBeRead,
    // There and not replaceable: read-only (as a restore leaves it), or a
    // folder. A restore would refuse it, as it refuses to remove either.
    CannotBeReplaced,
};

// Every state, in the order above.
inline constexpr std::array kStartupFileStates{
    StartupFile::Missing,      StartupFile::Differs,      StartupFile::Same,
    StartupFile::NoRepairCopy, StartupFile::CannotBeRead, StartupFile::CannotBeReplaced};

// The word for a state, as a listing prints it: "missing", "differs",
// "same", "no repair copy", "cannot be read", "cannot be replaced".
std::string_view StartupFileWord(StartupFile state);

// Whether a restore can be offered for an installation in that state: it
// holds a repair copy that could be read, and its start-up file was looked at.
// One that cannot be replaced is offered too: the restore then says why it
// refuses, and what to do.
bool CanBeRestored(StartupFile state);

struct WindowsInstallation {
    std::string folder;   // the prefix folder, as found (links not resolved)
    std::string name;     // from the launcher's records, else the folder's
    std::string launcher; // the place's launcher; empty for ~/.wine
    StartupFile startupFile = StartupFile::NoRepairCopy;
    // CannotBeRead: the host path of what could not be read, and why.
    std::string unreadable;
    std::error_code readError;
    // The host path of the start-up file, where a 32-bit program finds it
    // (system32, or syswow64 in a 64-bit installation), whether it is there
    // or not; empty when the folders on the way cannot be found.
    std::string startupFilePath;

    bool operator==(const WindowsInstallation&) const = default;
};

// Across the process boundary, every field; a state that is not one of
// StartupFile's marks the stream as corrupt.
QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation);
QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation);
