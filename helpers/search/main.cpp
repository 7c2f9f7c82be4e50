// The search helper: started by the program when "Restore Files" is pressed
// without WINEPREFIX (or for --list), it looks in the places where launchers
// keep Windows installations and sends what it finds; see
// search-protocol/SearchProtocol.h. A place that does not answer may hold it in the
// kernel for good: the program then kills it and starts another that passes
// that place over. Single-threaded, started with only the descriptors it was
// handed; it ends with the program however the program ends.
#include "ipc/Frames.h"
#include "ipc/ParentDeath.h"
#include "ipc/SharedBlock.h"
#include "search-protocol/SearchProtocol.h"
#include "search/Installations.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string_view>

#include <unistd.h>

namespace
{

constexpr int kSharedFd = 3;

bool Below(const std::string& path, const std::string& folder)
{
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

void Send(const SearchMessage& message)
{
    const QByteArray bytes = EncodeSearchMessage(message);
    ipc::WriteFrame(STDOUT_FILENO, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

class Reporter final : public SearchObserver
{
public:
    Reporter(SearchProgress& progress, const std::vector<std::string>& silent)
        : progress(progress), silent(silent)
    {
    }

    bool Look(const std::string& path) override
    {
        if (std::any_of(silent.begin(), silent.end(),
                        [&](const std::string& folder) { return Below(path, folder); }))
            return false;
        progress.sequence.fetch_add(1, std::memory_order_acq_rel);
        progress.length = static_cast<std::uint32_t>(std::min(path.size(), sizeof progress.path));
        std::memcpy(progress.path, path.data(), progress.length);
        progress.sequence.fetch_add(1, std::memory_order_release);
        return true;
    }

    void NotRead(const UnreadFile& file) override
    {
        Send({SearchMessage::Kind::NotRead, {}, file});
    }

    // Long work that looks at nothing (a parse) is not a place that does not answer.
    void Working() override { progress.heartbeat.fetch_add(1, std::memory_order_relaxed); }

    // Sent in batches: one write per installation would cost more than
    // finding it. What a stalled helper never sent, its successor finds again.
    void Found(const WindowsInstallation& installation) override
    {
        batch.found.push_back(installation);
        if (batch.found.size() == kBatch)
            Flush();
    }

    void Flush()
    {
        if (!batch.found.empty())
            Send(batch);
        batch.found.clear();
    }

private:
    static constexpr std::size_t kBatch = 256;

    SearchProgress& progress;
    const std::vector<std::string>& silent;
    SearchMessage batch{SearchMessage::Kind::Found, {}, {}};
};

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = ipc::ParentFromArguments(argc, argv);
    if (parent < 0)
        return ipc::RefuseWithoutParent("search helper");
    // Nothing to finish for a program that is gone: the search just ends.
    if (!ipc::SignalWhenParentEnds(SIGKILL, parent))
        return 0;
    std::error_code error;
    ipc::SharedBlock block = ipc::SharedBlock::Map(kSharedFd, sizeof(SearchProgress), error);
    if (!block)
        return 2;
    const std::optional<std::string> frame = ipc::ReadFrame(STDIN_FILENO);
    if (!frame)
        return 0;
    const std::optional<SearchJob> job =
        DecodeSearchJob(QByteArray::fromRawData(frame->data(), qsizetype(frame->size())));
    if (!job)
        return 2;
    Reporter reporter(block.As<SearchProgress>(), job->silent);
    SearchInstallations(job->roots, reporter, job->options);
    reporter.Flush();
    Send({SearchMessage::Kind::Done, {}, {}});
    return 0;
}
