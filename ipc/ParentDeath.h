// For a helper: learning that the program that started it has gone, however it
// went (a crash, SIGKILL), so that work it no longer wants stops.
#pragma once

#include <sys/types.h>

namespace ipc
{

// The argument by which the program tells a helper its process id
// ("--parent=PID"), so that the helper can tell whether it has gone already.
inline constexpr const char* kParentArgument = "--parent=";

// The program's process id as the helper's arguments give it; -1 when none do.
pid_t ParentFromArguments(int argc, char** argv);

// Asks the kernel to send `signal` to this process when the thread that
// started it ends (the program's main thread, so: when the program ends).
// False when the program has ended already (this process was reparented away
// from `parent`) or the request failed.
bool SignalWhenParentEnds(int signal, pid_t parent);

} // namespace ipc
