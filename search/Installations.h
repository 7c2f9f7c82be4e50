// Where Linux users keep Windows installations (Wine-style prefix folders),
// and which of them hold the repair copy. Plain folder logic: nothing here
// changes a file. The search is synchronous; run it where a folder that
// never answers cannot hold anything up (a child process: SearchTask.h).
#pragma once

#include "search/Places.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct WindowsInstallation {
    std::string folder;   // the prefix folder, as found (links not resolved)
    std::string name;     // from the launcher's records, else the folder's
    std::string launcher; // the place's launcher; empty for ~/.wine

    bool operator==(const WindowsInstallation&) const = default;
};

// Told of each step of a search, so that a search can be watched and resumed
// past a place that does not answer.
class SearchObserver
{
public:
    // Before each look at path (a folder listed or tested, a file read):
    // false passes it over, untouched, with everything below it.
    virtual bool Look(const std::string& path) = 0;
    virtual void Found(const WindowsInstallation& installation) = 0;

protected:
    ~SearchObserver() = default;
};

// Searches every place of kPlaces below roots, in order, to a fixed depth,
// for installations that hold the repair copy. A place that is missing,
// unreadable or not what it should be is passed over; a folder reached in
// two ways counts once, named by the first place that reaches it.
void SearchInstallations(const SearchRoots& roots, SearchObserver& observer);

// The same, collected.
std::vector<WindowsInstallation> FindWindowsInstallations(const SearchRoots& roots);

// The user's home folder: $HOME, else the password database's; empty when
// neither is known.
std::string HomeFolder();

// Whether the installation in folder holds C:\windows\repair\autoexec.nt as
// a file: the usual spelling with one call, else with names matched as the
// Windows-file layer matches them.
bool HoldsRepairCopy(const std::string& folder);
