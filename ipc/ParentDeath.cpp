#include "ipc/ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

namespace ipc
{

pid_t ParentFromArguments(int argc, char** argv)
{
    const std::string_view prefix(kParentArgument);
    pid_t parent = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (!arg.starts_with(prefix))
            continue;
        if (parent != -1)
            return -1; // two parents: which one is meant cannot be told
        const std::string_view digits = arg.substr(prefix.size());
        pid_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Digits only: from_chars takes a leading '-'. Process 1 is init, never the program.
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
            digits.front() == '-' || value <= 1)
            return -1;
        parent = value;
    }
    return parent;
}

int RefuseWithoutParent(const char* helper)
{
    const std::string line =
        std::string("quorvale-dos-repair: ") + helper + ": not started by the program (a " +
        kParentArgument +
        "PID naming it is missing or garbled); it is run by quorvale-dos-repair only\n";
    // One write, as every record line: nothing else of this process writes there.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return kUsageStatus;
}

bool SignalWhenParentEnds(int signal, pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, signal) != 0)
        return false;
    // Asked after the program may have gone: then nobody would send it.
    return ::getppid() == parent;
}

} // namespace ipc
