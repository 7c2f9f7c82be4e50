// What the search finds, as the program and the search helper both know it:
// an installation and the state of its start-up file.
#pragma once

#include <QtGlobal>

#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
    std::string name;     // its names in one line (NamesInOneLine)
    std::string launcher; // the place's launcher; empty for ~/.wine
    StartupFile startupFile = StartupFile::NoRepairCopy;
    // CannotBeRead: the host path of what could not be read, and why.
    std::string unreadable;
    std::error_code readError;
    // Every name the launchers' records give it, in their order (several
    // games sharing one prefix, a game in a bottle), else the folder's.
    std::vector<std::string> names;
    // The host path of the start-up file, where a 32-bit program finds it
    // (system32, or syswow64 in a 64-bit installation), whether it is there
    // or not; empty when the folders on the way cannot be found.
    std::string startupFilePath;

    bool operator==(const WindowsInstallation&) const = default;
};

// The names an installation is known by: its names, or its one-line name
// when it was given no list.
std::vector<std::string> AllNames(const WindowsInstallation& installation);

// How many characters of names fit a line, as a name is cut when shown.
inline constexpr std::size_t kNamesInOneLine = 60;

// Names as one line: "Diablo II: Resurrected, StarCraft II", and where they
// do not all fit in kNamesInOneLine characters, those that fit (the first
// always) and "and N more".
std::string NamesInOneLine(const std::vector<std::string>& names);

// Adds to the installation's names those it does not have yet, and makes its
// one-line name anew.
void AddNames(WindowsInstallation& installation, const std::vector<std::string>& names);

// A launcher's file the search passed over, and why: what it would have
// said (installations, names) is missing from what was found.
struct UnreadFile {
    enum class Why : quint8 {
        NotInTime,       // its parse took more processor time than a ParseBudget allows
        TooLarge,        // larger than kMaxLauncherFile
        CannotBeRead,    // opening or reading it failed: error says why
        NotAFile,        // something else (a FIFO, a device) where the file belongs
        NotTheLaunchers, // read, and not what its launcher writes (malformed, another format)
    };
    std::string path;
    Why why = Why::NotInTime;
    std::error_code error;

    bool operator==(const UnreadFile&) const = default;
};

// Why, as the user reads it after the path: "could not be read in time",
// "larger than 64 MiB", "cannot be read: Permission denied", "not a file",
// "not in its launcher's format".
std::string UnreadFileReason(const UnreadFile& file);

// Across the process boundary, every field; a state that is not one of
// StartupFile's marks the stream as corrupt.
QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation);
QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation);
QDataStream& operator<<(QDataStream& out, const UnreadFile& file);
QDataStream& operator>>(QDataStream& in, UnreadFile& file);
