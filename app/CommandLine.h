// The program's command line, read before the application object exists, so
// that --help and --version need no display. The program takes no arguments
// of its own for its job; Qt's own options (-platform, -style, ...) pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLineVerdict {
    enum Action { Run, ShowHelp, ShowVersion, Refuse } action = Run;
    std::string problem; // for Refuse: what is wrong, in a few words
};

// Judges the arguments (without the program name), the first that decides
// winning: -h/--help, -v/--version, or anything else that is not one of
// Qt's options.
CommandLineVerdict JudgeCommandLine(const std::vector<std::string>& arguments);

// Handles the command line: prints help or version on standard output (exit
// status 0), or a short complaint on standard error (exit status 2), and
// returns the status to exit with. Otherwise returns std::nullopt and sees
// to it that a display that cannot be reached ends the program with one
// plain line on standard error and exit status 1, not an abort. Call it
// first thing in main().
std::optional<int> HandleCommandLine(int argc, char** argv);
