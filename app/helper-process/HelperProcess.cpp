#include "app/helper-process/HelperProcess.h"

#include "ipc/ParentDeath.h"
#include "ipc/Spawn.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QDR_HELPER_RELATIVE_DIR
#error "QDR_HELPER_RELATIVE_DIR: where the helpers are, relative to the program"
#endif

namespace
{

std::map<HelperProcess::Kind, std::vector<std::string>>& CommandsForTests()
{
    static std::map<HelperProcess::Kind, std::vector<std::string>> commands;
    return commands;
}

const char* FileName(HelperProcess::Kind kind)
{
    switch (kind) {
    case HelperProcess::Kind::Restore:
        return "restore";
    case HelperProcess::Kind::Search:
        return "search";
    }
    return "";
}

// By number: the C library of Debian 12 declares pidfd_open() without C linkage.
int PidFd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A helper nobody listens to any more is reaped once it ends, by the
// application, so that it does not stay a zombie.
void ReapLater(pid_t pid, int pidfd)
{
    if (::waitpid(pid, nullptr, WNOHANG) != 0 || pidfd < 0 || !QCoreApplication::instance()) {
        if (pidfd >= 0)
            ::close(pidfd);
        return; // ended already; or no pidfd (an old kernel): a zombie until the program ends
    }
    auto* exited = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(exited, &QSocketNotifier::activated, exited, [exited, pid, pidfd] {
        ::waitpid(pid, nullptr, WNOHANG);
        exited->setEnabled(false); // no longer watched before the descriptor goes
        ::close(pidfd);
        exited->deleteLater();
    });
}

// The helpers' folder, beside the program's. Found once: the program does not
// move while it runs, and every click asks for it (to check the helper made
// ahead).
const std::filesystem::path& HelperFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error);
        return (program.parent_path() / QDR_HELPER_RELATIVE_DIR).lexically_normal();
    }();
    return folder;
}

} // namespace

std::vector<std::string> HelperProcess::Command(Kind kind)
{
    if (const auto set = CommandsForTests().find(kind); set != CommandsForTests().end())
        return set->second;
    return {HelperFolder() / FileName(kind)};
}

void HelperProcess::SetCommandForTests(Kind kind, std::vector<std::string> command)
{
    if (command.empty())
        CommandsForTests().erase(kind);
    else
        CommandsForTests()[kind] = std::move(command);
}

HelperProcess::HelperProcess(QObject* parent) : QObject(parent) {}

HelperProcess::~HelperProcess()
{
    StopListening();
    if (jobs >= 0)
        ::close(jobs);
    delete exitNotifier;
    if (pid > 0 && !ended)
        ReapLater(pid, pidfd);
    else if (pidfd >= 0)
        ::close(pidfd);
}

bool HelperProcess::StartWithShared(Kind kind, std::size_t sharedSize, std::error_code& error)
{
    Q_ASSERT(pid < 0);
    command = Command(kind);
    shared = ipc::SharedBlock::Create(sharedSize, error);
    if (!shared)
        return false;
    std::vector<std::string> argv = command;
    argv.push_back(ipc::kParentArgument + std::to_string(::getpid()));
    const ipc::SpawnedHelper helper = ipc::SpawnHelper(argv, shared.Fd(), error);
    shared.CloseFd(); // the helper has its own
    if (helper.pid < 0)
        return false;
    pid = helper.pid;
    jobs = helper.jobs;
    reports = helper.reports;
    ::fcntl(reports, F_SETFL, O_NONBLOCK);
    reportNotifier = new QSocketNotifier(reports, QSocketNotifier::Read, this);
    connect(reportNotifier, &QSocketNotifier::activated, this, &HelperProcess::ReadAvailable);
    WatchExit();
    return true;
}

void HelperProcess::WatchExit()
{
    pidfd = PidFd(pid);
    if (pidfd < 0)
        return; // an old kernel: the end is known when the output closes
    exitNotifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
    connect(exitNotifier, &QSocketNotifier::activated, this, [this] {
        if (::waitpid(pid, &waitStatus, WNOHANG) != pid)
            return;
        ended = true;
        exitNotifier->setEnabled(false);
        Drain();
        MaybeFinished();
    });
}

bool HelperProcess::Send(const std::string& message)
{
    return jobs >= 0 && ipc::SendFrame(jobs, message);
}

void HelperProcess::Drain()
{
    if (Listening())
        ReadAvailable();
}

void HelperProcess::ReadAvailable()
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(reports, buffer, sizeof buffer);
        if (got > 0) {
            frames.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        outputClosed = got == 0 || errno != EAGAIN;
        break;
    }
    while (std::optional<std::string> message = frames.Next()) {
        emit Received(*message);
        if (!Listening())
            return; // a receiver let go
    }
    if (frames.Broken())
        outputClosed = true; // what follows cannot be read as messages
    if (outputClosed) {
        StopListening();
        if (pidfd < 0)
            ended = ::waitpid(pid, &waitStatus, 0) == pid; // without a pidfd: it has closed its end
        MaybeFinished();
    }
}

void HelperProcess::MaybeFinished()
{
    if (outputClosed && ended)
        emit Finished();
}

void HelperProcess::StopListening()
{
    if (reports < 0)
        return;
    delete reportNotifier;
    reportNotifier = nullptr;
    ::close(reports);
    reports = -1;
}

void HelperProcess::Abandon()
{
    StopListening();
    outputClosed = false; // no Finished() from now on
    disconnect(this, &HelperProcess::Finished, nullptr, nullptr);
}

void HelperProcess::Kill()
{
    if (pid > 0 && !ended)
        ::kill(pid, SIGKILL);
    Abandon();
}
