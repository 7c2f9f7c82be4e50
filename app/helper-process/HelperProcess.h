// The program's side of one helper process (ipc/Spawn.h): started fresh,
// given its job, heard as its messages arrive on the window's thread, and
// reaped without waiting for it to end (a helper stuck in the kernel may take
// forever to end): its end is heard on a pidfd, and a helper for which none can
// be had is not started. Sending is a plain write on that thread: it waits
// while the socket's buffer is full, which only a helper that stopped reading
// can cause.
#pragma once

#include "ipc/Frames.h"
#include "ipc/SharedBlock.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

class HelperProcess : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Restore, Search };

    // Where the helpers are: beside the program that selfLink (/proc/self/exe)
    // names, in ../libexec/quorvale-dos-repair/ (see the top-level
    // CMakeLists.txt); when that link cannot be read, installedHelpers, but
    // only if the program exec'd (execFileName) is the one installed as
    // installedProgram. Otherwise no folder, and the problem in words: never
    // a folder found from the working folder.
    struct FolderLookUp {
        std::filesystem::path folder; // absolute, or empty
        std::string problem;          // "cannot tell where the program is installed: ..."
    };
    static FolderLookUp FindHelperFolder(const std::filesystem::path& selfLink,
                                         std::string_view execFileName,
                                         const std::filesystem::path& installedProgram,
                                         const std::filesystem::path& installedHelpers);
    // Empty when this program's helpers can be found; else why not, for the
    // line on standard error and the dialog.
    static std::string InstallationProblem();

    // The command that starts a helper of that kind: its path (in the folder
    // above) and the arguments every helper gets; empty when the folder is
    // not known. The one seam at the process boundary: tests put another
    // build of the same helper there, with faults named on its command line.
    static std::vector<std::string> Command(Kind kind);
    static void SetCommandForTests(Kind kind, std::vector<std::string> command);

    explicit HelperProcess(QObject* parent = nullptr);
    // A helper still running goes on alone (its standard input closes) and
    // is reaped once it ends.
    ~HelperProcess() override;

    // Starts the helper with a shared block made as a T (zeroed memory, then
    // T's initialisers). nullptr with error set when it could not be started.
    template <typename T> T* Start(Kind kind, std::error_code& error)
    {
        if (!StartWithShared(kind, sizeof(T), error))
            return nullptr;
        return &shared.Make<T>();
    }

    // The command it was started with.
    const std::vector<std::string>& StartedAs() const { return command; }
    // Sends one message on the helper's standard input.
    bool Send(const std::string& message);
    pid_t Pid() const { return pid; }
    // Started, and its messages are listened to.
    bool Listening() const { return reports >= 0; }
    // Ended, and its wait status known.
    bool Ended() const { return ended; }
    int WaitStatus() const { return waitStatus; }

    // Reads the messages already sent, without waiting.
    void Drain();
    // Stops listening; the helper goes on alone and is reaped when it ends.
    void Abandon();
    // SIGKILL now; reaped when the kernel lets it go.
    void Kill();

signals:
    void Received(const std::string& message);
    // Its standard output has closed and it has ended: every message has
    // arrived, and WaitStatus() says how it ended.
    void Finished();

private:
    bool StartWithShared(Kind kind, std::size_t sharedSize, std::error_code& error);
    void ReadAvailable();
    void StopListening();
    void WatchExit();
    void MaybeFinished();

    std::vector<std::string> command;
    ipc::SharedBlock shared;
    pid_t pid = -1;
    int jobs = -1;
    int reports = -1;
    QSocketNotifier* reportNotifier = nullptr;
    ipc::FrameSplitter frames;
    bool outputClosed = false;
    bool ended = false;
    int waitStatus = 0;
    int pidfd = -1;
    QSocketNotifier* exitNotifier = nullptr;
};
