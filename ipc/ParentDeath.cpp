#include "ipc/ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace ipc
{

bool SignalWhenParentEnds(int signal, pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, signal) != 0)
        return false;
    // Asked after the program may have gone: then nobody would send it.
    return ::getppid() == parent;
}

} // namespace ipc
