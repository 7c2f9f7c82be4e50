// The program's command line, read before the application object exists, so
// that --help, --version and --list need no display. Without options of its
// own the program opens its window, and Qt's own options (-platform, -style,
// ...) pass; --list [--json] lists the installations the search sees, and
// --restore [--json] restores the one WINEPREFIX names, and --undo [--json]
// undoes its last restore, with no window.
#pragma once

#include "app/installations/Listing.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandLineVerdict {
    enum Action { Run, ShowHelp, ShowVersion, List, Restore, Undo, Refuse } action = Run;
    std::string problem;                         // for Refuse: what is wrong, in a few words
    ListingFormat format = ListingFormat::Plain; // for List, Restore and Undo
};

// One of Qt's own options, as QGuiApplication and QApplication document them and Qt's X11
// platform plugin takes them: given with one dash or two, its value after it or, where Qt
// allows, attached with '='.
struct QtOption {
    std::string_view name; // without the dashes
    enum Value { NoValue, Separate, SeparateOrAttached } value;
    bool x11; // taken by Qt's X11 platform plugin, not by the application object
};
std::span<const QtOption> QtOptions();

// Judges the arguments (without the program name), the first that decides
// winning, as GNU tools do: -h/--help or -v/-V/--version, whatever follows
// them, or anything that is neither ours nor one of Qt's options. Then
// --list, with --json or alone (with Qt's options it is refused: it opens no
// window), and --json without --list is refused. --restore and --undo the same
// way, one of the three at most.
CommandLineVerdict JudgeCommandLine(const std::vector<std::string>& arguments);

// What --help prints: usage, the options, how the installation is chosen
// (from the table of places) and the exit statuses.
std::string HelpText();

// Handles the command line: prints help or version on standard output (exit
// status 0, or 1 when standard output cannot be written), lists the
// installations (under a QCoreApplication, never a QGuiApplication: exit
// status as ListInstallations says, 2 when standard output cannot be
// written), or prints a short complaint on standard error (exit status 2),
// and returns the status to exit with. Otherwise returns std::nullopt and
// sees to it that a window that cannot be opened ends the program with one
// plain line on standard error saying why and exit status 1, not an abort.
// Call it first thing in main(), once descriptors 0-2 are open: outputClosed
// says that standard output was closed before (what is asked for it then
// fails to be written, as it would have).
std::optional<int> HandleCommandLine(int argc, char** argv, bool outputClosed = false);

// A message Qt logged while it looked for a platform plugin.
struct QtPlatformMessage {
    std::string category;
    std::string text;
};

// Why no window could be opened, in a few words for the line on standard error: from the
// messages Qt logged while it tried each platform plugin, in order, its last complaint (which
// lists the plugins there are), and the DISPLAY and WAYLAND_DISPLAY of the environment.
std::string NoWindowReason(const std::vector<QtPlatformMessage>& messages,
                           std::string_view complaint, std::string_view display,
                           std::string_view waylandDisplay);
