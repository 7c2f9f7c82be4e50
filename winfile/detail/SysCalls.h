// winfile internals: the table of every system call through which the layer
// looks at, reads or changes files. The layer calls only through sysCalls(); a
// test swaps one entry for the length of a scope to make that call fail, block
// or misbehave, and reaches the real call through realSysCalls():
//
//     ScopedSysCall<&SysCalls::read> failingRead(
//         [](int, void*, std::size_t) -> ssize_t { errno = EIO; return -1; });
//
// The table is process-wide: swap entries only while no other thread is
// inside the layer. It stays in its process: a helper the program spawns
// starts with the system's calls, and the program's tests put faults into the
// restore helper through its test build (tests/support/HelperFaults.h). The
// tables are never destroyed: whatever closes a descriptor while the process
// ends, however late, still finds its table.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <utility>

namespace winfile::detail
{

struct SysCalls {
    std::function<int(int dirfd, const char* path, int flags, mode_t mode)> openat;
    std::function<int(int fd)> close;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
    std::function<ssize_t(int fd, void* buffer, std::size_t size, off_t offset)> pread;
    std::function<ssize_t(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size,
                          unsigned flags)>
        copy_file_range;
    std::function<int(int fd, off_t offset, off_t size, unsigned flags)> sync_file_range;
    std::function<int(int fd, struct ::stat* st)> fstat;
    std::function<int(int dirfd, const char* path, struct ::stat* st, int flags)> fstatat;
    std::function<int(int dirfd, const char* path, int flags, unsigned mask, struct ::statx* st)>
        statx;
    std::function<int(int fd, struct ::statfs* st)> fstatfs;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)>
        fsetxattr;
    std::function<int(int fd)> fsync;
    std::function<int(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags)>
        linkat;
    std::function<int(int oldDir, const char* oldPath, int newDir, const char* newPath)> renameat;
    std::function<int(int dirfd, const char* path, int flags)> unlinkat;
    std::function<int(int fd, int operation)> flock;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> getdents64;
    std::function<ssize_t(int dirfd, const char* path, char* buffer, std::size_t size)> readlinkat;
};

// The calls in force.
SysCalls& sysCalls();

// The system's own calls, for an override that wants to pass through.
const SysCalls& realSysCalls();

// Replaces one entry of the table until the end of the scope.
template <auto Entry> class ScopedSysCall
{
public:
    using Function = std::remove_reference_t<decltype(std::declval<SysCalls&>().*Entry)>;

    explicit ScopedSysCall(Function replacement) : saved_(std::move(sysCalls().*Entry))
    {
        sysCalls().*Entry = std::move(replacement);
    }
    ScopedSysCall(const ScopedSysCall&) = delete;
    ScopedSysCall& operator=(const ScopedSysCall&) = delete;
    ~ScopedSysCall() { sysCalls().*Entry = std::move(saved_); }

private:
    Function saved_;
};

// Calls f until it fails with something other than EINTR; returns its result.
template <typename F> auto retryEintr(F&& f)
{
    for (;;) {
        auto result = f();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

} // namespace winfile::detail
