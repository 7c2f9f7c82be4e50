#pragma once

#include "winfile/ReplaceFile.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class HelperProcess;
class QEventLoop;
class QTimer;
class QWidget;
class RestoreProgress;
struct RestoreShared;
struct RestoreJob;

// Runs the restore in the restore helper (helpers/restore), a process of its
// own started ahead of need, while the window keeps answering: the busy
// pointer once the copy has taken BusyCursor::Delay, after ProgressDelay a
// progress window with Cancel. Run() returns the report once the copy has
// returned, like a blocking call, so that the handler reads as straight-line
// code.
//
// A stop (Cancel, a close request, a termination signal) cancels the copy
// unless its rename has begun; that one it lets finish. A drive that never
// answers holds up neither the window nor the program's end: should the copy
// not come back within CancelGrace of a cancel (PublishGrace of a refused
// one), Run() returns what is known so far (report.finished false; a cancel
// that was granted makes it Cancelled with the target Unchanged, for certain)
// and the copy goes on alone. Its final report still reaches the window
// (LateReport); once nobody listens any more (the program ends, however), the
// helper records its own line.
//
// A helper that ends without its final report (killed, crashed) is told as
// ProcessEnded, the target's state settled from the publish claim; once it
// may have left a stage, a fresh helper removes what it left and settles a
// rename it was in.
class RestoreWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds ProgressDelay{500};
    static constexpr std::chrono::milliseconds CancelGrace{1000};
    static constexpr std::chrono::milliseconds PublishGrace{5000};

    enum class StopReason { Cancel, Close, Signal };

    // Without a window (nullptr: --restore), no busy pointer, no progress window, and no helper
    // started ahead for another try.
    explicit RestoreWorker(QWidget* window);
    // Every copy still out is left to record its own line.
    ~RestoreWorker() override;

    // Starts the helper the next Run() hands its job to, unless one waits
    // already; so that a click costs a message, not a process.
    void PrepareAhead();

    // Replaces target by a read-only copy of source (Windows paths) in the
    // installation chosen now.
    // The file replaced is kept for an undo (UndoFolder).
    REPLACE_REPORT Run(const std::string& source, const std::string& target);
    // Puts back what the last restore of the installation chosen now replaced
    // at target, the same way (see helpers/restore/KeptFiles.h).
    REPLACE_REPORT Undo(const std::string& target);
    bool IsRunning() const { return current != nullptr; }
    void Stop(StopReason reason);

    // Of the last Run(): whether a close was asked for meanwhile, and the
    // termination signal received meanwhile (0: none).
    bool CloseRequested() const { return closeRequested; }
    int EndingSignal() const { return endingSignal; }

    // The progress window while it is shown, for tests.
    RestoreProgress* Progress() const;

signals:
    // The running copy has moved on (a step, a stage named, the target's state).
    void Reported(const REPLACE_REPORT& soFar);
    // A copy Run() stopped waiting for has returned; the report is final.
    void LateReport(const REPLACE_REPORT& report, const std::string& installation);

private:
    struct Attempt;

    std::unique_ptr<HelperProcess> TakeHelper(RestoreShared*& shared, std::error_code& error);
    REPLACE_REPORT RunJob(RestoreJob job);
    Attempt* Start(const RestoreJob& job);
    void Receive(Attempt* attempt, const std::string& message);
    void HelperEnded(Attempt* attempt);
    void CleanedUp(Attempt* attempt, const std::string& message);
    void Returned(Attempt* attempt);
    void ShowProgress();
    void UpdateProgress();
    void LeaveAll(int signal);
    void Forget(Attempt* attempt);

    QWidget* window;
    std::unique_ptr<HelperProcess> prepared;
    RestoreShared* preparedShared = nullptr;
    std::vector<std::unique_ptr<Attempt>> attempts; // the one running, and those still out
    Attempt* current = nullptr;
    QPointer<QEventLoop> waiting;
    QTimer* progressDelay;
    QTimer* progressTick;
    QTimer* grace;
    QPointer<RestoreProgress> progress;
    bool closeRequested = false;
    int endingSignal = 0;
};
