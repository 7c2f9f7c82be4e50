// What the program and its restore helper say to each other. Plain C++: the
// helper links the Windows-file layer and the C++ library only.
//
// The helper is started ahead of need and waits for one job on its standard
// input. Each step of the restore comes back on its standard output as a
// report (a frame holding REPLACE_REPORT in the plain layout of ipc/Wire.h),
// the last one with `finished` set. Progress, the cancel and the publish
// claim, and who records the final line are in the shared block (descriptor
// 3), which outlives the helper.
#pragma once

#include "winfile/ReplaceFile.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Who records the final line of a restore on standard error: the program while
// it listens, the helper once the program has left it. Whoever comes second
// learns it from the exchange, so exactly one of them records. Recorded: the
// program stopped waiting once a cancel it was granted made the outcome
// certain, recorded it then, and has begun a newer restore since; the copy's
// own end adds a line only when it left something behind, so that a copy held
// up (stopped, or on a slow drive) writes no stale "not restored" after the
// newer restore's line.
enum class Reporter : std::uint32_t { Listening, Delivered, Orphaned, Recorded };

struct RestoreShared {
    REPLACE_CONTROL control;
    std::atomic<Reporter> reporter{Reporter::Listening};
};
static_assert(std::atomic<Reporter>::is_always_lock_free);

// What is kept for an undo, for each installation: the last kKeptEntries
// restores, each file replaced unless larger than kKeptSizeLimit (a start-up
// file is a few hundred bytes; one of megabytes is not one a user wrote).
// The program's help and man page say the same.
inline constexpr int kKeptEntries = 5;
inline constexpr std::uint64_t kKeptSizeLimit = 4 * 1024 * 1024;

struct RestoreJob {
    enum class Kind : std::uint8_t {
        Restore, // ReplaceFileWithCopyA(source, target, attributes)
        CleanUp, // CleanUpReplaceA(target, stage...) after a helper that ended early
        // Puts back what the last restore of the installation replaced (kept in keepFolder).
        Undo,
    } kind = Kind::Restore;
    std::string installation; // the Windows installation the paths are in
    std::string source;
    std::string target;
    std::uint32_t attributes = 0;
    std::uint64_t stageDevice = 0;
    std::uint64_t stageInode = 0;
    // Where the file a restore replaces is kept for an undo: a folder of the
    // tool's own for this installation, outside it; empty: nothing is kept.
    std::string keepFolder;

    bool operator==(const RestoreJob&) const = default;
};

template <typename Job, typename Visit,
          std::enable_if_t<std::is_same_v<std::remove_const_t<Job>, RestoreJob>, int> = 0>
constexpr void VisitFields(Job& j, Visit&& visit)
{
    visit(j.kind)(j.installation)(j.source)(j.target)(j.attributes)(j.stageDevice)(j.stageInode)(
        j.keepFolder);
}

std::string EncodeJob(const RestoreJob& job);
std::optional<RestoreJob> DecodeJob(std::string_view bytes);

std::string EncodeReport(const REPLACE_REPORT& report);
std::optional<REPLACE_REPORT> DecodeReport(std::string_view bytes);
