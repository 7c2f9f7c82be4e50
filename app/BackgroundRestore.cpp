/*
 * Runs one blocking restore call on a worker thread and keeps the window's thread in a nested
 * event loop until that call returns or is given up on. Both sides meet in a reference-counted
 * Shared block: the worker fills in progress and results, the window's thread sets the cancel and
 * abandon flags. Three timers drive the waiting side: one brings up the progress window, one polls
 * the counters, one ends the wait after a stop. A fresh block for each run keeps a late worker
 * from touching a later run.
 */
#include "app/BackgroundRestore.h"

#include "app/RestoreProgress.h"
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>
#include <utility>

// What the worker and the window's thread share. The worker writes the
// result fields before it sets done; the window's thread reads them only
// after seeing done.
struct BackgroundRestore::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> done{false};
    std::atomic<bool> totalKnown{false};
    std::atomic<std::uint64_t> copied{0};
    std::atomic<std::uint64_t> total{0};
    BOOL succeeded = FALSE;
    DWORD lastError = ERROR_SUCCESS;
    REPLACE_REPORT report;
    QPointer<QEventLoop> loop; // touched on the window's thread only

    // Before the first progress report both counters are 0, and 0 >= 0 would pass for a finished
    // copy; totalKnown rules that out, while a reported 0 of 0 does count as complete.
    bool CopyComplete() const { return totalKnown && copied >= total; }
};

namespace
{

constexpr std::chrono::milliseconds ProgressInterval{50};

std::atomic<int> Workers{0};

} // namespace

BackgroundRestore::BackgroundRestore(QWidget* window)
    : QObject(window), window(window), progressDelay(new QTimer(this)),
      progressTick(new QTimer(this)), cancelGrace(new QTimer(this))
{
    progressDelay->setSingleShot(true);
    progressDelay->setInterval(ProgressDelay);
    connect(progressDelay, &QTimer::timeout, this, &BackgroundRestore::ShowProgress);
    progressTick->setInterval(ProgressInterval);
    connect(progressTick, &QTimer::timeout, this, &BackgroundRestore::UpdateProgress);
    cancelGrace->setSingleShot(true);
    cancelGrace->setInterval(CancelGrace);
    connect(cancelGrace, &QTimer::timeout, this, &BackgroundRestore::GiveUpWaiting);
}

BackgroundRestore::~BackgroundRestore()
{
    // A window deleted while its restore runs: the worker must not publish.
    if (shared)
        shared->cancel = true;
}

RestoreRunResult BackgroundRestore::Run(RestoreCall call)
{
    Q_ASSERT(!IsRunning());
    shared = std::make_shared<Shared>();
    closeRequested = false;
    endingSignal = 0;
    const TerminationSignals::Deferral deferral;
    QMetaObject::Connection onSignal;
    if (TerminationSignals* termination = TerminationSignals::Install())
        onSignal = connect(termination, &TerminationSignals::received, this, [this](int signal) {
            endingSignal = signal;
            Stop(StopReason::Signal);
        });

    ++Workers; // counted before it starts, so that a test never sees it early
    std::thread worker;
    try {
        worker = std::thread(Work, shared, std::move(call));
    } catch (...) {
        // No thread to wait for: nothing may stay marked as running.
        --Workers;
        shared.reset();
        disconnect(onSignal);
        throw;
    }
    // After the start: the X cursor theme is read while the worker copies.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // A worker that finishes before exec() starts is not missed: either done is seen and the loop
    // is skipped, or the queued quit is delivered inside exec(). A quit delivered after the loop
    // is gone finds loop null and does nothing.
    QEventLoop waiting;
    shared->loop = &waiting;
    progressDelay->start();
    if (!shared->done)
        waiting.exec();

    progressDelay->stop();
    progressTick->stop();
    cancelGrace->stop();
    delete progress;
    shared->loop = nullptr;
    QGuiApplication::restoreOverrideCursor();
    disconnect(onSignal);

    RestoreRunResult result;
    result.closeRequested = closeRequested;
    result.endingSignal = endingSignal;
    result.copyComplete = shared->CopyComplete();
    // done decides here, not the way the loop ended, so a call that returned just as the grace ran
    // out still hands over its result.
    result.layerReturned = shared->done;
    if (result.layerReturned) {
        worker.join();
        result.succeeded = shared->succeeded;
        result.lastError = shared->lastError;
        result.report = std::move(shared->report);
    } else {
        // However the wait ended, a worker left behind must stay silent.
        shared->cancel = true;
        shared->abandoned = true;
        worker.detach();
    }
    // A detached worker holds its own reference, so the block outlives this reset; IsRunning()
    // turns false here.
    shared.reset();
    return result;
}

RestoreProgress* BackgroundRestore::Progress() const
{
    return progress;
}

int BackgroundRestore::WorkersInLayer()
{
    return Workers;
}

void BackgroundRestore::Stop(StopReason reason)
{
    if (!IsRunning())
        return;
    closeRequested = closeRequested || reason == StopReason::Close;
    shared->cancel = true;
    if (progress)
        progress->ShowCancelling();
    // Repeated stops do not extend the wait: while the grace runs, a further one leaves the timer
    // alone.
    if (!cancelGrace->isActive())
        cancelGrace->start();
}

void BackgroundRestore::ShowProgress()
{
    if (!IsRunning() || shared->done)
        return;
    progress = new RestoreProgress(window);
    connect(progress, &RestoreProgress::cancelRequested, this,
            [this] { Stop(StopReason::Cancel); });
    // A stop can come before the window does: one at 200 ms finds no window, which then appears at
    // 500 ms and must open as cancelling; the grace ends at 1200 ms.
    if (shared->cancel)
        progress->ShowCancelling();
    UpdateProgress();
    progress->show();
    progressTick->start();
}

void BackgroundRestore::UpdateProgress()
{
    if (progress && IsRunning())
        progress->SetProgress(shared->copied, shared->total, shared->totalKnown);
}

void BackgroundRestore::GiveUpWaiting()
{
    if (!IsRunning())
        return;
    // Told first, so that a worker returning from now on stays silent.
    shared->abandoned = true;
    if (shared->loop)
        shared->loop->quit();
}

void BackgroundRestore::Work(const std::shared_ptr<Shared>& shared, const RestoreCall& call)
{
    TerminationSignals::BlockInThisThread();
    const CopyProgress progress = [&shared](std::uint64_t copied, std::uint64_t total) {
        shared->copied = copied;
        shared->total = total;
        // Set last, so that a reader that sees it true also sees a reported total instead of the
        // initial 0.
        shared->totalKnown = true;
        return !shared->cancel;
    };
    REPLACE_REPORT report;
    const BOOL succeeded = call(progress, &shared->cancel, &report);
    --Workers;
    // The last error belongs to the calling thread, so it has to be fetched here and carried over.
    shared->lastError = GetLastError();
    shared->succeeded = succeeded;
    shared->report = std::move(report);
    shared->done = true;
    if (!shared->abandoned)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared] {
                if (shared->loop)
                    shared->loop->quit();
            },
            Qt::QueuedConnection);
}
