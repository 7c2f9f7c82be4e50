// The restore transaction: one call that puts a copy of a file in place of
// another, atomically, with progress and cancel. A layer extension beside the
// Windows calls (Windows itself would need CopyFileEx, SetFileAttributes and
// MoveFileEx by name, which is what this call avoids).
#pragma once

#include "winfile/WinApi.h"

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
    ReadSource,    // reading the source failed (Copy: writing the new file)
};

// Why the source was refused (failedStep OpenSource with no errno).
enum class SourceProblem {
    None,
    Folder,     // a folder (ERROR_ACCESS_DENIED)
    Device,     // a character or block device (ERROR_NOT_SUPPORTED)
    Fifo,       // a named pipe (ERROR_NOT_SUPPORTED)
    Socket,     // a socket (ERROR_NOT_SUPPORTED)
    PseudoFile, // a generated file, e.g. under /proc (ERROR_NOT_SUPPORTED)
};

// "a folder", "a device", "a named pipe (FIFO)", "a socket", "a generated
// file of a pseudo file system such as /proc"; empty for None.
const char* SourceProblemText(SourceProblem problem);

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
    SourceProblem sourceProblem = SourceProblem::None; // why the source was refused
};

// Puts a copy of source at target as one transaction: afterwards the target
// is either as it was (and no staged file remains), or holds the whole copy
// with exactly `attributes` (FILE_ATTRIBUTE_READONLY: mode 0444 whatever the
// source's bits, else 0644; hidden, system, archive in user.DOSATTRIB). Refuses
// a read-only target or a folder (ERROR_ACCESS_DENIED, CheckTarget). On
// failure returns FALSE with the last error set, and GetLastErrno() and
// report->posixError hold the errno behind it (0 when none); report (if given)
// is filled in either way. `progress` (may be empty) and `cancel` (may be
// null) are consulted between chunks; cancelling fails with
// ERROR_REQUEST_ABORTED and changes nothing. Once the rename is done the call
// no longer cancels; a failing folder flush then fails with failedStep
// FlushFolder and replaced true.
//
// The source must be a regular file on a real file system: a folder fails
// with ERROR_ACCESS_DENIED, a device, FIFO, socket or /proc-like file with
// ERROR_NOT_SUPPORTED (report->sourceProblem says which). Should it change
// while it is copied (size, times, inode, or the bytes read differ from its
// size), the call fails with ERROR_SHARING_VIOLATION, SourceChanged, nothing
// changed. Where the file system cannot keep permission bits (fchmod fails
// with ENOSYS, EPERM or EOPNOTSUPP, or keeps other bits), the file is
// installed anyway and readOnlyRecorded is false; attributes a file system
// cannot keep in extended attributes are dropped without error.
//
// How: the target's folder is opened once; stages that killed restores left
// there (".~qdr-<16 hex>.tmp" whose lock nobody holds) are removed; the copy
// is staged as an O_TMPFILE file in that folder (a locked stage name where the
// file system refuses O_TMPFILE), filled with copy_file_range() (read/write
// where unsupported), given its mode and attribute through its descriptor,
// fsync()ed once, linked to a stage name and renamed over the target in one
// step, and the folder is fsync()ed once. leftBehind lists (host paths) every
// stage name this call could not remove, its own or a stale one.
//
// What remains check-then-act: the target's read-only attribute and being a
// folder are checked before the rename (a rename refuses a folder by itself,
// but a target made read-only after the check is replaced); and the path to
// the folder is resolved by name before it is opened, so a folder swapped on
// the way is followed. The source's kind is judged by its name before it is
// opened, so that a device is never opened, and judged again on the opened
// descriptor. Between the link of the stage and the rename, its stage name
// could be replaced by whoever may write the folder, and what they put there
// would be installed (they could install anything there anyway; no attribute
// or mode is set by name). A stale stage is removed by name after its name
// was seen to lead to the file locked (an entry renamed onto that exact name
// in between would go instead). Everything else after the folder is opened is
// done through descriptors.
BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes,
                          const CopyProgress& progress, const std::atomic<bool>* cancel,
                          REPLACE_REPORT* report);
