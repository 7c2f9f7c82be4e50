// Looks at a user's folders in a child process (app/worker/ChildTask.h), so
// that a folder that never answers (a stalled network or FUSE mount) holds up
// neither the window nor the program's end.
//
// Before each look the child writes the path into a block shared with the
// window and bumps a counter. The window samples the counter; when it has
// stood still for kSilenceBound, that path "did not answer": the window
// leaves the child behind (it may never return from the kernel) and starts a
// new one that passes over every path that did not answer, never touching
// them again. Installations already received are kept; the new child finds
// them again and only the new ones are added, so the order stays that of the
// table of places.
#pragma once

#include "search/Installations.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QWidget;

struct LookResult {
    enum class End {
        Done,         // every place looked at, or passed over
        Cancelled,    // Esc in the window
        WindowClosed, // the window closed (Quit): the program is ending
        Failed,       // no child could be started, or it ended without a word
    } end = End::Done;
    int error = 0; // for Failed: the errno of the start, or 0

    std::vector<WindowsInstallation> found;
    std::vector<std::string> silent; // paths that did not answer, passed over
};

// The installations below roots (SearchInstallations), looked for in a child.
// Returns once the search has ended, the window answering all the while (a
// local event loop); Esc pressed in window cancels it; the window closing
// ends it at once.
LookResult SearchInChild(const SearchRoots& roots, QWidget* window);
