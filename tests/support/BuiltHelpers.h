// The helpers of this build for the program's side run in a test, whose own
// executable does not sit where the program finds its helpers. Faults, when
// given, are named on the restore helper's command line (see
// tests/support/HelperFaults.h) and run it in its test build.
#pragma once

#include "app/helper-process/HelperProcess.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

// Restores keep the files they replace for an undo under $XDG_STATE_HOME: a
// test's go to a folder of its own, gone with it, never into the home of
// whoever runs the tests.
inline void KeepUndoFilesInTemporaryFolder()
{
    static QTemporaryDir state;
    if (state.isValid())
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
}

inline void UseBuiltHelpers(const std::vector<std::string>& restoreFaults = {})
{
    KeepUndoFilesInTemporaryFolder();
    std::vector<std::string> restore{restoreFaults.empty() ? QDR_RESTORE_HELPER
                                                           : QDR_RESTORE_HELPER_WITH_FAULTS};
    for (const std::string& fault : restoreFaults)
        restore.push_back("--fault=" + fault);
    HelperProcess::SetCommandForTests(HelperProcess::Kind::Restore, std::move(restore));
    HelperProcess::SetCommandForTests(HelperProcess::Kind::Search, {QDR_SEARCH_HELPER});
}
