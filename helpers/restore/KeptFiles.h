// The start-up files a restore replaced, kept for an undo, in a folder of the
// tool's own outside the installation (its state folder, one folder for each
// installation, which the program names in the job). Each restore that
// replaces or creates the start-up file leaves one entry, numbered: the file
// it replaced (N.autoexec.nt, with its mode and DOS attributes) unless none
// stood there, and its record (N.record): whether a file stood there, its
// attributes, and the identity of the file the restore left, so that an undo
// can tell whether the start-up file changed since. The last kKeptEntries
// stay.
#pragma once

#include "restore-protocol/RestoreProtocol.h"
#include "winfile/ReplaceFile.h"

#include <cstdint>
#include <optional>
#include <string>

// One restore's keeping, from before its rename to its end.
class Keeping
{
public:
    Keeping(std::string folder, std::string installation);

    // Called with each report of the restore: before the rename, keeps the
    // file the report's target names (once); at the end, writes the record
    // of a restore that replaced the target, or drops what it kept.
    void Observe(const REPLACE_REPORT& soFar);
    // The final report gets keptPath, or keepProblem.
    void Finish(REPLACE_REPORT& final);

private:
    void Keep(const REPLACE_REPORT& soFar);

    std::string folder;
    std::string installation;
    bool looked = false;
    std::string entry; // "<folder>/<N>", once something is kept
    std::string keptPath;
    std::string problem;
    bool existed = false;
    std::uint32_t attributes = 0;
};

// Puts back the file the last restore of the installation replaced, through
// the restore transaction, or removes the file it created where none stood;
// refuses, changing nothing, when nothing is kept or the start-up file
// changed since. The report says what was done (keptPath: the kept file put
// back); keepProblem says why an undo was refused before it began.
REPLACE_REPORT Undo(const RestoreJob& job, REPLACE_CONTROL& control,
                    const ReplaceObserver& observer);
