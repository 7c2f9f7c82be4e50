#pragma once

#include "winfile/ReplaceFile.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
class QTimer;
class QWidget;
class RestoreProgress;

// The layer's restore call, as the handler makes it; it runs on a worker.
using RestoreCall = std::function<BOOL(const CopyProgress& progress,
                                       const std::atomic<bool>* cancel, REPLACE_REPORT* report)>;

struct RestoreRunResult {
    bool layerReturned = true; // false: cancelled, and the call did not return in time
    BOOL succeeded = FALSE;
    DWORD lastError = ERROR_SUCCESS;
    REPLACE_REPORT report;
    bool copyComplete = false;   // every byte was copied (known even when the call hangs)
    bool closeRequested = false; // "Quit" or the window manager asked to close meanwhile
    int endingSignal = 0;        // a signal asked the program to end meanwhile
};

// Runs a restore off the window's thread while the window keeps answering:
// a busy cursor at once, after ProgressDelay a modal progress window with
// Cancel. Run() returns when the call has returned, like a blocking call, so
// the handler reads as straight-line code.
//
// A stop (Cancel, a close request, a termination signal) sets the call's
// cancel flag. A call that does not return within CancelGrace after that is
// stuck in the kernel (a read that never returns): Run() stops waiting and
// abandons it. The layer looks at the flag before it publishes, so an
// abandoned call can no longer change the start-up file; its thread is
// detached and never joined, so that it cannot hold up the program's exit.
class BackgroundRestore : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds ProgressDelay{500};
    static constexpr std::chrono::milliseconds CancelGrace{1000};

    enum class StopReason { Cancel, Close, Signal };

    explicit BackgroundRestore(QWidget* window);
    ~BackgroundRestore() override;

    RestoreRunResult Run(RestoreCall call);
    bool IsRunning() const { return shared != nullptr; }
    void Stop(StopReason reason);

    // The progress window while it is shown, for tests.
    RestoreProgress* Progress() const;

    // Workers of any window still inside the layer's call, abandoned ones
    // included; tests wait for 0 before they put back a system call.
    static int WorkersInLayer();

private:
    struct Shared;

    static void Work(const std::shared_ptr<Shared>& shared, const RestoreCall& call);
    void ShowProgress();
    void UpdateProgress();
    void GiveUpWaiting();

    QWidget* window;
    std::shared_ptr<Shared> shared; // of the run under way
    QTimer* progressDelay;
    QTimer* progressTick;
    QTimer* cancelGrace;
    QPointer<RestoreProgress> progress;
    bool closeRequested = false;
    int endingSignal = 0;
};
