#include "app/restore/RestoreWorker.h"

#include "app/helper-process/BusyCursor.h"
#include "app/helper-process/HelperProcess.h"
#include "app/restore/RestorePaths.h"
#include "app/restore/RestoreProgress.h"
#include "app/restore/TerminationSignals.h"
#include "restore-protocol/RestoreProtocol.h"
#include "text/RecordLine.h"
#include "text/RestoreRecord.h"
#include "text/RestoreTexts.h"
#include "winfile/SysUtils.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cerrno>

namespace
{

constexpr std::chrono::milliseconds ProgressInterval{50};

// The Windows words for a helper that could not be started.
DWORD StartFailure(const std::error_code& error)
{
    switch (error.value()) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

struct RestoreWorker::Attempt {
    std::unique_ptr<HelperProcess> helper;
    RestoreShared* shared = nullptr;
    std::unique_ptr<HelperProcess> cleaner; // after a helper that ended early
    std::string installation;
    REPLACE_REPORT latest; // as the copy last told it
    bool returned = false; // the final report is here
    // Run() returned an outcome that was certain already (a cancel granted),
    // which its caller recorded; with what it said was left behind.
    bool certain = false;
    std::vector<std::string> toldLeftBehind;
    // A newer restore has begun since: the copy's own end, told now, would
    // come after that restore's line; it is told only if it adds to the one
    // recorded.
    bool recorded = false;

    // Whether the copy's final report says no more than the line recorded.
    bool Repeats(const REPLACE_REPORT& final) const
    {
        return recorded && final.target == TargetState::Unchanged &&
               final.leftBehind == toldLeftBehind;
    }

    // What is known of a copy that has not returned: its last report, and
    // what the shared claim settles for certain.
    REPLACE_REPORT WhatIsKnown() const
    {
        REPLACE_REPORT known = latest;
        if (!shared)
            return known;
        switch (shared->control.claim.load()) {
        case REPLACE_CONTROL::kCancelled:
            if (known.stop == ReplaceStop::None) {
                known.stop = ReplaceStop::Cancelled;
                known.lastError = ERROR_REQUEST_ABORTED;
                known.posixError = 0;
            }
            known.target = TargetState::Unchanged;
            break;
        case REPLACE_CONTROL::kPublishing:
            if (known.target == TargetState::Unchanged)
                known.target = TargetState::NotKnownYet;
            break;
        case REPLACE_CONTROL::kPublished:
            known.target = TargetState::Replaced;
            break;
        default:
            break;
        }
        // A stage of a helper that ended is there until a helper removes it.
        if (known.stop == ReplaceStop::ProcessEnded && !known.finished &&
            !known.stagePath.empty() && known.target != TargetState::Replaced)
            known.leftBehind = {known.stagePath};
        return known;
    }
};

RestoreWorker::RestoreWorker(QWidget* window)
    : QObject(window), window(window), progressDelay(new QTimer(this)),
      progressTick(new QTimer(this)), grace(new QTimer(this))
{
    progressDelay->setSingleShot(true);
    progressDelay->setInterval(ProgressDelay);
    connect(progressDelay, &QTimer::timeout, this, &RestoreWorker::ShowProgress);
    progressTick->setInterval(ProgressInterval);
    connect(progressTick, &QTimer::timeout, this, &RestoreWorker::UpdateProgress);
    grace->setSingleShot(true);
    connect(grace, &QTimer::timeout, this, [this] {
        if (waiting)
            waiting->quit();
    });
}

RestoreWorker::~RestoreWorker()
{
    LeaveAll(0);
}

void RestoreWorker::PrepareAhead()
{
    if (prepared)
        return;
    std::error_code error;
    prepared = std::make_unique<HelperProcess>();
    preparedShared = prepared->Start<RestoreShared>(HelperProcess::Kind::Restore, error);
    if (!preparedShared)
        prepared.reset(); // the click starts one, and says why when it cannot
}

std::unique_ptr<HelperProcess> RestoreWorker::TakeHelper(RestoreShared*& shared,
                                                         std::error_code& error)
{
    if (prepared && prepared->Listening() && !prepared->Ended() &&
        prepared->StartedAs() == HelperProcess::Command(HelperProcess::Kind::Restore)) {
        shared = std::exchange(preparedShared, nullptr);
        return std::move(prepared);
    }
    prepared.reset(); // its standard input closes: it leaves
    auto helper = std::make_unique<HelperProcess>();
    shared = helper->Start<RestoreShared>(HelperProcess::Kind::Restore, error);
    if (!shared)
        return nullptr;
    return helper;
}

RestoreWorker::Attempt* RestoreWorker::Start(const RestoreJob& job)
{
    // The lines of copies still out stay before this restore's: one whose
    // outcome was told for certain adds no repeat of it after.
    for (const std::unique_ptr<Attempt>& older : attempts)
        if (older->certain && !older->recorded) {
            older->recorded = true;
            Reporter listening = Reporter::Listening;
            older->shared->reporter.compare_exchange_strong(listening, Reporter::Recorded);
        }
    auto attempt = std::make_unique<Attempt>();
    Attempt* raw = attempt.get();
    attempts.push_back(std::move(attempt));
    raw->installation = job.installation;
    raw->latest.sourcePath = job.source;
    raw->latest.targetPath = job.target;
    std::error_code error;
    raw->helper = TakeHelper(raw->shared, error);
    if (raw->helper && !raw->helper->Send(EncodeJob(job))) {
        // The helper waiting for it went away meanwhile: a fresh one.
        raw->helper = TakeHelper(raw->shared, error);
        if (raw->helper && !raw->helper->Send(EncodeJob(job))) {
            error = {errno, std::generic_category()};
            raw->helper.reset();
        }
    }
    if (!raw->helper) {
        raw->shared = nullptr;
        raw->latest.stop = ReplaceStop::ProcessNotStarted;
        raw->latest.lastError = StartFailure(error);
        raw->latest.posixError = error.value();
        // Empty only where the program cannot tell where it is installed, which
        // the click refuses before it gets here.
        const std::vector<std::string> command =
            HelperProcess::Command(HelperProcess::Kind::Restore);
        raw->latest.processPath = command.empty() ? std::string() : command.front();
        raw->latest.finished = true;
        raw->returned = true;
        return raw;
    }
    connect(raw->helper.get(), &HelperProcess::Received, this,
            [this, raw](const std::string& message) { Receive(raw, message); });
    connect(raw->helper.get(), &HelperProcess::Finished, this, [this, raw] { HelperEnded(raw); });
    return raw;
}

REPLACE_REPORT RestoreWorker::Run(const std::string& source, const std::string& target)
{
    const std::string installation = WindowsInstallationFolder();
    return RunJob({RestoreJob::Kind::Restore, installation, source, target, FILE_ATTRIBUTE_READONLY,
                   0, 0, UndoFolder(installation)});
}

REPLACE_REPORT RestoreWorker::Undo(const std::string& target)
{
    const std::string installation = WindowsInstallationFolder();
    return RunJob(
        {RestoreJob::Kind::Undo, installation, {}, target, 0, 0, 0, UndoFolder(installation)});
}

REPLACE_REPORT RestoreWorker::RunJob(RestoreJob job)
{
    Q_ASSERT(!IsRunning());
    closeRequested = false;
    endingSignal = 0;
    const TerminationSignals::Deferral deferral;
    QMetaObject::Connection onSignal;
    TerminationSignals* termination = TerminationSignals::Install();
    if (termination) {
        onSignal = connect(termination, &TerminationSignals::received, this, [this](int signal) {
            endingSignal = signal;
            Stop(StopReason::Signal);
        });
        connect(termination, &TerminationSignals::ending, this, &RestoreWorker::LeaveAll,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::DirectConnection));
    }

    current = Start(job);
    if (!current->returned) {
        // Without a window (--restore) there is no pointer to change and no progress to show.
        const std::unique_ptr<BusyCursor> busy = window ? std::make_unique<BusyCursor>() : nullptr;
        QEventLoop loop;
        waiting = &loop;
        if (window)
            progressDelay->start();
        loop.exec();
        progressDelay->stop();
        progressTick->stop();
        grace->stop();
        delete progress;
    }
    disconnect(onSignal);

    Attempt* attempt = std::exchange(current, nullptr);
    const REPLACE_REPORT report = attempt->returned ? attempt->latest : attempt->WhatIsKnown();
    if (attempt->returned)
        Forget(attempt); // else it goes on alone; LateReport tells the rest
    else if (attempt->shared &&
             attempt->shared->control.claim.load() == REPLACE_CONTROL::kCancelled) {
        attempt->certain = true; // the target stays as it is, whatever the copy does
        attempt->toldLeftBehind = report.leftBehind;
    }
    // The window stays for another try: its helper is started once it is idle.
    if (window && !report.Succeeded() && !closeRequested && endingSignal == 0)
        QTimer::singleShot(0, this, &RestoreWorker::PrepareAhead);
    return report;
}

void RestoreWorker::Receive(Attempt* attempt, const std::string& message)
{
    std::optional<REPLACE_REPORT> report = DecodeReport(message);
    if (!report || attempt->returned)
        return;
    attempt->latest = std::move(*report);
    if (attempt == current) {
        UpdateProgress(); // the bar shows every byte the step reported had copied
        emit Reported(attempt->latest);
    }
    if (attempt->latest.finished)
        Returned(attempt);
}

// The helper ended without its final report (killed, crashed): what it told
// last stands, the claim says whether the start-up file was replaced, and a
// fresh helper removes what it may have left and settles a rename it was in.
void RestoreWorker::HelperEnded(Attempt* attempt)
{
    if (attempt->returned)
        return;
    REPLACE_REPORT& report = attempt->latest;
    report = attempt->WhatIsKnown();
    report.stop = ReplaceStop::ProcessEnded;
    report.processEnd = attempt->helper->WaitStatus();
    report.processPath = attempt->helper->StartedAs().front();
    report.lastError = ERROR_REQUEST_ABORTED;
    report.posixError = 0;
    report.leftBehind.clear();
    // A copy that took the target's name before it told of its attributes
    // (its reports broke off) is looked at: the read-only attribute is told
    // as the disk holds it.
    const bool attributesKnown = report.step > ReplaceStep::SetAttributes;
    if (report.step < ReplaceStep::Stage ||
        (report.target == TargetState::Replaced && attributesKnown)) {
        report.finished = true; // no stage of its own can remain
        Returned(attempt);
        return;
    }
    RestoreShared* cleanerShared = nullptr;
    std::error_code error;
    attempt->cleaner = TakeHelper(cleanerShared, error);
    const RestoreJob job{RestoreJob::Kind::CleanUp,
                         attempt->installation,
                         {},
                         report.targetPath,
                         0,
                         attempt->shared->control.stageDevice.load(),
                         attempt->shared->control.stageInode.load(),
                         {}};
    if (!attempt->cleaner || !attempt->cleaner->Send(EncodeJob(job))) {
        attempt->cleaner.reset();
        if (!report.stagePath.empty())
            report.leftBehind = {report.stagePath};
        report.finished = true;
        Returned(attempt);
        return;
    }
    connect(attempt->cleaner.get(), &HelperProcess::Received, this,
            [this, attempt](const std::string& message) { CleanedUp(attempt, message); });
    connect(attempt->cleaner.get(), &HelperProcess::Finished, this,
            [this, attempt] { CleanedUp(attempt, {}); });
    // A clean-up held up by the drive is not waited for long.
    if (attempt == current && !grace->isActive())
        grace->start(CancelGrace);
}

// The fresh helper's report of what it removed and what it found in the
// target's place; empty when it ended without one.
void RestoreWorker::CleanedUp(Attempt* attempt, const std::string& message)
{
    if (attempt->returned)
        return;
    REPLACE_REPORT& report = attempt->latest;
    const std::optional<REPLACE_REPORT> cleanUp = DecodeReport(message);
    if (cleanUp && cleanUp->stop == ReplaceStop::None) {
        report.leftBehind = cleanUp->leftBehind;
        if (!cleanUp->stagePath.empty())
            report.stagePath = cleanUp->stagePath;
        if (report.target == TargetState::NotKnownYet)
            report.target = cleanUp->target;
        if (report.target == TargetState::Replaced && cleanUp->target == TargetState::Replaced)
            report.readOnlyRecorded = cleanUp->readOnlyRecorded;
    } else if (!report.stagePath.empty()) {
        report.leftBehind = {report.stagePath};
    }
    report.finished = true;
    Returned(attempt);
}

void RestoreWorker::Returned(Attempt* attempt)
{
    attempt->returned = true;
    if (attempt == current) {
        if (waiting)
            waiting->quit();
        return;
    }
    const REPLACE_REPORT final = attempt->latest;
    const std::string installation = attempt->installation;
    const bool repeats = attempt->Repeats(final);
    Forget(attempt);
    if (!repeats)
        emit LateReport(final, installation);
}

void RestoreWorker::Forget(Attempt* attempt)
{
    for (auto it = attempts.begin(); it != attempts.end(); ++it) {
        if (it->get() != attempt)
            continue;
        // Its helpers' own signals may be on the stack: they go once those
        // return, or with this object at the latest.
        for (std::unique_ptr<HelperProcess>* helper : {&attempt->helper, &attempt->cleaner})
            if (*helper) {
                disconnect(helper->get(), nullptr, this, nullptr);
                (*helper)->setParent(this);
                helper->release()->deleteLater();
            }
        attempts.erase(it);
        return;
    }
}

void RestoreWorker::Stop(StopReason reason)
{
    if (!current || current->returned)
        return;
    closeRequested = closeRequested || reason == StopReason::Close;
    if (grace->isActive())
        return;
    const bool granted = current->shared->control.Cancel();
    if (progress)
        granted ? progress->ShowCancelling() : progress->ShowFinishing();
    grace->start(granted ? CancelGrace : PublishGrace);
}

RestoreProgress* RestoreWorker::Progress() const
{
    return progress;
}

void RestoreWorker::ShowProgress()
{
    if (!current || current->returned)
        return;
    progress = new RestoreProgress(window);
    connect(progress, &RestoreProgress::canceled, this, [this] { Stop(StopReason::Cancel); });
    if (grace->isActive())
        current->shared->control.CancelRequested() ? progress->ShowCancelling()
                                                   : progress->ShowFinishing();
    UpdateProgress();
    progress->show();
    progressTick->start();
}

void RestoreWorker::UpdateProgress()
{
    if (progress && current && current->shared)
        progress->SetProgress(current->shared->control.copied, current->shared->control.total,
                              current->latest.step >= ReplaceStep::Copy);
}

// The program ends (signal != 0: by that signal) or the window goes: copies
// still out are left to record their own lines, unless their final report is
// here already.
void RestoreWorker::LeaveAll(int signal)
{
    if (current && signal != 0 && !current->returned)
        WriteRecordLine(SignalEndLine(signal, current->WhatIsKnown()));
    for (const std::unique_ptr<Attempt>& attempt : attempts) {
        HelperProcess* helper = attempt->helper.get();
        if (attempt->returned || !helper || !helper->Listening())
            continue;
        disconnect(helper, nullptr, this, nullptr);
        // Recorded stays: the helper adds a line only when one is due.
        Reporter before = Reporter::Listening;
        if (!attempt->shared->reporter.compare_exchange_strong(before, Reporter::Orphaned) &&
            before == Reporter::Delivered) {
            connect(helper, &HelperProcess::Received, this, [&attempt](const std::string& message) {
                const std::optional<REPLACE_REPORT> report = DecodeReport(message);
                if (report && report->finished && !attempt->Repeats(*report))
                    RecordRestore(*report, attempt->installation);
            });
            helper->Drain();
            disconnect(helper, nullptr, this, nullptr);
        }
        helper->Abandon();
    }
    prepared.reset();
}
