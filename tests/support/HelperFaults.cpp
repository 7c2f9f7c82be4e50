/*
 * Turns --fault arguments into failures of the helper process. InstallHelperFaults parses each
 * one: most become wrappers over system-call table entries, kept in one list until the process
 * ends, while three only set variables. HelperFaultsJobTaken and HelperFaultsReached read those
 * variables later, so installation has to come first, and before the system calls it is meant to
 * affect. A fault with an unknown name ends the process with status 3 rather than letting a
 * restore run without it.
 */
#include "HelperFaults.h"

#include "SysCallFaults.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace faults;

namespace
{

std::vector<Fault>& Installed()
{
    // Never deleted: destroying the vector at exit would release the faults and take their
    // replacements out of force while the process is still ending.
    static auto* installed = new std::vector<Fault>; // for the life of the process
    return *installed;
}

// Empty means not asked for. The text is compared with StepName's result only when a report is
// sent.
std::string killAt;
std::string breakReportsAt;
int endBeforeRestore = -1; // the exit status, or -1

[[noreturn]] void Refuse(const std::string& why)
{
    std::fprintf(stderr, "restore helper: bad fault: %s\n", why.c_str());
    std::_Exit(3);
}

int ErrnoNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EROFS", EROFS},
        {"EXDEV", EXDEV},   {"EPERM", EPERM}, {"EOPNOTSUPP", EOPNOTSUPP},
    };
    for (const auto& [known, value] : kNames)
        if (known == name)
            return value;
    Refuse("unknown errno " + std::string(name));
}

// Waits until a byte can be read from the FIFO: the test opens it to let go.
void WaitAtGate(const std::string& fifo)
{
    // This open blocks until the test opens the FIFO for writing, which is how FifoGate learns
    // that the helper has arrived.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte;
    // Only an interrupted read is repeated. End of file returns 0 and also ends the wait, so a
    // test that closes its end without writing does not leave the helper hanging.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

// SIGKILL cannot be caught, so no destructor or exit handler tidies up first.
[[noreturn]] void Die()
{
    ::kill(::getpid(), SIGKILL);
    std::_Exit(137);
}

Fault SlowCopy(std::chrono::milliseconds pause)
{
    return Swap<&SysCalls::copy_file_range>(
        [pause, next = Next<&SysCalls::copy_file_range>()](
            int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size, unsigned flags) {
            std::this_thread::sleep_for(pause);
            // A short count is a valid result, so the caller must ask again for the rest: with
            // slow-copy=100, a 3 MiB request yields at most 1 MiB after 100 ms.
            return next(in, inOffset, out, outOffset, std::min<std::size_t>(size, 1 << 20), flags);
        });
}

Fault Gate(const std::string& value)
{
    // Splits at the first colon, so the path may hold more: renameat:/tmp/a:b gives the path
    // /tmp/a:b.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos)
        Refuse("gate needs CALL:FIFO");
    const std::string call = value.substr(0, colon);
    const std::string fifo = value.substr(colon + 1);
    if (call == "copy_file_range")
        return BeforeFirstCopyRange([fifo] { WaitAtGate(fifo); });
    if (call == "renameat") {
        // AtRename runs its action at every rename, so the once-only flag is kept here, shared by
        // all copies of the lambda.
        auto waited = std::make_shared<bool>(false);
        return AtRename([fifo, waited] {
            if (!std::exchange(*waited, true))
                WaitAtGate(fifo);
        });
    }
    Refuse("no gate for " + call);
}

// Each fault captures the entry in force when it is made, so order matters: slow-copy followed by
// no-copy-range fails at once, the reverse pauses first.
Fault Named(std::string_view name, const std::string& value)
{
    if (name == "no-copy-range")
        return FailCopyRange(EXDEV);
    if (name == "read-fails")
        return FailRead(ErrnoNamed(value));
    if (name == "write-fails")
        return FailWrite(ErrnoNamed(value));
    if (name == "tmpfile-refused")
        return RefuseTmpfile(ErrnoNamed(value));
    if (name == "folder-flush-fails")
        return FailFsync(EIO, true);
    if (name == "stage-removal-fails")
        return FailStageRemoval();
    if (name == "no-permission-bits")
        return NoPermissionBits();
    if (name == "source-grows")
        return BeforeEachWrite([value] {
            // Calls the system directly, not through the table, so the extra byte neither triggers
            // this fault again nor meets write-fails. Without O_CREAT, a missing file stays
            // missing.
            if (const int source = ::open(value.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                source >= 0) {
                [[maybe_unused]] const ssize_t grown = ::write(source, "!", 1);
                ::close(source);
            }
        });
    if (name == "slow-copy")
        return SlowCopy(std::chrono::milliseconds(std::atoll(value.c_str())));
    if (name == "gate")
        return Gate(value);
    if (name == "kill-before-rename")
        return AtRename(Die);
    if (name == "kill-after-rename")
        return AfterRename(Die);
    Refuse("unknown fault " + std::string(name));
}

const char* StepName(ReplaceStep step)
{
    static constexpr const char* kNames[] = {
        "NotStarted",    "OpenSource", "OpenFolder", "CheckTarget", "Stage", "Copy",
        "SetAttributes", "Flush",      "Publish",    "FlushFolder", "Done",
    };
    // Checks the count, not the order: the names must stay in the order of the ReplaceStep values
    // that index them.
    static_assert(std::size(kNames) == std::size_t(ReplaceStep::Done) + 1);
    return kNames[std::size_t(step)];
}

} // namespace

void InstallHelperFaults(int argc, char** argv)
{
    constexpr std::string_view kFault = "--fault=";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (!arg.starts_with(kFault))
            continue;
        arg.remove_prefix(kFault.size());
        // Only the first equals sign separates, so a value may contain others.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::string value(equals == std::string_view::npos ? std::string_view()
                                                                 : arg.substr(equals + 1));
        if (name == "kill-at")
            killAt = value;
        else if (name == "reports-break-at")
            breakReportsAt = value;
        else if (name == "end-before-restore")
            endBeforeRestore = std::atoi(value.c_str());
        else
            Installed().push_back(Named(name, value));
    }
}

void HelperFaultsJobTaken()
{
    if (endBeforeRestore >= 0)
        std::_Exit(endBeforeRestore);
}

void HelperFaultsReached(const REPLACE_REPORT& soFar)
{
    // Comes before the kill, so when both name the same step the bad length is written first.
    if (!breakReportsAt.empty() && breakReportsAt == StepName(soFar.step)) {
        // A length no frame can have: nothing after it can be read as a report.
        const std::uint32_t length = ~std::uint32_t{0};
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &length, sizeof length);
    }
    if (!killAt.empty() && killAt == StepName(soFar.step))
        Die();
}
