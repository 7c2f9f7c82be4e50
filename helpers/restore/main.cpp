// The restore helper: started by the program ahead of need, it waits for one
// job on its standard input, runs it, tells every step on its standard output
// and ends. It links no Qt and runs no thread: a fresh process that starts
// with only the descriptors it was handed (see ipc/Spawn.h).
//
// Should the program go while the helper waits, its standard input ends and
// it leaves. Should the program go while the copy runs, the copy stops as a
// Cancel would, unless its rename has begun; either way the helper records how
// it ended on standard error, the program no longer being there to do it.
#include "KeptFiles.h"
#include "ipc/Frames.h"
#include "ipc/ParentDeath.h"
#include "ipc/SharedBlock.h"
#include "restore-protocol/RestoreProtocol.h"
#include "text/RestoreRecord.h"
#include "winfile/SysUtils.h"

#ifdef QDR_HELPER_FAULTS
#include "HelperFaults.h" // the test build: see tests/support/HelperFaults.h
#endif

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace
{

constexpr int kSharedFd = 3;
constexpr int kParentEnded = SIGUSR1;

std::atomic<RestoreShared*> shared{nullptr};
volatile std::sig_atomic_t parentEnded = 0;
static_assert(std::atomic<RestoreShared*>::is_always_lock_free);

// Async-signal-safe: a lock-free exchange and a flag.
void OnParentEnded(int)
{
    parentEnded = 1;
    if (RestoreShared* block = shared.load())
        block->control.Cancel();
}

void CatchParentEnd()
{
    struct sigaction action = {};
    action.sa_handler = OnParentEnded;
    sigemptyset(&action.sa_mask);
    // Restarted: every interrupted call of the copy goes on, and the cancel
    // is looked at between its steps.
    action.sa_flags = SA_RESTART;
    sigaction(kParentEnded, &action, nullptr);
}

bool Send(const REPLACE_REPORT& report)
{
    return ipc::WriteFrame(STDOUT_FILENO, EncodeReport(report));
}

void Restore(const RestoreJob& job, RestoreShared& block, pid_t parent)
{
    REPLACE_REPORT report;
    Keeping keeping(job.keepFolder, job.installation);
    const ReplaceObserver observer = [&keeping](const REPLACE_REPORT& soFar) {
        keeping.Observe(soFar);
        Send(soFar);
#ifdef QDR_HELPER_FAULTS
        HelperFaultsReached(soFar);
#endif
    };
    if (job.kind == RestoreJob::Kind::Undo) {
        report = Undo(job, block.control, observer);
    } else {
        ReplaceFileWithCopyA(job.source.c_str(), job.target.c_str(), job.attributes, &block.control,
                             &report, observer);
        keeping.Finish(report);
    }
    const bool delivered = Send(report);
    const Reporter before = block.reporter.exchange(Reporter::Delivered);
    if (before == Reporter::Recorded && report.leftBehind.empty())
        return; // told already, in its turn, by the program
    // Nobody left to record it: the program let go, or it is gone.
    if (before == Reporter::Orphaned || !delivered || parentEnded || ::getppid() != parent)
        RecordRestore(report, job.installation);
}

void CleanUp(const RestoreJob& job)
{
    REPLACE_REPORT report;
    report.targetPath = job.target;
    if (!CleanUpReplaceA(job.target.c_str(), job.stageDevice, job.stageInode, &report)) {
        report.stop = ReplaceStop::Failed;
        report.lastError = GetLastError();
        report.posixError = GetLastErrno();
    }
    report.finished = true;
    Send(report);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // a program that went away is told by EPIPE
    // A copy past the file-size limit fails with EFBIG, reported as any write
    // failure, instead of ending the helper; the layer then has no signal to
    // hold off while it copies.
    std::signal(SIGXFSZ, SIG_IGN);
    CatchParentEnd();
    const pid_t parent = ipc::ParentFromArguments(argc, argv);
    if (parent < 0)
        return ipc::RefuseWithoutParent("restore helper");
    if (!ipc::SignalWhenParentEnds(kParentEnded, parent))
        return 0; // the program went before this helper started
#ifdef QDR_HELPER_FAULTS
    InstallHelperFaults(argc, argv);
#endif
    std::error_code error;
    ipc::SharedBlock block = ipc::SharedBlock::Map(kSharedFd, sizeof(RestoreShared), error);
    if (!block)
        return 2;
    shared = &block.As<RestoreShared>();
    // The program may end while this helper does: its signal must not find
    // the block unmapped (destroyed before block, as declared after it).
    struct LetGoOfBlock {
        ~LetGoOfBlock() { shared = nullptr; }
    } letGoOfBlock;
    if (parentEnded)
        return 0;

    const std::optional<std::string> frame = ipc::ReadFrame(STDIN_FILENO);
    if (!frame)
        return 0; // the program ended without giving a job
    const std::optional<RestoreJob> job = DecodeJob(*frame);
    if (!job)
        return 2;
#ifdef QDR_HELPER_FAULTS
    HelperFaultsJobTaken();
#endif
    UseWindowsInstallation(job->installation);
    switch (job->kind) {
    case RestoreJob::Kind::Restore:
    case RestoreJob::Kind::Undo:
        Restore(*job, *shared.load(), parent);
        break;
    case RestoreJob::Kind::CleanUp:
        CleanUp(*job);
        break;
    }
    return 0;
}
