// For a helper: learning that the program that started it has gone, however it
// went (a crash, SIGKILL), so that work it no longer wants stops.
#pragma once

#include <sys/types.h>

namespace ipc
{

// The argument by which the program tells a helper its process id
// ("--parent=PID"), so that the helper can tell whether it has gone already.
inline constexpr const char* kParentArgument = "--parent=";

// The program's process id as the helper's arguments give it: the one
// "--parent=PID", PID a decimal process id above 1 with nothing after it.
// -1 when there is none, more than one, or it is garbled: a helper started by
// hand, or by another program, has nobody to serve.
pid_t ParentFromArguments(int argc, char** argv);

// The exit status of a helper started without a valid --parent=PID, after
// one line on standard error naming the helper (for example "restore helper")
// and what it needs.
inline constexpr int kUsageStatus = 2;
int RefuseWithoutParent(const char* helper);

// Asks the kernel to send `signal` to this process when the thread that
// started it ends (the program's main thread, so: when the program ends).
// False when the program has ended already (this process was reparented away
// from `parent`) or the request failed.
bool SignalWhenParentEnds(int signal, pid_t parent);

} // namespace ipc
