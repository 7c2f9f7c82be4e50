#include "app/installations/SearchTask.h"

#include "app/worker/ChildTask.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// Often enough that a silent path is noticed close to the bound, rarely
// enough to cost nothing.
constexpr int kSampleMs = 250;

// What the child shows of its progress without a message.
struct Progress {
    std::atomic<std::uint64_t> sequence; // bumped before and after the path is written
    std::atomic<std::uint32_t> stop;     // set by the window: pass everything over
    std::uint32_t length;
    char path[PATH_MAX];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

enum class Message : quint8 { Found, Done };

bool Below(const std::string& path, const std::string& folder)
{
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string String(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The child's side.
class ChildObserver final : public SearchObserver
{
public:
    ChildObserver(Progress& progress, ChildTask::Channel& channel,
                  const std::vector<std::string>& silent)
        : progress(progress), channel(channel), silent(silent)
    {
    }

    bool Look(const std::string& path) override
    {
        if (progress.stop.load(std::memory_order_relaxed) != 0)
            return false;
        if (std::any_of(silent.begin(), silent.end(),
                        [&](const std::string& folder) { return Below(path, folder); }))
            return false;
        progress.sequence.fetch_add(1, std::memory_order_acq_rel);
        progress.length = static_cast<std::uint32_t>(std::min(path.size(), sizeof progress.path));
        std::memcpy(progress.path, path.data(), progress.length);
        progress.sequence.fetch_add(1, std::memory_order_release);
        return true;
    }

    // Sent in batches: one write per installation would cost more than
    // finding it. What a stalled child never sent, its successor finds again.
    void Found(const WindowsInstallation& installation) override
    {
        if (batch.isEmpty())
            batchStream << quint8(Message::Found);
        batchStream << Bytes(installation.folder) << Bytes(installation.name)
                    << Bytes(installation.launcher);
        if (++batched == kBatch)
            Flush();
    }

    void Flush()
    {
        if (batched > 0)
            channel.Send(batch);
        batch.clear();
        batchStream.device()->seek(0);
        batched = 0;
    }

    void Done()
    {
        Flush();
        QByteArray message;
        QDataStream(&message, QIODevice::WriteOnly) << quint8(Message::Done);
        channel.Send(message);
    }

private:
    static constexpr int kBatch = 256;

    Progress& progress;
    ChildTask::Channel& channel;
    const std::vector<std::string>& silent;
    QByteArray batch;
    QDataStream batchStream{&batch, QIODevice::WriteOnly};
    int batched = 0;
};

using Job = std::function<void(ChildObserver&)>;

// Esc in the window, while the look runs.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QWidget* window, std::function<void()> onEscape)
        : window(window), onEscape(std::move(onEscape))
    {
        qApp->installEventFilter(this);
    }
    ~EscapeFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(target);
        if (event->type() == QEvent::KeyPress && widget && window &&
            widget->window() == window->window() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            onEscape();
            return true;
        }
        return false;
    }

private:
    QWidget* window;
    std::function<void()> onEscape;
};

// The window's side: one child after another until the job has been done,
// passing over what did not answer.
class Looking : public QObject
{
public:
    explicit Looking(Job job) : job(std::move(job))
    {
        watch.setInterval(kSampleMs);
        connect(&watch, &QTimer::timeout, this, &Looking::Sample);
    }

    LookResult Run(QWidget* window)
    {
        EscapeFilter escape(window, [this] { End(LookResult::End::Cancelled); });
        // Unless something below ends the loop, it is the application quitting.
        result.end = LookResult::End::WindowClosed;
        if (StartChild()) {
            watch.start();
            loop.exec();
        }
        watch.stop();
        LeaveChild();
        return std::move(result);
    }

private:
    bool StartChild()
    {
        task = std::make_unique<ChildTask>();
        progress = &task->Share<Progress>();
        connect(task.get(), &ChildTask::Received, this, &Looking::Receive);
        connect(task.get(), &ChildTask::Finished, this, &Looking::ChildEnded);
        done = false;
        lastSequence = 0;
        sinceChange.start();
        const pid_t window = ::getpid();
        Progress* shared = progress;
        const std::vector<std::string> silent = result.silent;
        const bool started = task->Start([shared, silent, window, this](ChildTask::Channel& ch) {
            // A child stuck in the kernel ends once it is let go, when the
            // program has ended before it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != window)
                return;
            ChildObserver observer(*shared, ch, silent);
            job(observer);
            observer.Done();
        });
        if (!started) {
            result.error = errno;
            End(LookResult::End::Failed);
        }
        return started;
    }

    // Leaves the child behind: told to pass everything over, heard no more.
    void LeaveChild()
    {
        if (!task)
            return;
        progress->stop.store(1, std::memory_order_relaxed);
        task->Abandon();
        // Kept until the look ends: this may run in the task's own signal.
        left.push_back(std::move(task));
        progress = nullptr;
    }

    void Receive(const QByteArray& message)
    {
        QDataStream in(message);
        quint8 kind = 0;
        in >> kind;
        switch (Message(kind)) {
        case Message::Found:
            while (!in.atEnd()) {
                QByteArray folder, name, launcher;
                in >> folder >> name >> launcher;
                if (in.status() != QDataStream::Ok)
                    break;
                WindowsInstallation found{String(folder), String(name), String(launcher)};
                // A child after a silent path finds again what its predecessor sent.
                if (received.insert(found.folder).second)
                    result.found.push_back(std::move(found));
            }
            break;
        case Message::Done:
            done = true;
            break;
        }
    }

    void ChildEnded()
    {
        if (done) {
            End(LookResult::End::Done);
            return;
        }
        // Ended without finishing (killed, say): what it was looking at is
        // passed over like a path that does not answer.
        PassOverAndGoOn();
    }

    void Sample()
    {
        if (!progress)
            return;
        const std::uint64_t sequence = progress->sequence.load(std::memory_order_acquire);
        if (sequence != lastSequence) {
            lastSequence = sequence;
            sinceChange.restart();
            return;
        }
        if (sinceChange.hasExpired(std::chrono::milliseconds(kSilenceBound).count()))
            PassOverAndGoOn();
    }

    void PassOverAndGoOn()
    {
        const std::optional<std::string> path = LastPath();
        LeaveChild();
        if (!path ||
            std::find(result.silent.begin(), result.silent.end(), *path) != result.silent.end()) {
            End(LookResult::End::Failed);
            return;
        }
        result.silent.push_back(*path);
        StartChild();
    }

    // The path the child looked at last; none before its first look.
    std::optional<std::string> LastPath() const
    {
        const std::uint64_t before = progress->sequence.load(std::memory_order_acquire);
        const std::string path(progress->path, std::min<std::size_t>(progress->length, PATH_MAX));
        // A read-modify-write that adds nothing: the copy above cannot move
        // after it (as after an acquire fence, which ThreadSanitizer does not
        // model).
        const std::uint64_t after = progress->sequence.fetch_add(0, std::memory_order_acq_rel);
        if (before == 0 || before != after || before % 2 != 0)
            return std::nullopt;
        return path;
    }

    void End(LookResult::End end)
    {
        result.end = end;
        loop.quit();
    }

    Job job;
    LookResult result;
    std::unordered_set<std::string> received; // the folders in result.found
    QEventLoop loop;
    QTimer watch;
    std::unique_ptr<ChildTask> task;
    std::vector<std::unique_ptr<ChildTask>> left; // children left behind
    Progress* progress = nullptr;
    bool done = false;
    std::uint64_t lastSequence = 0;
    QElapsedTimer sinceChange;
};

} // namespace

LookResult SearchInChild(const SearchRoots& roots, QWidget* window)
{
    return Looking([roots](ChildObserver& observer) { SearchInstallations(roots, observer); })
        .Run(window);
}
