// winfile internals: the atomic-file toolkit (temporary file in the target
// folder, fsync of data and folder, publishing under the final name).
#pragma once

#include "detail/UniqueFd.h"

#include <csignal>
#include <string>

namespace winfile::detail
{

// A new, empty file in a folder that no other name shows until it is
// published: an O_TMPFILE file where the file system supports it, otherwise a
// hidden file ".~wf<random>.tmp" created with O_EXCL. Whatever is not
// published is gone when the object is destroyed (the temporary name is
// unlinked; an O_TMPFILE file vanishes with its descriptor).
class TempFile
{
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Creates the file in the folder dirfd (borrowed: must outlive this
    // object), open read-write with the given mode. Returns 0 or errno.
    int create(int dirfd, mode_t mode = 0600);
    int fd() const { return fd_.get(); }

    // Gives the file the name `name` unless an entry of that name (of any
    // kind, a dangling symlink too) exists: EEXIST then. Atomic: decided by
    // the kernel at the moment the name is created. Returns 0 or errno.
    int publishNoReplace(const std::string& name);

    // Gives the file the name `name`, atomically replacing an entry that is
    // there (rename()). Returns 0 or errno (EISDIR for a folder).
    int publishReplace(const std::string& name);

private:
    int linkUnnamed(const std::string& name);

    int dirfd_ = -1;
    UniqueFd fd_;
    std::string tempName_; // the visible temporary name; empty when none
};

// For tests: when on, TempFile never uses O_TMPFILE, as on a file system
// that lacks it, so that the named-temporary path is exercised too.
void forceNamedTempFiles(bool on);

// rename() that never replaces: renameat2(RENAME_NOREPLACE), or, where the
// file system does not support that flag, link() + unlink() (atomic as well,
// for files). Returns 0 or errno (EEXIST when the new name is taken).
int renameNoReplace(int oldDir, const std::string& oldName, int newDir, const std::string& newName);

// fsync()s the folder dirfd (any descriptor of it, O_PATH too) so that
// created, renamed and removed names in it are on disk. A file system that
// cannot sync folders (EINVAL) counts as success. Returns 0 or errno.
int syncDir(int dirfd);

// Random lower-case hexadecimal digits, for unique names.
std::string randomHex(int digits);

// Blocks SIGXFSZ in the calling thread for its lifetime, so that a write past
// the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of killing the
// process; a SIGXFSZ raised meanwhile is discarded before the signal mask is
// restored. The process's signal dispositions are never changed.
class SigxfszGuard
{
public:
    SigxfszGuard();
    SigxfszGuard(const SigxfszGuard&) = delete;
    SigxfszGuard& operator=(const SigxfszGuard&) = delete;
    ~SigxfszGuard();

private:
    sigset_t oldMask_;
    bool pendingBefore_ = false;
};

} // namespace winfile::detail
