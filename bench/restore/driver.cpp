// One restore through the Windows-file layer, as the tool makes it:
// ReplaceFileWithCopyA from C:\windows\repair to C:\windows\system32 of the
// installation in WINEPREFIX, read-only, in a process set up as the restore
// helper is (SIGXFSZ ignored). Prints the nanoseconds the call took;
// close(-1) marks the timed region for strace.
#include "winfile/ReplaceFile.h"
#include "winfile/SysUtils.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const char* prefix = std::getenv("WINEPREFIX");
    UseWindowsInstallation(prefix ? prefix : "");
    REPLACE_REPORT report;
    ::close(-1);
    const auto start = std::chrono::steady_clock::now();
    const BOOL ok = ReplaceFileWithCopyA(R"(C:\windows\repair\autoexec.nt)",
                                         R"(C:\windows\system32\autoexec.nt)",
                                         FILE_ATTRIBUTE_READONLY, nullptr, &report);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(-1);
    if (!ok) {
        std::fprintf(stderr, "restore failed at step %d, error %u, errno %d\n",
                     static_cast<int>(report.step), report.lastError, report.posixError);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
    return 0;
}
