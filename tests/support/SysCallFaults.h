// Faults put into the Windows-file layer's system-call table
// (winfile/detail/SysCalls.h) for the length of a scope: the one set the
// layer's own tests use in-process and the restore helper's test build
// (HelperFaults.cpp) names on its command line. Each calls the entry that was
// in force when it was put in place, so that faults on one call combine.
#pragma once

#include "winfile/detail/SysCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace faults
{

using winfile::detail::ScopedSysCall;
using winfile::detail::SysCalls;

// A fault in force until the last copy of it goes.
using Fault = std::shared_ptr<void>;

// The entry in force now, for a fault that passes the call on.
template <auto Entry> auto Next()
{
    return winfile::detail::sysCalls().*Entry;
}

template <auto Entry, typename F> Fault Swap(F replacement)
{
    return std::make_shared<ScopedSysCall<Entry>>(std::move(replacement));
}

// Every call of Entry (with parameters Args) fails with err.
template <auto Entry, typename... Args> Fault FailAlways(int err)
{
    return Swap<Entry>([=](Args...) {
        errno = err;
        return -1;
    });
}

inline Fault FailRead(int err)
{
    return Swap<&SysCalls::read>([err](int, void*, std::size_t) -> ssize_t {
        errno = err;
        return -1;
    });
}

inline Fault FailWrite(int err)
{
    return Swap<&SysCalls::write>([err](int, const void*, std::size_t) -> ssize_t {
        errno = err;
        return -1;
    });
}

// The first n calls of copy_file_range fail with err (EXDEV: it cannot copy
// here, and read()/write() do it); the rest pass on.
inline Fault FailCopyRange(int err, int n = 1 << 30)
{
    auto calls = std::make_shared<int>(0);
    return Swap<&SysCalls::copy_file_range>(
        [=, next = Next<&SysCalls::copy_file_range>()](int in, off_t* inOff, int out, off_t* outOff,
                                                       std::size_t size, unsigned flags) {
            if ((*calls)++ < n) {
                errno = err;
                return ssize_t(-1);
            }
            return next(in, inOff, out, outOff, size, flags);
        });
}

inline bool IsFolder(int fd)
{
    struct ::stat st {
    };
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// fsync() fails with err on files (folder false) or on folders only.
inline Fault FailFsync(int err, bool folder)
{
    return Swap<&SysCalls::fsync>([=, next = Next<&SysCalls::fsync>()](int fd) {
        if (IsFolder(fd) != folder)
            return next(fd);
        errno = err;
        return -1;
    });
}

// openat() refuses O_TMPFILE with err (EOPNOTSUPP: a file system without
// nameless files, so the stage gets a name).
inline Fault RefuseTmpfile(int err)
{
    return Swap<&SysCalls::openat>(
        [=, next = Next<&SysCalls::openat>()](int dir, const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = err;
                return -1;
            }
            return next(dir, path, flags, mode);
        });
}

inline bool IsStageName(const char* name)
{
    return std::strncmp(name, ".~qdr-", 6) == 0;
}

// A drive without permission bits (FAT through FUSE): a new file has the
// drive's one mode whatever it was made with, and no mode can be set.
inline Fault NoPermissionBits()
{
    Fault drivesMode = Swap<&SysCalls::openat>(
        [next = Next<&SysCalls::openat>()](int dir, const char* path, int flags, mode_t mode) {
            const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
            return next(dir, path, flags, creates ? S_IRUSR | S_IWUSR : mode);
        });
    Fault noMode = FailAlways<&SysCalls::fchmod, int, mode_t>(ENOSYS);
    // Put back in the reverse order: the second goes first.
    return std::make_shared<std::pair<Fault, Fault>>(std::move(drivesMode), std::move(noMode));
}

// A stage's name cannot be removed.
inline Fault FailStageRemoval()
{
    return Swap<&SysCalls::unlinkat>(
        [next = Next<&SysCalls::unlinkat>()](int dir, const char* name, int flags) {
            if (!IsStageName(name))
                return next(dir, name, flags);
            errno = EIO;
            return -1;
        });
}

// A stage's name cannot be removed at first, but goes a moment later
// (someone else removes it) before the call returns.
inline Fault StageRemovalFailsButGoes()
{
    return Swap<&SysCalls::unlinkat>(
        [next = Next<&SysCalls::unlinkat>()](int dir, const char* name, int flags) {
            if (!IsStageName(name))
                return next(dir, name, flags);
            next(dir, name, flags);
            errno = EIO;
            return -1;
        });
}

// The first removal of a stage's name fails with err and removes nothing;
// the next ones pass on.
inline Fault StageRemovalFailsOnce(int err)
{
    auto failed = std::make_shared<bool>(false);
    return Swap<&SysCalls::unlinkat>(
        [=, next = Next<&SysCalls::unlinkat>()](int dir, const char* name, int flags) {
            if (!IsStageName(name) || std::exchange(*failed, true))
                return next(dir, name, flags);
            errno = err;
            return -1;
        });
}

// action runs before the second chunk is copied (the first is done).
inline Fault AfterFirstChunk(std::function<void()> action)
{
    auto calls = std::make_shared<int>(0);
    return Swap<&SysCalls::copy_file_range>(
        [=, next = Next<&SysCalls::copy_file_range>()](int in, off_t* inOff, int out, off_t* outOff,
                                                       std::size_t size, unsigned flags) {
            if ((*calls)++ == 1)
                action();
            return next(in, inOff, out, outOff, size, flags);
        });
}

// action runs before each write of a copy made by read()/write().
inline Fault BeforeEachWrite(std::function<void()> action)
{
    return Swap<&SysCalls::write>(
        [=, next = Next<&SysCalls::write>()](int fd, const void* buffer, std::size_t size) {
            action();
            return next(fd, buffer, size);
        });
}

// statx() reports the times of a file system too coarse to show a change:
// the same before and after, fixed at one moment with `fraction` nanoseconds.
inline Fault FrozenTimes(std::uint32_t fraction)
{
    return Swap<&SysCalls::statx>([=, next = Next<&SysCalls::statx>()](int fd, const char* path,
                                                                       int flags, unsigned mask,
                                                                       struct ::statx* st) {
        const int result = next(fd, path, flags, mask, st);
        for (struct ::statx_timestamp* time : {&st->stx_mtime, &st->stx_ctime}) {
            time->tv_sec = 1'700'000'000;
            time->tv_nsec = fraction;
        }
        return result;
    });
}

// action runs at the rename, before it; then the rename.
inline Fault AtRename(std::function<void()> action)
{
    return Swap<&SysCalls::renameat>(
        [=, next = Next<&SysCalls::renameat>()](int a, const char* b, int c, const char* d) {
            action();
            return next(a, b, c, d);
        });
}

// action runs right after a rename that succeeded.
inline Fault AfterRename(std::function<void()> action)
{
    return Swap<&SysCalls::renameat>(
        [=, next = Next<&SysCalls::renameat>()](int a, const char* b, int c, const char* d) {
            const int result = next(a, b, c, d);
            if (result == 0)
                action();
            return result;
        });
}

// action runs before the first copy_file_range; then the call.
inline Fault BeforeFirstCopyRange(std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    return Swap<&SysCalls::copy_file_range>(
        [=, next = Next<&SysCalls::copy_file_range>()](int in, off_t* inOff, int out, off_t* outOff,
                                                       std::size_t size, unsigned flags) {
            if (!std::exchange(*done, true))
                action();
            return next(in, inOff, out, outOff, size, flags);
        });
}

} // namespace faults
