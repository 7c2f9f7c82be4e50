// Looks at a user's folders in the search helper (helpers/search), so that a
// folder that never answers (a stalled network or FUSE mount) holds up
// neither the window nor the program's end.
//
// The program samples the helper's progress (search-protocol/SearchProtocol.h); when
// neither its looks nor its heartbeat have moved for kSilenceBound, the path
// it looks at "did not answer": the helper is killed (it may never return
// from the kernel) and a new one passes over every path that did not answer,
// never touching them again. Installations already received are kept; the
// new helper finds them again and only the new ones are added, so the order
// stays that of the table of places.
#pragma once

#include "search-protocol/Places.h"
#include "search-protocol/SearchOptions.h"
#include "search-protocol/WindowsInstallation.h"

#include <string>
#include <vector>

class QWidget;

struct LookResult {
    enum class End {
        Done,         // every place looked at, or passed over
        Cancelled,    // Esc in the window
        WindowClosed, // the window closed (Quit): the program is ending
        Failed,       // no helper could be started, or none looked anywhere
        // The helper ended before it was done (killed, crashed): found holds
        // what it sent until then, and no place is passed over for it.
        HelperEnded,
    } end = End::Done;
    int error = 0;      // for Failed: the errno of the start, or 0
    int waitStatus = 0; // for HelperEnded: how it ended

    std::vector<WindowsInstallation> found;
    std::vector<std::string> silent; // paths that did not answer, passed over
    std::vector<UnreadFile> notRead; // launchers' files passed over, and why
};

// The installations below roots (SearchInstallations), looked for by the
// search helper. Returns once the search has ended, the window answering all
// the while (a local event loop); Esc pressed in window cancels it; the
// window closing ends it at once. Without a window (nullptr) nothing but the
// search's end ends it.
LookResult SearchInHelper(const SearchRoots& roots, QWidget* window,
                          const SearchOptions& options = {});
