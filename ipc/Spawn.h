// Starting a helper executable from a program that has threads. The helper is
// exec'd fresh with posix_spawn (which the C library makes with vfork and
// exec, running no code of the program in between), as Qt's QProcess and
// GLib's g_spawn do: after fork() in a threaded process only async-signal-safe
// calls are allowed, and a helper must not inherit the program's descriptors
// (its X and D-Bus connections, other helpers' pipes).
#pragma once

#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace ipc
{

struct SpawnedHelper {
    pid_t pid = -1;
    int jobs = -1;    // the program's end of the helper's standard input (a socket)
    int reports = -1; // the program's end of the helper's standard output (a pipe)
};

// Starts argv[0] (a path) with argv. The helper holds exactly: standard input,
// a socket on which the program sends its job; standard output, a pipe to the
// program; the program's standard error; `shared` as descriptor 3 (-1: none).
// SIGTERM, SIGHUP and SIGINT are blocked in it (the program decides how the
// work stops; a Ctrl+C meant for the program does not kill the copy), every
// other signal has its default action. Both returned descriptors are
// close-on-exec. pid -1 with error set when the helper could not be started;
// operation_not_permitted when called on another thread than the program's
// main thread (the one whose end the helper's parent-death signal follows).
SpawnedHelper SpawnHelper(const std::vector<std::string>& argv, int shared, std::error_code& error);

// The signals a helper starts with blocked.
sigset_t HelperBlockedSignals();

} // namespace ipc
