// The restore transaction: one call that puts a copy of a file in place of
// another, atomically, with progress and cancel, and one report of what it
// did. A layer extension beside the Windows calls (Windows itself would need
// CopyFileEx, SetFileAttributes and MoveFileEx by name, which is what this
// call avoids).
#pragma once

#include "winfile/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <vector>

// The steps of ReplaceFileWithCopyA, in the order it takes them.
enum class ReplaceStep : std::uint8_t {
    NotStarted,    // the call has not begun, or could not be made
    OpenSource,    // the source: looked at by name, opened, checked
    OpenFolder,    // the target's folder: opened, its owner checked
    CheckTarget,   // what stands at the target
    Stage,         // the new file, created beside the target
    Copy,          // the bytes, from the source into the new file
    SetAttributes, // the new file's mode and DOS attributes
    Flush,         // the new file's data to disk
    Publish,       // the new file takes the target's name
    FlushFolder,   // the folder to disk, after the rename
    Done,          // all of it
};

// What stopped the call at its step.
enum class ReplaceStop : std::uint8_t {
    None,           // nothing: it goes on, or it is done
    Failed,         // a system call failed: lastError and posixError say why
    Cancelled,      // stopped on request, before the target was touched
    SourceChanged,  // the source changed while it was copied
    SourceNotAFile, // the source is something else (sourceProblem says what)
    ReadOnlyTarget, // the file at the target is read-only
    FolderInTheWay, // a folder stands at the target
    OtherOwner,     // the target's folder or file belongs to `owner`, not to the caller
    // The process that made the call ended before it returned (`processEnd`
    // says how); the target's state is what could be settled afterwards.
    ProcessEnded,
    // The process that was to make the call could not be started
    // (`processPath`; posixError says why): nothing was changed.
    ProcessNotStarted,
};

// What the source is when it is not a file that can be copied.
enum class SourceProblem : std::uint8_t {
    None,
    Folder,     // ERROR_ACCESS_DENIED
    Device,     // a character or block device (ERROR_NOT_SUPPORTED)
    Fifo,       // a named pipe (ERROR_NOT_SUPPORTED)
    Socket,     // ERROR_NOT_SUPPORTED
    PseudoFile, // a generated file, e.g. under /proc (ERROR_NOT_SUPPORTED)
};

// What stands in the target's place on disk.
enum class TargetState : std::uint8_t {
    Unchanged,   // what stood there before the call, or nothing, as before
    NotKnownYet, // the rename is under way: it is one or the other
    Replaced,    // the copy has the target's name
};

// Layer extensions to the attributes of ReplaceFileWithCopyA, for an undo that
// puts back a file kept outside the installation: the source is a host path
// (not a Windows path), and a read-only file at the target may be replaced
// (the one the restore being undone left).
inline constexpr DWORD REPLACE_SOURCE_ON_HOST = 0x40000000;
inline constexpr DWORD REPLACE_OVER_READONLY = 0x80000000;

// What a replacement did, or has done so far: the one account of it, from the
// system calls to the words the user reads.
struct REPLACE_REPORT {
    std::string sourcePath;     // as given
    std::string targetPath;     // as given
    std::string sourceHostPath; // the host path read; empty until known or when unmappable
    std::string targetHostPath; // the host path written, in the folder actually opened
    ReplaceStep step = ReplaceStep::NotStarted; // reached, or where it stopped
    ReplaceStop stop = ReplaceStop::None;
    SourceProblem sourceProblem = SourceProblem::None;
    bool readSide = false;           // Failed at Copy: reading the source, not writing
    DWORD lastError = ERROR_SUCCESS; // why it stopped, in Windows terms
    int posixError = 0;              // the errno behind lastError, 0 when none
    TargetState target = TargetState::Unchanged;
    bool targetExisted = false;    // a file stood at the target (known from CheckTarget on)
    bool readOnlyRecorded = false; // the file system kept the read-only attribute
    // A file stood at the target with the source's very bytes (known from CheckTarget on).
    bool targetSameAsSource = false;
    // Not the call's: where whoever keeps the file replaced, for an undo, kept
    // it (empty: not kept), or why it was not (empty: kept, or not asked to).
    std::string keptPath;
    std::string keepProblem;
    uid_t owner = 0; // OtherOwner: whose it is
    // The stage's host path while it has a name (only where the file system
    // has no nameless files, and between link and rename).
    std::string stagePath;
    // Host paths of stages (its own, or a killed restore's) that could not be
    // removed and were still there when the call returned, or could no
    // longer be looked at (a drive that went away keeps them on its disk).
    std::vector<std::string> leftBehind;
    bool finished = false; // the call has returned: nothing here changes any more
    int processEnd = 0;    // ProcessEnded: the wait status of the process that made the call
    // ProcessEnded, ProcessNotStarted: the program file of that process.
    std::string processPath;

    bool Succeeded() const { return step == ReplaceStep::Done; }
    bool operator==(const REPLACE_REPORT&) const = default;
};

// Every field of the report, listed once, for whoever copies it whole (the
// report crosses from the process that made the call to the one that shows
// it). visit(field) returns visit, so that calls chain.
template <typename Report, typename Visit,
          std::enable_if_t<std::is_same_v<std::remove_const_t<Report>, REPLACE_REPORT>, int> = 0>
constexpr void VisitFields(Report& r, Visit&& visit)
{
    visit(r.sourcePath)(r.targetPath)(r.sourceHostPath)(r.targetHostPath)(r.step)(r.stop)(
        r.sourceProblem)(r.readSide)(r.lastError)(r.posixError)(r.target)(r.targetExisted)(
        r.readOnlyRecorded)(r.targetSameAsSource)(r.owner)(r.stagePath)(r.leftBehind)(r.finished)(
        r.processEnd)(r.processPath)(r.keptPath)(r.keepProblem);
}

// Progress and cancel, shared between the call and whoever may stop it: it
// may live in memory that another process maps too, so it holds lock-free
// atomics only. Cancel and publish exclude each other: whichever claims
// first wins, so a cancel either keeps the target unchanged for certain or is
// refused because the rename is already under way.
struct REPLACE_CONTROL {
    std::atomic<std::uint64_t> copied{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint32_t> claim{kOpen};
    // The staged file's identity once it exists, so that whoever cleans up
    // after a call that never returned can tell whether it took the target's
    // place.
    std::atomic<std::uint64_t> stageDevice{0};
    std::atomic<std::uint64_t> stageInode{0};

    static constexpr std::uint32_t kOpen = 0;
    static constexpr std::uint32_t kCancelled = 1;
    static constexpr std::uint32_t kPublishing = 2; // the rename is under way
    static constexpr std::uint32_t kPublished = 3;  // the copy has the target's name

    // Asks the call to stop. True when the target stays unchanged (now or
    // already); false when the rename had begun: the call then finishes.
    bool Cancel()
    {
        std::uint32_t expected = kOpen;
        return claim.compare_exchange_strong(expected, kCancelled) || expected == kCancelled;
    }
    bool CancelRequested() const { return claim.load() == kCancelled; }
    // For the call: true when it may go on and rename, false when cancelled.
    bool ClaimPublish()
    {
        std::uint32_t expected = kOpen;
        return claim.compare_exchange_strong(expected, kPublishing);
    }
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Called with the report each time the call moves on: a new step, a stage
// that gets or loses its name, the target's state changing.
using ReplaceObserver = std::function<void(const REPLACE_REPORT& soFar)>;

// Puts a copy of source at target as one transaction: afterwards the target
// is either as it was (and no staged file remains), or holds the whole copy
// with exactly `attributes` (FILE_ATTRIBUTE_READONLY: no write permission bit
// and no read bit the source lacks, so that the copy is never readable by
// more users than the source; otherwise the owner may also write; hidden,
// system and archive in user.DOSATTRIB). Refuses a read-only file or a folder
// at the target, and a target folder or file that belongs to another user
// than the caller (an existing file of root's may be replaced), so that no
// user is left with a file they cannot change. On failure returns FALSE with
// the last error set (GetLastError, GetLastErrno); report (if given) is filled
// in either way and says everything, the last error and errno included.
// control (may be null) is consulted between chunks and once more before the
// rename: a cancel there fails the call with ERROR_REQUEST_ABORTED and
// changes nothing; once the rename has begun the call no longer cancels. A
// failing folder flush after the rename fails the call at FlushFolder with
// the target Replaced.
//
// The source must be a regular file on a real file system: a folder fails
// with ERROR_ACCESS_DENIED, a device, FIFO, socket or /proc-like file with
// ERROR_NOT_SUPPORTED. Should it change while it is copied (size, times,
// inode, or the bytes read differ from its size, all as the file system
// itself reports them; where its times are kept in whole milliseconds or
// coarser, as on FAT and exFAT, the copy's bytes differ from the source's,
// both read afresh as the drive holds them), the call fails with
// ERROR_SHARING_VIOLATION, nothing changed. A write of the copy that fails
// on a drive without room for the rest of it fails with ERROR_DISK_FULL and
// ENOSPC, whatever the drive answered (fusefat answers EPERM). Where the
// file system cannot keep permission bits (fchmod fails
// with ENOSYS, EPERM or EOPNOTSUPP, or keeps other bits), the file is
// installed anyway and readOnlyRecorded is false; attributes a file system
// cannot keep in extended attributes are dropped without error.
//
// How: both paths are resolved; the target's folder is opened once and its
// owner checked on that descriptor; stages that killed restores left there
// (".~qdr-<16 hex>.tmp" whose lock nobody holds) are removed; the copy is
// staged as an O_TMPFILE file in that folder (a locked stage name where the
// file system refuses O_TMPFILE), filled with copy_file_range() (read/write
// where unsupported), given its mode and attribute through its descriptor,
// fsync()ed once, linked to a stage name and renamed over the target in one
// step, and the folder is fsync()ed once.
//
// What remains check-then-act: the target's read-only attribute, owner and
// being a folder are checked before the rename (a rename refuses a folder by
// itself, but a target made read-only after the check is replaced); and the
// path to the folder is resolved by name before it is opened, so a folder
// swapped on the way is followed (its owner is checked on what was opened,
// and targetHostPath names what was opened). The source's kind is judged by
// its name before it is opened, so that a device is never opened, and judged
// again on the opened descriptor. Between the link of the stage and the
// rename, its stage name could be replaced by whoever may write the folder,
// and what they put there would be installed (they could install anything
// there anyway; no attribute or mode is set by name). A stale stage is
// removed by name after its name was seen to lead to the file locked (an
// entry renamed onto that exact name in between would go instead).
BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes, REPLACE_CONTROL* control,
                          REPLACE_REPORT* report, const ReplaceObserver& observer = {});

// Layer extension, for a call of ReplaceFileWithCopyA whose process ended
// before it returned: removes what it may have left in the target's folder
// (stage names whose lock nobody holds) and, given the identity of its stage
// (REPLACE_CONTROL's stageDevice and stageInode, 0 when none), tells whether
// that stage took the target's place. report gets targetHostPath, target
// (Replaced or Unchanged), leftBehind, and stagePath when that stage was
// found under a stage name and removed, and, when that stage has the
// target's name, readOnlyRecorded as the file there has it. Returns FALSE with the last error set
// when the folder cannot be opened.
BOOL CleanUpReplaceA(LPCSTR target, std::uint64_t stageDevice, std::uint64_t stageInode,
                     REPLACE_REPORT* report);
