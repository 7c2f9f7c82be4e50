// The restore transaction: one call that puts a copy of a file in place of
// another, atomically, with progress and cancel. A layer extension beside the
// Windows calls (Windows itself would need CopyFileEx, SetFileAttributes and
// MoveFileEx by name, which is what this call avoids).
#pragma once

#include "WinApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Called on the copying thread after each chunk with the bytes copied so far
// and the source's size. Returning false cancels the copy.
using CopyProgress = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

// The step of ReplaceFileWithCopyA that failed.
enum class ReplaceStep {
    None,          // nothing failed
    OpenSource,    // the source is missing, unreadable, or not a stable regular file
    OpenFolder,    // the target's folder is missing or cannot be written
    CheckTarget,   // the target is read-only or a folder
    Stage,         // the new file could not be created beside the target
    Copy,          // reading the source or writing the new file failed
    SourceChanged, // the source changed while it was copied
    Cancelled,     // the progress callback or *cancel asked to stop
    SetAttributes, // the new file's mode or DOS attributes could not be set
    Flush,         // the new file's data could not be flushed to disk
    Publish,       // the new file could not take the target's name
    FlushFolder,   // after the rename: the folder could not be flushed
};

// What a replacement did, so that a message can say exactly what changed.
struct REPLACE_REPORT {
    ReplaceStep failedStep = ReplaceStep::None;
    bool targetExisted = false;          // a file stood at the target before the call
    bool replaced = false;               // the new file has taken the target's name
    bool readOnlyRecorded = false;       // the file system kept the read-only attribute
    std::string sourceHostPath;          // host path read (empty when unmappable)
    std::string targetHostPath;          // host path written (after any redirection)
    std::vector<std::string> leftBehind; // host paths of staged files not removed
    int posixError = 0;                  // errno behind the failure, 0 when none
};

// Puts a copy of source at target as one transaction: afterwards the target
// is either as it was (and no staged file remains), or holds the whole copy
// with exactly `attributes` (FILE_ATTRIBUTE_READONLY: mode 0444). Refuses a
// read-only target or a folder (ERROR_ACCESS_DENIED, CheckTarget). On
// failure returns FALSE with the last error set; report (if given) is filled
// in either way. `progress` (may be empty) and `cancel` (may be null) are
// consulted between chunks; cancelling fails with ERROR_REQUEST_ABORTED and
// changes nothing. Once the rename is done the call no longer cancels; a
// failing folder flush then fails with failedStep FlushFolder and replaced
// true.
BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes,
                          const CopyProgress& progress, const std::atomic<bool>* cancel,
                          REPLACE_REPORT* report);
