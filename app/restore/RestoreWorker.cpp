#include "app/restore/RestoreWorker.h"

#include "app/restore/RestoreProgress.h"
#include "app/restore/TerminationSignals.h"
#include "app/worker/BusyCursor.h"
#include "app/worker/ChildTask.h"
#include "text/RecordLine.h"
#include "text/RestoreRecord.h"
#include "text/RestoreTexts.h"
#include "winfile/SysUtils.h"

#include <QDataStream>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <type_traits>

namespace
{

constexpr std::chrono::milliseconds ProgressInterval{50};

// Who records the final line of a copy: the window while it listens, the
// copy itself once the window has left it. Whoever comes second learns it
// from this exchange, so exactly one of them records.
enum Reporter : std::uint32_t { Listening, Delivered, Orphaned };

// What the window and the copy's process share.
struct Shared {
    REPLACE_CONTROL control;
    std::atomic<std::uint32_t> reporter{Listening};
};

// The report's fields, listed once for both directions of the pipe.
template <typename Archive, typename Report> void Fields(Archive& archive, Report& r)
{
    archive(r.sourcePath)(r.targetPath)(r.sourceHostPath)(r.targetHostPath)(r.step)(r.stop)(
        r.sourceProblem)(r.readSide)(r.lastError)(r.posixError)(r.target)(r.targetExisted)(
        r.readOnlyRecorded)(r.owner)(r.stagePath)(r.leftBehind)(r.finished);
}

template <typename T>
concept Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

struct Writer {
    QDataStream& stream;
    Writer& operator()(const std::string& text)
    {
        stream << QByteArray::fromStdString(text);
        return *this;
    }
    Writer& operator()(const std::vector<std::string>& texts)
    {
        stream << quint32(texts.size());
        for (const std::string& text : texts)
            (*this)(text);
        return *this;
    }
    template <Scalar T> Writer& operator()(T value)
    {
        stream << static_cast<qint64>(value);
        return *this;
    }
};

struct Reader {
    QDataStream& stream;
    Reader& operator()(std::string& text)
    {
        QByteArray bytes;
        stream >> bytes;
        text = bytes.toStdString();
        return *this;
    }
    Reader& operator()(std::vector<std::string>& texts)
    {
        quint32 count = 0;
        stream >> count;
        texts.clear();
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
            (*this)(texts.emplace_back());
        return *this;
    }
    template <Scalar T> Reader& operator()(T& value)
    {
        qint64 raw = 0;
        stream >> raw;
        value = static_cast<T>(raw);
        return *this;
    }
};

QByteArray Encode(const REPLACE_REPORT& report)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    Writer writer{stream};
    Fields(writer, report);
    return bytes;
}

bool Decode(const QByteArray& bytes, REPLACE_REPORT& report)
{
    QDataStream stream(bytes);
    Reader reader{stream};
    Fields(reader, report);
    return stream.status() == QDataStream::Ok;
}

// The copy, in its own process: every step goes to the window as it happens,
// and the final report to whoever records it.
void CopyInChild(const std::string& source, const std::string& target,
                 const std::string& installation, Shared& shared, ChildTask::Channel& channel)
{
    REPLACE_REPORT report;
    ReplaceFileWithCopyA(source.c_str(), target.c_str(), FILE_ATTRIBUTE_READONLY, &shared.control,
                         &report,
                         [&channel](const REPLACE_REPORT& soFar) { channel.Send(Encode(soFar)); });
    const bool delivered = channel.Send(Encode(report));
    if (shared.reporter.exchange(Delivered) == Orphaned || !delivered)
        RecordRestore(report, installation);
}

} // namespace

struct RestoreWorker::Attempt {
    std::unique_ptr<ChildTask> task;
    Shared* shared = nullptr;
    std::string installation;
    REPLACE_REPORT latest; // as the copy last told it
    bool returned = false; // the final report has arrived

    // What is known of a copy that has not returned: its last report, and
    // what the shared claim settles for certain.
    REPLACE_REPORT WhatIsKnown() const
    {
        REPLACE_REPORT known = latest;
        switch (shared->control.claim.load()) {
        case REPLACE_CONTROL::kCancelled:
            known.stop = ReplaceStop::Cancelled;
            known.target = TargetState::Unchanged;
            known.lastError = ERROR_REQUEST_ABORTED;
            known.posixError = 0;
            break;
        case REPLACE_CONTROL::kPublishing:
            if (known.target == TargetState::Unchanged)
                known.target = TargetState::NotKnownYet;
            break;
        default:
            break;
        }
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

RestoreWorker::Attempt* RestoreWorker::Start(const std::string& source, const std::string& target)
{
    auto attempt = std::make_unique<Attempt>();
    attempt->installation = WindowsInstallationFolder();
    attempt->latest.sourcePath = source;
    attempt->latest.targetPath = target;
    attempt->task = std::make_unique<ChildTask>();
    Attempt* raw = attempt.get();
    connect(raw->task.get(), &ChildTask::Received, this,
            [this, raw](const QByteArray& message) { Receive(raw, message); });
    connect(raw->task.get(), &ChildTask::Finished, this, [this, raw] { ChildEnded(raw); });
    bool started = false;
    try {
        raw->shared = &raw->task->Share<Shared>();
        started = raw->task->Start([source, target, installation = raw->installation,
                                    shared = raw->shared](ChildTask::Channel& channel) {
            CopyInChild(source, target, installation, *shared, channel);
        });
    } catch (const std::system_error& error) {
        errno = error.code().value();
    }
    if (!started) {
        // No process for the copy (the system is out of processes or memory).
        raw->latest.stop = ReplaceStop::Failed;
        raw->latest.lastError = ERROR_NOT_ENOUGH_MEMORY;
        raw->latest.posixError = errno;
        raw->latest.finished = true;
        raw->returned = true;
    }
    attempts.push_back(std::move(attempt));
    return raw;
}

REPLACE_REPORT RestoreWorker::Run(const std::string& source, const std::string& target)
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

    current = Start(source, target);
    if (!current->returned) {
        const BusyCursor busy;
        QEventLoop loop;
        waiting = &loop;
        progressDelay->start();
        loop.exec();
        progressDelay->stop();
        progressTick->stop();
        grace->stop();
        delete progress;
    }
    disconnect(onSignal);

    Attempt* attempt = std::exchange(current, nullptr);
    if (!attempt->returned)
        return attempt->WhatIsKnown(); // it goes on alone; LateReport tells the rest
    const REPLACE_REPORT report = attempt->latest;
    Forget(attempt);
    return report;
}

void RestoreWorker::Receive(Attempt* attempt, const QByteArray& message)
{
    REPLACE_REPORT report;
    if (!Decode(message, report) || attempt->returned)
        return;
    attempt->latest = std::move(report);
    if (attempt->latest.finished)
        Returned(attempt);
}

void RestoreWorker::ChildEnded(Attempt* attempt)
{
    if (attempt->returned)
        return;
    // The copy's process ended without its final report (it crashed or was
    // killed): what it last told stands, and nothing more will change.
    REPLACE_REPORT& report = attempt->latest;
    report.stop = ReplaceStop::Failed;
    report.lastError = ERROR_REQUEST_ABORTED;
    report.posixError = 0;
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
    Forget(attempt);
    emit LateReport(final, installation);
}

void RestoreWorker::Forget(Attempt* attempt)
{
    for (auto it = attempts.begin(); it != attempts.end(); ++it) {
        if (it->get() != attempt)
            continue;
        disconnect(attempt->task.get(), nullptr, this, nullptr);
        // Its own signal may be on the stack: it goes once that returns.
        attempt->task.release()->deleteLater();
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
    connect(progress, &RestoreProgress::cancelRequested, this,
            [this] { Stop(StopReason::Cancel); });
    if (grace->isActive())
        current->shared->control.CancelRequested() ? progress->ShowCancelling()
                                                   : progress->ShowFinishing();
    UpdateProgress();
    progress->show();
    progressTick->start();
}

void RestoreWorker::UpdateProgress()
{
    if (progress && current)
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
        if (attempt->returned || !attempt->task)
            continue;
        disconnect(attempt->task.get(), nullptr, this, nullptr);
        if (attempt->shared->reporter.exchange(Orphaned) == Delivered) {
            connect(attempt->task.get(), &ChildTask::Received, this,
                    [&attempt](const QByteArray& message) {
                        REPLACE_REPORT report;
                        if (Decode(message, report) && report.finished)
                            RecordRestore(report, attempt->installation);
                    });
            attempt->task->Drain();
            disconnect(attempt->task.get(), nullptr, this, nullptr);
        }
        attempt->task->Abandon();
    }
}
