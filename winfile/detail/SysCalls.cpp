#include "winfile/detail/SysCalls.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace winfile::detail
{
namespace
{

SysCalls systemTable()
{
    SysCalls t;
    t.openat = [](int dirfd, const char* path, int flags, mode_t mode) {
        return ::openat(dirfd, path, flags, mode);
    };
    t.close = ::close;
    t.read = ::read;
    t.write = ::write;
    t.pread = ::pread;
    t.copy_file_range = [](int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size,
                           unsigned flags) {
        return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
    };
    t.sync_file_range = [](int fd, off_t offset, off_t size, unsigned flags) {
        return ::sync_file_range(fd, offset, size, flags);
    };
    t.fstat = [](int fd, struct ::stat* st) { return ::fstat(fd, st); };
    t.fstatat = [](int dirfd, const char* path, struct ::stat* st, int flags) {
        return ::fstatat(dirfd, path, st, flags);
    };
    t.statx = [](int dirfd, const char* path, int flags, unsigned mask, struct ::statx* st) {
        return ::statx(dirfd, path, flags, mask, st);
    };
    t.fstatfs = [](int fd, struct ::statfs* st) { return ::fstatfs(fd, st); };
    t.fchmod = ::fchmod;
    t.fsetxattr = ::fsetxattr;
    t.fsync = ::fsync;
    t.linkat = ::linkat;
    t.renameat = ::renameat;
    t.unlinkat = ::unlinkat;
    t.flock = ::flock;
    t.getdents64 = ::getdents64;
    t.readlinkat = ::readlinkat;
    return t;
}

} // namespace

// Both tables are made once and never destroyed (see SysCalls.h).
const SysCalls& realSysCalls()
{
    static const SysCalls& table = *new SysCalls(systemTable());
    return table;
}

SysCalls& sysCalls()
{
    static SysCalls& table = *new SysCalls(realSysCalls());
    return table;
}

} // namespace winfile::detail
