// Where Linux users keep Windows installations (Wine-style prefix folders),
// and which of them hold the repair copy. Plain folder logic: nothing here
// changes a file. The search is synchronous; run it where a folder that
// never answers cannot hold anything up (a process of its own).
#pragma once

#include "search/ParseBudget.h"
#include "search/Places.h"

#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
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

// Told of each step of a search, so that a search can be watched and resumed
// past a place that does not answer.
class SearchObserver
{
public:
    // Before each look at path (a folder listed or tested, a file read):
    // false passes it over, untouched, with everything below it.
    virtual bool Look(const std::string& path) = 0;
    virtual void Found(const WindowsInstallation& installation) = 0;
    // A launcher's file that was given up on: its parse took more processor
    // time than a ParseBudget allows. The file answered; it was not read in
    // time, and what it would have said is missing from the search.
    virtual void NotReadInTime(const std::string& /*file*/) {}
    // Now and then during long work on the processor (a parse), so that a
    // watcher does not take a slow parse for a stalled drive. Cheap: called
    // often.
    virtual void Working() {}

protected:
    ~SearchObserver() = default;
};

struct SearchOptions {
    // Also every installation without a repair copy (an installation: a
    // folder in which C:\windows resolves to a folder), for a listing.
    bool withoutRepairCopy = false;
    // The processor time one launcher's file may take to parse.
    std::chrono::nanoseconds parseBound = kParseBound;
};

// Searches every place of kPlaces below roots, in order, to a fixed depth,
// for installations that hold the repair copy (or, as options say, every
// installation), and says of each what state its start-up file is in. A
// place that is missing, unreadable or not what it should be is passed over;
// a folder reached in two ways counts once, named by the first place that
// reaches it.
void SearchInstallations(const SearchRoots& roots, SearchObserver& observer,
                         const SearchOptions& options = {});

// The user's home folder: $HOME, else the password database's; empty when
// neither is known.
std::string HomeFolder();

// Whether the installation in folder holds C:\windows\repair\autoexec.nt as
// a file: the usual spelling with one call, else with names matched as the
// Windows-file layer matches them.
bool HoldsRepairCopy(const std::string& folder);
