// What the search finds, as the program and the search helper both know it:
// an installation and the state of its start-up file.
#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

class QDataStream;

// The start-up file C:\windows\system32\autoexec.nt, where a 32-bit program
// finds it (syswow64 in a 64-bit installation), against the repair copy
// C:\windows\repair\autoexec.nt.
enum class StartupFile : quint8 {
    Missing,      // not there
    Differs,      // there, and not known to hold the repair copy's bytes
    Same,         // the repair copy's bytes
    NoRepairCopy, // the installation holds no repair copy to restore it from
};

// The word for a state, as a listing prints it: "missing", "differs",
// "same", "no repair copy".
std::string_view StartupFileWord(StartupFile state);

struct WindowsInstallation {
    std::string folder;   // the prefix folder, as found (links not resolved)
    std::string name;     // from the launcher's records, else the folder's
    std::string launcher; // the place's launcher; empty for ~/.wine
    StartupFile startupFile = StartupFile::NoRepairCopy;

    bool operator==(const WindowsInstallation&) const = default;
};

// Across the process boundary, every field; a state that is not one of
// StartupFile's marks the stream as corrupt.
QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation);
QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation);
