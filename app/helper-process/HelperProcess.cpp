#include "app/helper-process/HelperProcess.h"

#include "ipc/ParentDeath.h"
#include "ipc/Spawn.h"
#include "text/Concat.h"
#include "text/VisibleText.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if !defined(QDR_HELPER_RELATIVE_DIR) || !defined(QDR_INSTALLED_PROGRAM) ||                        \
    !defined(QDR_INSTALLED_HELPERS)
#error "QDR_HELPER_RELATIVE_DIR, QDR_INSTALLED_PROGRAM, QDR_INSTALLED_HELPERS: see CMakeLists.txt"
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

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// A helper nobody listens to any more is reaped once it ends, by the
// application, so that it does not stay a zombie.
void ReapLater(pid_t pid, int pidfd)
{
    if (::waitpid(pid, nullptr, WNOHANG) != 0 || !QCoreApplication::instance()) {
        ::close(pidfd);
        return; // ended already; or no event loop left to hear it: gone with the program
    }
    auto* exited = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(exited, &QSocketNotifier::activated, exited, [exited, pid, pidfd] {
        ::waitpid(pid, nullptr, WNOHANG);
        exited->setEnabled(false); // no longer watched before the descriptor goes
        ::close(pidfd);
        exited->deleteLater();
    });
}

bool SameFile(const std::filesystem::path& one, const std::filesystem::path& other)
{
    struct ::stat a {
    }, b{};
    return ::stat(one.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The file this process was exec'd from, as given to execve (relative to the
// working folder then, which the program never leaves).
std::string_view ExecFileName()
{
    const auto name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    return name ? std::string_view(name) : std::string_view();
}

// Found once: the program does not move while it runs, and every click asks
// for it (to check the helper made ahead).
const HelperProcess::FolderLookUp& HelperFolder()
{
    static const HelperProcess::FolderLookUp folder = HelperProcess::FindHelperFolder(
        "/proc/self/exe", ExecFileName(), QDR_INSTALLED_PROGRAM, QDR_INSTALLED_HELPERS);
    return folder;
}

} // namespace

HelperProcess::FolderLookUp HelperProcess::FindHelperFolder(
    const std::filesystem::path& selfLink, std::string_view execFileName,
    const std::filesystem::path& installedProgram, const std::filesystem::path& installedHelpers)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink(selfLink, error);
    if (!error && program.is_absolute())
        return {(program.parent_path() / QDR_HELPER_RELATIVE_DIR).lexically_normal(), {}};
    if (!error)
        error = std::make_error_code(std::errc::invalid_argument);
    // Without /proc (a namespace or chroot that has none), the folder compiled
    // in is trusted only for the program installed there; never a folder
    // found from the working folder, where anyone may have put a "helper".
    if (!execFileName.empty() && SameFile(execFileName, installedProgram))
        return {installedHelpers, {}};
    return {{},
            Concat("cannot tell where the program is installed: ", VisiblePath(selfLink.native()),
                   " cannot be read (", error.message(), "), and the program is not the one ",
                   "installed as ", VisiblePath(installedProgram.native()),
                   "; its helpers were not started, and nothing was changed")};
}

std::string HelperProcess::InstallationProblem()
{
    return HelperFolder().problem;
}

std::vector<std::string> HelperProcess::Command(Kind kind)
{
    if (const auto set = CommandsForTests().find(kind); set != CommandsForTests().end())
        return set->second;
    if (HelperFolder().folder.empty())
        return {};
    return {HelperFolder().folder / FileName(kind)};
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
    if (command.empty()) {
        error =
            std::make_error_code(std::errc::no_such_file_or_directory); // see InstallationProblem()
        return false;
    }
    // Without a pidfd the helper's end could only be waited for, which may
    // block the window's thread for good: no helper is started then.
    if (const int probe = PidFd(::getpid()); probe >= 0) {
        ::close(probe);
    } else {
        error = LastError();
        return false;
    }
    shared = ipc::SharedBlock::Create(sharedSize, error);
    if (!shared)
        return false;
    std::vector<std::string> argv = command;
    argv.push_back(ipc::kParentArgument + std::to_string(::getpid()));
    const ipc::SpawnedHelper helper = ipc::SpawnHelper(argv, shared.Fd(), error);
    shared.CloseFd(); // the helper has its own
    if (helper.pid < 0)
        return false;
    pidfd = PidFd(helper.pid);
    if (pidfd < 0) {
        // Out of descriptors since the probe: the helper, which has done nothing
        // yet, is killed and left a zombie rather than waited for here.
        error = LastError();
        ::kill(helper.pid, SIGKILL);
        ::close(helper.jobs);
        ::close(helper.reports);
        return false;
    }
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
