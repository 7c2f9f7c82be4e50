/*
 * Starts a helper with posix_spawn, giving it a socket as standard input, a pipe as standard
 * output and, if asked, a shared descriptor as 3. SpawnHelper makes both channels, lifts the
 * helper's ends out of the low numbers, lets SpawnSetUp record the descriptor and signal changes,
 * and then spawns. Failures return a result whose pid is still -1, with the error set. On success
 * the caller owns the program's two ends.
 */
#include "ipc/Spawn.h"

#include "winfile/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace ipc
{
namespace
{

// Descriptors the helper gets are first moved above those it keeps, so that
// no dup2 of the spawn overwrites another of them (a program started with its
// standard input closed gets descriptor 0 back from pipe2).
constexpr int kAboveKept = 10;

// False only when the duplication failed, with errno left for the caller. For example, descriptor
// 0 becomes the lowest free number from 10 up, while 12 stays as it is.
bool MoveAboveKept(winfile::UniqueFd& fd)
{
    if (fd.get() < 0 || fd.get() >= kAboveKept)
        return true;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kAboveKept);
    if (moved < 0)
        return false;
    fd.reset(moved);
    return true;
}

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Holds the two C objects posix_spawn reads. Each has its own flag, so the destructor destroys
// just what was initialised; a copy would destroy them twice, hence none is allowed.
class SpawnSetUp
{
public:
    SpawnSetUp()
    {
        okActions = ::posix_spawn_file_actions_init(&actions) == 0;
        okAttributes = ::posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetUp()
    {
        if (okActions)
            ::posix_spawn_file_actions_destroy(&actions);
        if (okAttributes)
            ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetUp(const SpawnSetUp&) = delete;
    SpawnSetUp& operator=(const SpawnSetUp&) = delete;

    // Returns 0 or an error number, as the posix_spawn functions do, and stops at the first
    // failure.
    int Prepare(int in, int out, int shared)
    {
        if (!okActions || !okAttributes)
            return ENOMEM;
        // The actions run in the child in the order added. The copies made by dup2 are not
        // close-on-exec, so they survive the exec. The closing from 4 up comes last, because the
        // sources, all at 10 or above, must still be open when they are copied.
        int error = ::posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        if (error == 0)
            error = ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        if (error == 0 && shared >= 0)
            error = ::posix_spawn_file_actions_adddup2(&actions, shared, 3);
        if (error == 0)
            error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        if (error != 0)
            return error;
        // A signal ignored in the program would stay ignored across exec, so all are put back to
        // their default. The mask is inherited too and is replaced as a whole.
        const sigset_t blocked = HelperBlockedSignals();
        sigset_t defaults;
        sigfillset(&defaults);
        error = ::posix_spawnattr_setsigmask(&attributes, &blocked);
        if (error == 0)
            error = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without these flags posix_spawn ignores the mask and the defaults set above.
        if (error == 0)
            error = ::posix_spawnattr_setflags(&attributes,
                                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return error;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool okActions = false;
    bool okAttributes = false;
};

} // namespace

// A blocked signal is not lost: it stays pending until the helper unblocks it or takes it with a
// call such as sigwait.
sigset_t HelperBlockedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&set, signal);
    return set;
}

SpawnedHelper SpawnHelper(const std::vector<std::string>& argv, int shared, std::error_code& error)
{
    SpawnedHelper helper;
    // The parent-death signal (ipc/ParentDeath.h) comes when the thread that
    // spawned the helper ends, not the program: from any other thread, a
    // helper would be told that the program has gone while it still runs.
    if (::gettid() != ::getpid()) {
        error = std::make_error_code(std::errc::operation_not_permitted);
        return helper;
    }
    if (argv.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return helper;
    }
    int jobEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, jobEnds) != 0) {
        error = LastError();
        return helper;
    }
    // The first end of each pair stays with the program, the second goes to the helper. For the
    // pipe this order is fixed: its first end is the one that reads.
    winfile::UniqueFd jobs(jobEnds[0]), helperIn(jobEnds[1]);
    int reportEnds[2];
    if (::pipe2(reportEnds, O_CLOEXEC) != 0) {
        error = LastError();
        return helper;
    }
    winfile::UniqueFd reports(reportEnds[0]), helperOut(reportEnds[1]);
    winfile::UniqueFd sharedCopy;
    // The caller keeps its own descriptor, so a copy is spawned with instead. Left at 0, say, it
    // would be overwritten by the dup2 onto standard input before being copied to 3.
    if (shared >= 0 && shared < kAboveKept) {
        sharedCopy.reset(::fcntl(shared, F_DUPFD_CLOEXEC, kAboveKept));
        if (!sharedCopy) {
            error = LastError();
            return helper;
        }
        shared = sharedCopy.get();
    }
    if (!MoveAboveKept(helperIn) || !MoveAboveKept(helperOut)) {
        error = LastError();
        return helper;
    }

    SpawnSetUp setUp;
    // The error comes as the return value here and at the spawn, so errno is not consulted.
    if (const int failed = setUp.Prepare(helperIn.get(), helperOut.get(), shared)) {
        error = {failed, std::generic_category()};
        return helper;
    }
    // These pointers borrow the strings of argv, which must stay unchanged until the spawn
    // returns. The null pointer at the end marks where the list stops.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (const int failed =
            ::posix_spawn(&pid, args[0], &setUp.actions, &setUp.attributes, args.data(), environ)) {
        error = {failed, std::generic_category()};
        return helper;
    }
    // Released only now that a helper exists to use them; from here on the caller must close both.
    helper.pid = pid;
    helper.jobs = jobs.release();
    helper.reports = reports.release();
    return helper;
}

} // namespace ipc
