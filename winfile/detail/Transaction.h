// winfile internals: the restore transaction on descriptors, in POSIX terms
// (std::error_code, host names). ReplaceFile.cpp resolves the Windows paths
// and turns the outcome into a last error and a report.
#pragma once

#include "winfile/detail/AtomicFile.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace winfile::detail
{

enum class TxStep {
    None,
    OpenSource,
    OpenFolder,
    CheckTarget,
    Stage,
    ReadSource,
    Copy,
    SourceChanged,
    Cancelled,
    SetAttributes,
    Flush,
    Publish,
    FlushFolder,
};

// What the source is when it is not a file that can be copied.
enum class TxSourceKind { Regular, Folder, Device, Fifo, Socket, PseudoFile };

struct TxRequest {
    int sourceDir = -1; // any descriptor of the folders (O_PATH will do)
    std::string sourceName;
    int targetDir = -1;
    std::string targetName;
    std::uint32_t dosAttributes = 0; // hidden, system, archive for user.DOSATTRIB
    bool readOnly = true;            // mode 0444, else 0644
    ChunkProgress progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct TxOutcome {
    TxStep failedStep = TxStep::None;
    std::error_code error; // the errno behind failedStep, when there is one
    TxSourceKind sourceKind = TxSourceKind::Regular;
    bool targetExisted = false;
    bool replaced = false;
    bool readOnlyRecorded = false;
    std::vector<std::string> leftBehind; // names in the target folder
};

// Puts a copy of the source in place of the target (see ReplaceFile.h).
TxOutcome replaceWithCopy(const TxRequest& request);

} // namespace winfile::detail
