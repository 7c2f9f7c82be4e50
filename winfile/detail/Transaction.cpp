#include "winfile/detail/Transaction.h"

#include "winfile/detail/DosAttrib.h"
#include "winfile/detail/SysCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace winfile::detail
{
namespace
{

constexpr mode_t kPermissionBits = 07777;

// File systems whose files are generated when read: their sizes are not
// their contents (a /proc file says 0 and reads kilobytes), so no copy of one
// is a copy of a file.
bool isPseudoFileSystem(unsigned long type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case PIPEFS_MAGIC:
    case SOCKFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

TxSourceKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return TxSourceKind::Regular;
    if (S_ISDIR(mode))
        return TxSourceKind::Folder;
    if (S_ISFIFO(mode))
        return TxSourceKind::Fifo;
    if (S_ISSOCK(mode))
        return TxSourceKind::Socket;
    return TxSourceKind::Device;
}

bool sameTimes(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether anything wrote to, truncated or replaced the open file between the
// two fstat()s.
bool changedBetween(const struct ::stat& before, const struct ::stat& after)
{
    return before.st_dev != after.st_dev || before.st_ino != after.st_ino ||
           before.st_size != after.st_size || !sameTimes(before.st_mtim, after.st_mtim) ||
           !sameTimes(before.st_ctim, after.st_ctim);
}

// The errors by which a file system says it cannot keep permission bits or
// extended attributes (FAT through FUSE: ENOSYS; others EPERM or EOPNOTSUPP).
bool cannotKeep(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP;
}

class Transaction
{
public:
    explicit Transaction(const TxRequest& request) : rq_(request) {}
    TxOutcome run();

private:
    bool openSource();
    bool openFolder();
    bool checkTarget();
    bool stage();
    bool copy();
    bool setAttributes();
    bool flush();
    bool publish();

    bool fail(TxStep step, std::error_code error = {})
    {
        out_.failedStep = step;
        out_.error = error;
        return false;
    }
    bool failErrno(TxStep step) { return fail(step, errnoCode(errno)); }
    // Fails after the stage exists: it goes, or is named as left behind.
    bool abandon(TxStep step, std::error_code error = {})
    {
        if (stage_.discard())
            out_.leftBehind.push_back(stage_.name());
        return fail(step, error);
    }

    const TxRequest& rq_;
    TxOutcome out_;
    UniqueFd in_;
    struct ::stat sourceBefore_ {
    };
    UniqueFd folder_;
    Stage stage_;
};

TxOutcome Transaction::run()
{
    (void)(openSource() && openFolder() && checkTarget() && stage() && copy() && setAttributes() &&
           flush() && publish());
    return std::move(out_);
}

bool Transaction::openSource()
{
    // Opening some devices acts on them (a watchdog starts, a tape rewinds)
    // and a socket cannot be opened at all: what the name leads to is looked
    // at first. The decision is taken again on the opened descriptor.
    struct ::stat byName {
    };
    if (sysCalls().fstatat(rq_.sourceDir, rq_.sourceName.c_str(), &byName, 0) != 0)
        return failErrno(TxStep::OpenSource);
    out_.sourceKind = kindOf(byName.st_mode);
    if (out_.sourceKind != TxSourceKind::Regular)
        return fail(TxStep::OpenSource);
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, opening it
    // must not wait. It stays set: reads of a regular file ignore it.
    in_.reset(retryEintr([&] {
        return sysCalls().openat(rq_.sourceDir, rq_.sourceName.c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    }));
    if (!in_)
        return failErrno(TxStep::OpenSource);
    if (sysCalls().fstat(in_.get(), &sourceBefore_) != 0)
        return failErrno(TxStep::OpenSource);
    out_.sourceKind = kindOf(sourceBefore_.st_mode);
    if (out_.sourceKind != TxSourceKind::Regular)
        return fail(TxStep::OpenSource);
    struct ::statfs fs {
    };
    if (sysCalls().fstatfs(in_.get(), &fs) != 0)
        return failErrno(TxStep::OpenSource);
    if (isPseudoFileSystem(static_cast<unsigned long>(fs.f_type))) {
        out_.sourceKind = TxSourceKind::PseudoFile;
        return fail(TxStep::OpenSource);
    }
    return true;
}

bool Transaction::openFolder()
{
    // The one descriptor of the folder everything below is done through.
    folder_.reset(retryEintr([&] {
        return sysCalls().openat(rq_.targetDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    }));
    return folder_ ? true : failErrno(TxStep::OpenFolder);
}

bool Transaction::checkTarget()
{
    struct ::stat st {
    };
    if (sysCalls().fstatat(folder_.get(), rq_.targetName.c_str(), &st, 0) != 0)
        return errno == ENOENT ? true : failErrno(TxStep::CheckTarget);
    if (S_ISDIR(st.st_mode))
        return fail(TxStep::CheckTarget, errnoCode(EISDIR));
    out_.targetExisted = true;
    // Root ignores the bits, so read-only is enforced here.
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(TxStep::CheckTarget);
    return true;
}

bool Transaction::stage()
{
    // Stages a killed restore left are gone before this one adds its own.
    std::vector<std::string> stale;
    removeStaleStages(folder_.get(), stale);
    out_.leftBehind = std::move(stale);
    if (std::error_code error = stage_.create(folder_.get()))
        return fail(TxStep::Stage, error);
    return true;
}

bool Transaction::copy()
{
    const auto total = static_cast<std::uint64_t>(sourceBefore_.st_size);
    const CopyOutcome copied = copyData(in_.get(), stage_.fd(), total, rq_.progress, rq_.cancel);
    if (copied.error == std::errc::operation_canceled)
        return abandon(TxStep::Cancelled);
    if (copied.error)
        return abandon(copied.readSide ? TxStep::ReadSource : TxStep::Copy, copied.error);
    struct ::stat after {
    };
    if (sysCalls().fstat(in_.get(), &after) != 0)
        return abandon(TxStep::ReadSource, errnoCode(errno));
    if (changedBetween(sourceBefore_, after) || copied.copied != total)
        return abandon(TxStep::SourceChanged);
    return true;
}

bool Transaction::setAttributes()
{
    // The attribute before the mode: the owner needs write permission to set
    // a user.* attribute.
    if (rq_.dosAttributes != 0) {
        const int err = writeDosAttrib(stage_.fd(), nullptr, rq_.dosAttributes);
        if (err != 0 && !cannotKeep(err))
            return abandon(TxStep::SetAttributes, errnoCode(err));
    }
    const mode_t mode = rq_.readOnly ? 0444 : 0644;
    bool kept = true;
    if (sysCalls().fchmod(stage_.fd(), mode) != 0) {
        if (!cannotKeep(errno))
            return abandon(TxStep::SetAttributes, errnoCode(errno));
        kept = false;
    } else {
        // Some file systems (exFAT, vfat) accept the call and keep other bits.
        struct ::stat st {
        };
        kept = sysCalls().fstat(stage_.fd(), &st) == 0 && (st.st_mode & kPermissionBits) == mode;
    }
    out_.readOnlyRecorded = rq_.readOnly && kept;
    return true;
}

bool Transaction::flush()
{
    if (retryEintr([&] { return sysCalls().fsync(stage_.fd()); }) != 0)
        return abandon(TxStep::Flush, errnoCode(errno));
    // The last moment a cancel changes nothing.
    if (rq_.cancel && rq_.cancel->load())
        return abandon(TxStep::Cancelled);
    return true;
}

bool Transaction::publish()
{
    if (std::error_code error = stage_.publishReplace(rq_.targetName))
        return abandon(TxStep::Publish, error);
    out_.replaced = true;
    if (std::error_code error = syncOpenDir(folder_.get()))
        return fail(TxStep::FlushFolder, error);
    return true;
}

} // namespace

TxOutcome replaceWithCopy(const TxRequest& request)
{
    return Transaction(request).run();
}

} // namespace winfile::detail
