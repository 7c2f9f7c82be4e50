#include "text/RecordLine.h"

#include "text/Characters.h"
#include "text/Concat.h"
#include "text/VisibleText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace
{

// The length of the run of white space at the start of text, and whether it
// holds a line break.
std::size_t SpaceRun(std::string_view text, bool& lineBreak)
{
    std::size_t end = 0;
    lineBreak = false;
    char32_t codePoint = 0;
    while (end < text.size()) {
        const std::size_t length = DecodeUtf8(text.substr(end), codePoint);
        if (length == 0 || !IsSpace(codePoint))
            break;
        lineBreak = lineBreak || codePoint == U'\n';
        end += length;
    }
    return end;
}

std::string OnOneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        bool lineBreak = false;
        std::size_t taken = SpaceRun(text, lineBreak);
        if (taken == 0) {
            char32_t codePoint = 0;
            taken = std::max<std::size_t>(DecodeUtf8(text, codePoint), 1);
            line += text.substr(0, taken);
        } else if (lineBreak) {
            line += ' ';
        } else {
            line += text.substr(0, taken);
        }
        text.remove_prefix(taken);
    }
    return line;
}

void WriteNow(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data() + at, bytes.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += static_cast<std::size_t>(written);
    }
}

// How long the program's end waits for standard error to take the lines
// still queued: past it, a standard error that nobody reads (a pipe whose
// reader went away without closing it) would keep the program, its window
// gone, for good.
constexpr auto kExitBound = std::chrono::seconds(10);

// The thread that writes on standard error for the window's process, and
// what waits for it. Made once and never destroyed: a thread still held in
// write(2) past the bound goes with the process, and nothing it uses goes
// before it.
class BackgroundWriter
{
public:
    BackgroundWriter() : thread([this] { Run(); }) {}
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // False once finished: the caller writes at once.
    bool Hand(std::string& bytes)
    {
        const std::lock_guard lock(mutex);
        if (finishing)
            return false;
        waiting.push_back(std::move(bytes));
        wake.notify_one();
        return true;
    }

    // Takes no more lines, and waits until those handed over are written, at
    // most kExitBound.
    void Finish()
    {
        std::unique_lock lock(mutex);
        finishing = true;
        wake.notify_one();
        if (!drained.wait_for(lock, kExitBound, [this] { return done; }))
            return; // left to the process's end
        lock.unlock();
        const std::lock_guard joining(joinMutex);
        if (thread.joinable())
            thread.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return finishing || !waiting.empty(); });
            if (waiting.empty()) {
                done = true; // finishing, with nothing left
                drained.notify_all();
                return;
            }
            std::deque<std::string> taken = std::exchange(waiting, {});
            lock.unlock();
            for (const std::string& bytes : taken)
                WriteNow(bytes);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<std::string> waiting;
    bool finishing = false;
    bool done = false;
    std::mutex joinMutex;
    std::thread thread; // last: it starts once the rest is made
};

std::atomic<BackgroundWriter*> background{nullptr};

// At exit, what is queued goes out first (within the bound).
struct FinishAtExit {
    FinishAtExit() = default;
    FinishAtExit(const FinishAtExit&) = delete;
    FinishAtExit& operator=(const FinishAtExit&) = delete;
    ~FinishAtExit() { FinishRecordLines(); }
};

void Write(std::string bytes)
{
    if (BackgroundWriter* writer = background.load(); writer && writer->Hand(bytes))
        return;
    WriteNow(bytes);
}

} // namespace

void WriteRecordLine(std::string_view text)
{
    Write(Concat("quorvale-dos-repair: ", OnOneLine(text), '\n'));
}

void WriteStandardError(std::string bytes)
{
    Write(std::move(bytes));
}

void WriteRecordLinesInBackground()
{
    static BackgroundWriter* const writer = new BackgroundWriter;
    static const FinishAtExit finishAtExit;
    background = writer;
}

void FinishRecordLines()
{
    if (BackgroundWriter* writer = background.load())
        writer->Finish();
}

std::string InstallationPart(std::string_view folder)
{
    return folder.empty() ? std::string("no installation")
                          : Concat("installation ", VisiblePath(folder));
}
