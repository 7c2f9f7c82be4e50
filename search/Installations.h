// Where Linux users keep Windows installations (Wine-style prefix folders),
// and which of them hold the repair copy. Plain folder logic: nothing here
// changes a file. The search is synchronous; run it where a folder that
// never answers cannot hold anything up (a process of its own).
#pragma once

#include "search-protocol/Places.h"
#include "search-protocol/SearchOptions.h"
#include "search-protocol/WindowsInstallation.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Told of each step of a search, so that a search can be watched and resumed
// past a place that does not answer.
class SearchObserver
{
public:
    // Before each look at path (a folder listed or tested, a file read):
    // false passes it over, untouched, with everything below it.
    virtual bool Look(const std::string& path) = 0;
    // An installation, when first found; again, with every name, when a
    // launcher's record found later names it too (games sharing a prefix).
    virtual void Found(const WindowsInstallation& installation) = 0;
    // A launcher's file that was passed over (its parse took more processor
    // time than a ParseBudget allows, it is too large, it could not be read,
    // it is no file): what it would have said is missing from the search. A
    // file that is not there is not one passed over.
    virtual void NotRead(const UnreadFile& /*file*/) {}
    // Now and then during long work on the processor (a parse), so that a
    // watcher does not take a slow parse for a stalled drive. Cheap: called
    // often.
    virtual void Working() {}

protected:
    ~SearchObserver() = default;
};

// Searches every place of kPlaces below roots, in order, to a fixed depth,
// for installations that hold the repair copy (or, as options say, every
// installation), and says of each what state its start-up file is in. A
// place that is missing, unreadable or not what it should be is passed over;
// a folder reached in two ways counts once, named by the first place that
// reaches it, and by every launcher's record that names it.
void SearchInstallations(const SearchRoots& roots, SearchObserver& observer,
                         const SearchOptions& options = {});
