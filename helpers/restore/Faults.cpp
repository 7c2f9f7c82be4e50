#include "helpers/restore/Faults.h"

#include "winfile/detail/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using winfile::detail::ScopedSysCall;
using winfile::detail::SysCalls;

namespace HelperFaults
{
namespace
{

std::vector<std::shared_ptr<void>>& Installed()
{
    static auto* faults = new std::vector<std::shared_ptr<void>>;
    return *faults;
}

std::string killAt;

template <auto Entry, typename Function> void Swap(Function replacement)
{
    Installed().push_back(std::make_shared<ScopedSysCall<Entry>>(std::move(replacement)));
}

// The entry in force before a fault is put over it, so that faults on one call combine.
template <auto Entry> auto Next()
{
    return winfile::detail::sysCalls().*Entry;
}

[[noreturn]] void Fail(const std::string& why)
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
    Fail("unknown errno " + std::string(name));
}

std::chrono::milliseconds Milliseconds(std::string_view value)
{
    return std::chrono::milliseconds(std::atoll(std::string(value).c_str()));
}

// Waits until a byte can be read from the FIFO: the test opens it to let go.
void WaitAtGate(const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

[[noreturn]] void Die()
{
    ::kill(::getpid(), SIGKILL);
    std::_Exit(137);
}

void Add(std::string_view name, std::string_view value)
{
    const std::string text(value);
    if (name == "no-copy-range") {
        Swap<&SysCalls::copy_file_range>(
            [](int, off_t*, int, off_t*, std::size_t, unsigned) -> ssize_t {
                errno = EXDEV;
                return -1;
            });
    } else if (name == "read-fails") {
        Swap<&SysCalls::read>([error = ErrnoNamed(value)](int, void*, std::size_t) -> ssize_t {
            errno = error;
            return -1;
        });
    } else if (name == "write-fails") {
        Swap<&SysCalls::write>(
            [error = ErrnoNamed(value)](int, const void*, std::size_t) -> ssize_t {
                errno = error;
                return -1;
            });
    } else if (name == "tmpfile-refused") {
        Swap<&SysCalls::openat>([error = ErrnoNamed(value), next = Next<&SysCalls::openat>()](
                                    int dir, const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = error;
                return -1;
            }
            return next(dir, path, flags, mode);
        });
    } else if (name == "folder-flush-fails") {
        Swap<&SysCalls::fsync>([next = Next<&SysCalls::fsync>()](int fd) {
            struct ::stat st = {};
            if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                errno = EIO;
                return -1;
            }
            return next(fd);
        });
    } else if (name == "stage-removal-fails") {
        Swap<&SysCalls::unlinkat>(
            [next = Next<&SysCalls::unlinkat>()](int dir, const char* path, int flags) {
                if (std::strncmp(path, ".~qdr-", 6) == 0) {
                    errno = EIO;
                    return -1;
                }
                return next(dir, path, flags);
            });
    } else if (name == "no-permission-bits") {
        // As on a drive without permission bits (FAT through FUSE): a new
        // file has the drive's one mode, whatever it was made with, and no
        // mode can be set.
        Swap<&SysCalls::openat>(
            [next = Next<&SysCalls::openat>()](int dir, const char* path, int flags, mode_t mode) {
                const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
                return next(dir, path, flags, creates ? S_IRUSR | S_IWUSR : mode);
            });
        Swap<&SysCalls::fchmod>([](int, mode_t) {
            errno = ENOSYS;
            return -1;
        });
    } else if (name == "source-grows") {
        Swap<&SysCalls::write>(
            [text, next = Next<&SysCalls::write>()](int fd, const void* buffer, std::size_t size) {
                if (const int source = ::open(text.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    source >= 0) {
                    [[maybe_unused]] const ssize_t grown = ::write(source, "!", 1);
                    ::close(source);
                }
                return next(fd, buffer, size);
            });
    } else if (name == "slow-copy") {
        Swap<&SysCalls::copy_file_range>([pause = Milliseconds(value),
                                          next = Next<&SysCalls::copy_file_range>()](
                                             int in, off_t* inOffset, int out, off_t* outOffset,
                                             std::size_t size, unsigned flags) {
            std::this_thread::sleep_for(pause);
            return next(in, inOffset, out, outOffset, std::min<std::size_t>(size, 1 << 20), flags);
        });
    } else if (name == "gate") {
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            Fail("gate needs CALL:FIFO");
        const std::string call = text.substr(0, colon);
        const std::string fifo = text.substr(colon + 1);
        auto waited = std::make_shared<bool>(false);
        const auto once = [fifo, waited] {
            if (!std::exchange(*waited, true))
                WaitAtGate(fifo);
        };
        if (call == "copy_file_range")
            Swap<&SysCalls::copy_file_range>([once, next = Next<&SysCalls::copy_file_range>()](
                                                 int in, off_t* inOffset, int out, off_t* outOffset,
                                                 std::size_t size, unsigned flags) {
                once();
                return next(in, inOffset, out, outOffset, size, flags);
            });
        else if (call == "renameat")
            Swap<&SysCalls::renameat>([once, next = Next<&SysCalls::renameat>()](
                                          int a, const char* b, int c, const char* d) {
                once();
                return next(a, b, c, d);
            });
        else
            Fail("no gate for " + call);
    } else if (name == "kill-at") {
        killAt = text;
    } else if (name == "kill-before-rename") {
        Swap<&SysCalls::renameat>([](int, const char*, int, const char*) -> int { Die(); });
    } else if (name == "kill-after-rename") {
        Swap<&SysCalls::renameat>(
            [next = Next<&SysCalls::renameat>()](int a, const char* b, int c, const char* d) {
                if (next(a, b, c, d) == 0)
                    Die();
                return -1;
            });
    } else {
        Fail("unknown fault " + std::string(name));
    }
}

const char* StepName(ReplaceStep step)
{
    switch (step) {
    case ReplaceStep::NotStarted:
        return "NotStarted";
    case ReplaceStep::OpenSource:
        return "OpenSource";
    case ReplaceStep::OpenFolder:
        return "OpenFolder";
    case ReplaceStep::CheckTarget:
        return "CheckTarget";
    case ReplaceStep::Stage:
        return "Stage";
    case ReplaceStep::Copy:
        return "Copy";
    case ReplaceStep::SetAttributes:
        return "SetAttributes";
    case ReplaceStep::Flush:
        return "Flush";
    case ReplaceStep::Publish:
        return "Publish";
    case ReplaceStep::FlushFolder:
        return "FlushFolder";
    case ReplaceStep::Done:
        return "Done";
    }
    return "";
}

} // namespace

void Install(int argc, char** argv)
{
    constexpr std::string_view kFault = "--fault=";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (!arg.starts_with(kFault))
            continue;
        arg.remove_prefix(kFault.size());
        const std::size_t equals = arg.find('=');
        Add(arg.substr(0, equals),
            equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1));
    }
}

void Reached(const REPLACE_REPORT& soFar)
{
    if (!killAt.empty() && killAt == StepName(soFar.step))
        Die();
}

} // namespace HelperFaults
