#include "ipc/ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace ipc
{

pid_t ParentFromArguments(int argc, char** argv)
{
    const std::string_view prefix(kParentArgument);
    for (int i = 1; i < argc; ++i)
        if (const std::string_view arg(argv[i]); arg.starts_with(prefix))
            return static_cast<pid_t>(std::atoll(arg.substr(prefix.size()).data()));
    return -1;
}

bool SignalWhenParentEnds(int signal, pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, signal) != 0)
        return false;
    // Asked after the program may have gone: then nobody would send it.
    return ::getppid() == parent;
}

} // namespace ipc
