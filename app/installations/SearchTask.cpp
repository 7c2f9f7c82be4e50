#include "app/installations/SearchTask.h"

#include "app/helper-process/HelperProcess.h"
#include "search-protocol/SearchProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

namespace
{

// Often enough that a silent path is noticed close to the bound, rarely
// enough to cost nothing.
constexpr int kSampleMs = 250;

// Esc in the window, while the look runs.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QWidget* window, std::function<void()> onEscape)
        : window(window), onEscape(std::move(onEscape))
    {
        // Without a window (a listing) there may be no widgets' application at all.
        if (window)
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeFilter() override { QCoreApplication::instance()->removeEventFilter(this); }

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
    QPointer<QWidget> window;
    std::function<void()> onEscape;
};

// The program's side: one helper after another until the search has been
// done, passing over what did not answer.
class Looking : public QObject
{
public:
    Looking(const SearchRoots& roots, const SearchOptions& options) : roots(roots), options(options)
    {
        watch.setInterval(kSampleMs);
        connect(&watch, &QTimer::timeout, this, &Looking::Sample);
    }

    LookResult Run(QWidget* window)
    {
        EscapeFilter escape(window, [this] { End(LookResult::End::Cancelled); });
        // Unless something below ends the loop, it is the application quitting.
        result.end = LookResult::End::WindowClosed;
        if (StartHelper()) {
            watch.start();
            loop.exec();
        }
        watch.stop();
        StopHelper();
        return std::move(result);
    }

private:
    bool StartHelper()
    {
        helper = std::make_unique<HelperProcess>();
        std::error_code error;
        progress = helper->Start<SearchProgress>(HelperProcess::Kind::Search, error);
        const QByteArray job = EncodeSearchJob({roots, result.silent, options});
        if (!progress || !helper->Send(job.toStdString())) {
            result.error = error ? error.value() : errno;
            helper.reset();
            progress = nullptr;
            End(LookResult::End::Failed);
            return false;
        }
        connect(helper.get(), &HelperProcess::Received, this, &Looking::Receive);
        connect(helper.get(), &HelperProcess::Finished, this, &Looking::HelperEnded);
        done = false;
        lastSequence = lastHeartbeat = 0;
        sinceChange.start();
        return true;
    }

    // A helper that is no longer wanted is killed at once: one stuck in the
    // kernel goes when the kernel lets it, one still parsing stops now.
    void StopHelper()
    {
        if (!helper)
            return;
        helper->Kill();
        // This may run in the helper's own signal: it goes with the search.
        stopped.push_back(std::move(helper));
        progress = nullptr;
    }

    void Receive(const std::string& bytes)
    {
        const std::optional<SearchMessage> message =
            DecodeSearchMessage(QByteArray::fromStdString(bytes));
        if (!message)
            return;
        switch (message->kind) {
        case SearchMessage::Kind::Found:
            for (const WindowsInstallation& found : message->found) {
                // Found again: by a helper after a silent path, which finds again what its
                // predecessor sent, or with a name more; it keeps its place.
                const auto [at, added] = received.emplace(found.folder, result.found.size());
                if (added)
                    result.found.push_back(found);
                else
                    AddNames(result.found[at->second], AllNames(found));
            }
            break;
        case SearchMessage::Kind::NotRead:
            if (std::find(result.notRead.begin(), result.notRead.end(), message->notRead) ==
                result.notRead.end())
                result.notRead.push_back(message->notRead);
            break;
        case SearchMessage::Kind::Done:
            done = true;
            break;
        }
    }

    // Ended without finishing (killed, crashed): told as what it is. The
    // path it looked at last answered (a path that does not answer holds its
    // helper until the program kills it), so it is neither blamed nor left
    // out of a search the user starts again.
    void HelperEnded()
    {
        if (!done) {
            result.waitStatus = helper->WaitStatus();
            End(LookResult::End::HelperEnded);
            return;
        }
        End(LookResult::End::Done);
    }

    void Sample()
    {
        if (!progress)
            return;
        const std::uint64_t sequence = progress->sequence.load(std::memory_order_acquire);
        const std::uint64_t heartbeat = progress->heartbeat.load(std::memory_order_relaxed);
        if (sequence != lastSequence || heartbeat != lastHeartbeat) {
            lastSequence = sequence;
            lastHeartbeat = heartbeat;
            sinceChange.restart();
            return;
        }
        if (sinceChange.hasExpired(std::chrono::milliseconds(kSilenceBound).count()))
            PassOverAndGoOn();
    }

    void PassOverAndGoOn()
    {
        const std::optional<std::string> path = LastPath();
        StopHelper();
        if (!path ||
            std::find(result.silent.begin(), result.silent.end(), *path) != result.silent.end()) {
            End(LookResult::End::Failed);
            return;
        }
        result.silent.push_back(*path);
        StartHelper();
    }

    // The path the helper looked at last; none before its first look.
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

    const SearchRoots roots;
    const SearchOptions options;
    LookResult result;
    std::unordered_map<std::string, std::size_t> received; // the folders in result.found
    QEventLoop loop;
    QTimer watch;
    std::unique_ptr<HelperProcess> helper;
    std::vector<std::unique_ptr<HelperProcess>> stopped; // killed, reaped once they end
    SearchProgress* progress = nullptr;
    bool done = false;
    std::uint64_t lastSequence = 0;
    std::uint64_t lastHeartbeat = 0;
    QElapsedTimer sinceChange;
};

} // namespace

LookResult SearchInHelper(const SearchRoots& roots, QWidget* window, const SearchOptions& options)
{
    return Looking(roots, options).Run(window);
}
