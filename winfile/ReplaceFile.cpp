// The restore transaction: the Windows paths resolved, the work done on
// descriptors by detail/Transaction, the outcome told in Windows terms.
#include "winfile/ReplaceFile.h"

#include "winfile/detail/DosAttrib.h"
#include "winfile/detail/LastError.h"
#include "winfile/detail/PathResolver.h"
#include "winfile/detail/Transaction.h"

#include <cerrno>
#include <sys/stat.h>

using namespace winfile::detail;

namespace
{

ReplaceStep stepOf(TxStep step)
{
    switch (step) {
    case TxStep::None:
        return ReplaceStep::None;
    case TxStep::OpenSource:
        return ReplaceStep::OpenSource;
    case TxStep::OpenFolder:
        return ReplaceStep::OpenFolder;
    case TxStep::CheckTarget:
        return ReplaceStep::CheckTarget;
    case TxStep::Stage:
        return ReplaceStep::Stage;
    case TxStep::ReadSource:
        return ReplaceStep::ReadSource;
    case TxStep::Copy:
        return ReplaceStep::Copy;
    case TxStep::SourceChanged:
        return ReplaceStep::SourceChanged;
    case TxStep::Cancelled:
        return ReplaceStep::Cancelled;
    case TxStep::SetAttributes:
        return ReplaceStep::SetAttributes;
    case TxStep::Flush:
        return ReplaceStep::Flush;
    case TxStep::Publish:
        return ReplaceStep::Publish;
    case TxStep::FlushFolder:
        return ReplaceStep::FlushFolder;
    }
    return ReplaceStep::None;
}

SourceProblem problemOf(TxSourceKind kind)
{
    switch (kind) {
    case TxSourceKind::Regular:
        return SourceProblem::None;
    case TxSourceKind::Folder:
        return SourceProblem::Folder;
    case TxSourceKind::Device:
        return SourceProblem::Device;
    case TxSourceKind::Fifo:
        return SourceProblem::Fifo;
    case TxSourceKind::Socket:
        return SourceProblem::Socket;
    case TxSourceKind::PseudoFile:
        return SourceProblem::PseudoFile;
    }
    return SourceProblem::None;
}

// The last error for a failure that no errno explains.
DWORD errorWithoutErrno(const TxOutcome& outcome)
{
    switch (outcome.failedStep) {
    case TxStep::Cancelled:
        return ERROR_REQUEST_ABORTED;
    case TxStep::SourceChanged:
        return ERROR_SHARING_VIOLATION;
    case TxStep::OpenSource:
        return outcome.sourceKind == TxSourceKind::Folder ? ERROR_ACCESS_DENIED
                                                          : ERROR_NOT_SUPPORTED;
    default:
        return ERROR_ACCESS_DENIED; // CheckTarget: a read-only target
    }
}

DWORD errorOf(const TxOutcome& outcome)
{
    const int err = outcome.error.value();
    if (err == 0)
        return errorWithoutErrno(outcome);
    switch (outcome.failedStep) {
    case TxStep::OpenSource:
        return err == ENOENT ? ERROR_FILE_NOT_FOUND : lastErrorFromErrno(err, Io::Read);
    case TxStep::ReadSource:
        return lastErrorFromErrno(err, Io::Read);
    case TxStep::OpenFolder:
        return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : lastErrorFromErrno(err);
    case TxStep::CheckTarget:
    case TxStep::Publish:
        return err == EISDIR || err == ENOTDIR || err == ENOTEMPTY ? ERROR_ACCESS_DENIED
                                                                   : lastErrorFromErrno(err);
    default:
        return lastErrorFromErrno(err);
    }
}

} // namespace

const char* SourceProblemText(SourceProblem problem)
{
    switch (problem) {
    case SourceProblem::None:
        return "";
    case SourceProblem::Folder:
        return "a folder";
    case SourceProblem::Device:
        return "a device";
    case SourceProblem::Fifo:
        return "a named pipe (FIFO)";
    case SourceProblem::Socket:
        return "a socket";
    case SourceProblem::PseudoFile:
        return "a generated file of a pseudo file system such as /proc";
    }
    return "";
}

BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes,
                          const CopyProgress& progress, const std::atomic<bool>* cancel,
                          REPLACE_REPORT* report)
{
    REPLACE_REPORT local;
    REPLACE_REPORT& r = report ? *report : local;
    r = {};
    // The host paths come from the resolved entries (the same text), so the
    // paths are looked up once; mapToHost only where resolving failed.
    const auto hostPathOf = [](const char* path) {
        return path ? mapToHost(path).value_or("") : std::string();
    };
    Entry from;
    Entry to;
    const DWORD sourceError = resolveEntry(source, from);
    const DWORD targetError = resolveEntry(target, to);
    r.sourceHostPath = sourceError ? hostPathOf(source) : from.hostPath();
    r.targetHostPath = targetError ? hostPathOf(target) : to.hostPath();
    // Whether a start-up file stands there, for failures before the
    // transaction looks at it itself.
    const auto targetIsFile = [&] {
        struct ::stat st {
        };
        return !targetError && to.exists && !to.isRoot() && to.statEntry(st, true) == 0 &&
               !S_ISDIR(st.st_mode);
    };

    if (sourceError || from.isRoot()) {
        r.failedStep = ReplaceStep::OpenSource;
        r.targetExisted = targetIsFile();
        if (sourceError)
            return fail(sourceError);
        r.sourceProblem = SourceProblem::Folder;
        return fail(ERROR_ACCESS_DENIED);
    }
    if (targetError) {
        r.failedStep = ReplaceStep::OpenFolder;
        return fail(targetError);
    }
    if (to.isRoot()) {
        r.failedStep = ReplaceStep::CheckTarget;
        return fail(ERROR_ACCESS_DENIED);
    }

    TxRequest request;
    request.sourceDir = from.dir.get();
    request.sourceName = from.name;
    request.targetDir = to.dir.get();
    request.targetName = to.name;
    request.dosAttributes = attributes & kXattrAttributes;
    request.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    request.progress = progress;
    request.cancel = cancel;
    const TxOutcome outcome = replaceWithCopy(request);

    r.failedStep = stepOf(outcome.failedStep);
    r.sourceProblem = problemOf(outcome.sourceKind);
    r.targetExisted =
        outcome.targetExisted || (outcome.failedStep == TxStep::OpenSource && targetIsFile());
    r.replaced = outcome.replaced;
    r.readOnlyRecorded = outcome.readOnlyRecorded;
    r.posixError = outcome.error.value();
    for (const std::string& name : outcome.leftBehind)
        r.leftBehind.push_back(to.dirHost + '/' + name);
    if (outcome.failedStep == TxStep::None)
        return TRUE;
    setLastError(errorOf(outcome), r.posixError);
    return FALSE;
}
