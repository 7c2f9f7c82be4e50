// The restore transaction: the Windows paths resolved, the work done on
// descriptors, every step told in the one report.
#include "winfile/ReplaceFile.h"

#include "winfile/AtomicFile.h"
#include "winfile/PathResolver.h"
#include "winfile/detail/LastError.h"
#include "winfile/detail/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

using namespace winfile::detail;
using winfile::UniqueFd;

namespace
{

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kReadBits = S_IRUSR | S_IRGRP | S_IROTH;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Hidden, system and archive live in this extended attribute, as "0x<hex>",
// the form Samba and the prefix tools read.
constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr DWORD kXattrAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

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

SourceProblem problemOf(mode_t mode)
{
    if (S_ISREG(mode))
        return SourceProblem::None;
    if (S_ISDIR(mode))
        return SourceProblem::Folder;
    if (S_ISFIFO(mode))
        return SourceProblem::Fifo;
    if (S_ISSOCK(mode))
        return SourceProblem::Socket;
    return SourceProblem::Device;
}

bool sameTime(const struct ::statx_timestamp& a, const struct ::statx_timestamp& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether anything wrote to, truncated or replaced the open file between the
// two looks.
bool changedBetween(const struct ::statx& before, const struct ::statx& after)
{
    return before.stx_dev_major != after.stx_dev_major ||
           before.stx_dev_minor != after.stx_dev_minor || before.stx_ino != after.stx_ino ||
           before.stx_size != after.stx_size || !sameTime(before.stx_mtime, after.stx_mtime) ||
           !sameTime(before.stx_ctime, after.stx_ctime);
}

// The open file's attributes as its file system holds them, not as the
// kernel last cached them: a FUSE or network file system otherwise reports a
// fresh write's times first and its own (rounded, on FAT) later, which would
// look like a change where there is none.
int lookAt(int fd, struct ::statx& st)
{
    return sysCalls().statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st);
}

// Whether two open files hold the same first `size` bytes. Read in pieces
// from the start, whatever their offsets.
bool sameBytes(int a, int b, std::uint64_t size, std::error_code& error)
{
    constexpr std::size_t kPiece = 256 * 1024;
    std::vector<char> left(kPiece), right(kPiece);
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
        const auto offset = static_cast<off_t>(at);
        const ssize_t got =
            retryEintr([&] { return sysCalls().pread(a, left.data(), want, offset); });
        const ssize_t gotToo =
            got > 0 ? retryEintr([&] { return sysCalls().pread(b, right.data(), want, offset); })
                    : 0;
        if (got < 0 || gotToo < 0) {
            error = currentError();
            return false;
        }
        if (got == 0 || got != gotToo ||
            std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0)
            return false;
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A descriptor of its own for reading the open file fd, opened afresh. Read
// through it, a file on a FUSE drive is what the drive holds: the open asks
// the daemon for a new handle and drops the pages the kernel cached. The
// descriptor a file was written through is no witness there: fusefat may
// answer a read on it from where the last write ended rather than from the
// offset asked for. Invalid where the file cannot be reopened (no /proc).
UniqueFd reopenForReading(int fd)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return UniqueFd(retryEintr([&] {
        return sysCalls().openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    }));
}

// Whether the copy holds the bytes the source holds now, both read as their
// drive holds them (see reopenForReading), or where they cannot be reopened,
// through the descriptors they were copied with.
bool copyMatchesSource(int source, int copy, std::uint64_t size, std::error_code& error)
{
    const UniqueFd sourceAgain = reopenForReading(source);
    const UniqueFd copyAgain = reopenForReading(copy);
    return sameBytes(sourceAgain ? sourceAgain.get() : source, copyAgain ? copyAgain.get() : copy,
                     size, error);
}

// A file system that keeps whole seconds (FAT even two; exFAT through FUSE)
// or hundredths (exFAT) cannot show a rewrite within that time: a
// modification time in whole milliseconds is taken for one that may be
// coarse. A fine one is such by chance once in a million; its bytes are then
// compared for nothing.
bool coarseTimes(const struct ::statx& st)
{
    return st.stx_mtime.tv_nsec % 1'000'000 == 0;
}

// The errors by which a file system says it cannot keep permission bits or
// extended attributes (FAT through FUSE: ENOSYS; others EPERM or EOPNOTSUPP).
bool cannotKeep(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP;
}

DWORD lastErrorOf(ReplaceStop stop, SourceProblem problem)
{
    switch (stop) {
    case ReplaceStop::Cancelled:
        return ERROR_REQUEST_ABORTED;
    case ReplaceStop::SourceChanged:
        return ERROR_SHARING_VIOLATION;
    case ReplaceStop::SourceNotAFile:
        return problem == SourceProblem::Folder ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Where an open folder really is, for saying where a file was written; the
// path it was reached by when that cannot be told.
std::string pathOfOpenFolder(int fd, const std::string& reachedBy)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = sysCalls().readlinkat(AT_FDCWD, link, target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || target[0] != '/')
        return reachedBy;
    return std::string(target, static_cast<std::size_t>(length));
}

class Transaction
{
public:
    Transaction(DWORD attributes, REPLACE_CONTROL* control, REPLACE_REPORT& report,
                const ReplaceObserver& observer)
        : attributes_(attributes), control_(control), report_(report), observer_(observer)
    {
    }
    void run();

private:
    bool begin(ReplaceStep step);
    bool openSource();
    bool openHostSource();
    bool openFolder();
    bool checkTarget();
    bool stage();
    bool copy();
    bool setAttributes();
    bool flush();
    bool publish();
    bool flushFolder();
    void finish();

    void notify()
    {
        if (observer_)
            observer_(report_);
    }
    bool fail(std::error_code error, Io io = Io::Write, Place place = Place::Last)
    {
        report_.stop = ReplaceStop::Failed;
        report_.posixError = error.value();
        report_.lastError = lastErrorFromErrno(error.value(), io, place);
        return false;
    }
    bool fail(const PathError& error)
    {
        report_.stop = ReplaceStop::Failed;
        report_.posixError = error.error.value();
        report_.lastError = error.lastError();
        return false;
    }
    bool stopAt(ReplaceStop stop)
    {
        report_.stop = stop;
        report_.lastError = lastErrorOf(stop, report_.sourceProblem);
        return false;
    }
    // Drops the stage; a name it keeps stays until finish() tries once more.
    void dropStage()
    {
        stage_.discard();
        showStageName();
    }
    void showStageName()
    {
        const std::string path =
            stage_.name().empty() ? std::string() : dirHost_ + '/' + stage_.name();
        if (path != report_.stagePath) {
            report_.stagePath = path;
            notify();
        }
    }
    bool cancelled() { return control_ && control_->CancelRequested(); }
    std::error_code whyWriteFailed(std::error_code error, std::uint64_t rest) const;
    void lookAtTarget();
    bool targetHoldsSource(const struct ::stat& target);
    mode_t finalMode() const;

    const DWORD attributes_;
    REPLACE_CONTROL* const control_;
    REPLACE_REPORT& report_;
    const ReplaceObserver& observer_;
    const std::string prefix_ = prefixDir().value_or(std::string());
    // Both paths through one resolver: C:\windows is opened once for both.
    PathResolver paths_{prefix_};
    const uid_t user_ = ::geteuid();

    UniqueFd in_;
    struct ::statx sourceBefore_ {
    };
    UniqueFd folder_;
    std::string dirHost_;
    std::string targetName_;
    bool targetFound_ = false;    // an entry of that name was there
    bool targetFollowed_ = false; // and targetByName_ is what it leads to
    struct ::stat targetByName_ {
    };
    Stage stage_;
    bool stageLooked_ = false;
    struct ::stat stageStat_ {
    };
    std::vector<std::string> leftNames_;
};

void Transaction::run()
{
    const bool done = begin(ReplaceStep::OpenSource) && openSource() &&
                      begin(ReplaceStep::OpenFolder) && openFolder() &&
                      begin(ReplaceStep::CheckTarget) && checkTarget() &&
                      begin(ReplaceStep::Stage) && stage() && begin(ReplaceStep::Copy) && copy() &&
                      begin(ReplaceStep::SetAttributes) && setAttributes() &&
                      begin(ReplaceStep::Flush) && flush() && begin(ReplaceStep::Publish) &&
                      publish() && begin(ReplaceStep::FlushFolder) && flushFolder();
    if (done)
        report_.step = ReplaceStep::Done;
    else if (report_.step >= ReplaceStep::Stage && report_.step < ReplaceStep::FlushFolder)
        dropStage();
    finish();
}

// Moves on to `step`; before the rename, a cancel stops here.
bool Transaction::begin(ReplaceStep step)
{
    report_.step = step;
    notify();
    if (step < ReplaceStep::Publish && cancelled())
        return stopAt(ReplaceStop::Cancelled);
    return true;
}

// A file of the tool's own outside the installation (an undo's kept file), by its host path.
bool Transaction::openHostSource()
{
    const char* path = report_.sourcePath.c_str();
    report_.sourceHostPath = report_.sourcePath;
    struct ::stat byName {
    };
    if (sysCalls().fstatat(AT_FDCWD, path, &byName, 0) != 0) {
        const std::error_code error = currentError();
        lookAtTarget();
        return fail(error, Io::Read);
    }
    report_.sourceProblem = problemOf(byName.st_mode);
    if (report_.sourceProblem == SourceProblem::None) {
        in_.reset(retryEintr([&] {
            return sysCalls().openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                     0);
        }));
        if (!in_ || lookAt(in_.get(), sourceBefore_) != 0) {
            const std::error_code error = currentError();
            lookAtTarget();
            return fail(error, Io::Read);
        }
        report_.sourceProblem = problemOf(sourceBefore_.stx_mode);
    }
    if (report_.sourceProblem == SourceProblem::None)
        return true;
    lookAtTarget();
    return stopAt(ReplaceStop::SourceNotAFile);
}

bool Transaction::openSource()
{
    if (attributes_ & REPLACE_SOURCE_ON_HOST)
        return openHostSource();
    Entry from;
    if (PathError error = paths_.resolveEntry(report_.sourcePath.c_str(), from)) {
        report_.sourceHostPath = mapToHost(prefix_, report_.sourcePath.c_str()).value_or("");
        lookAtTarget();
        return fail(error);
    }
    report_.sourceHostPath = from.hostPath();
    if (!from.exists) {
        lookAtTarget();
        return fail(std::make_error_code(std::errc::no_such_file_or_directory), Io::Read);
    }
    if (from.isRoot()) {
        report_.sourceProblem = SourceProblem::Folder;
        lookAtTarget();
        return stopAt(ReplaceStop::SourceNotAFile);
    }
    // Opening some devices acts on them (a watchdog starts, a tape rewinds)
    // and a socket cannot be opened at all: what the name leads to is looked
    // at first. The decision is taken again on the opened descriptor.
    struct ::stat byName {
    };
    const auto refuse = [&](mode_t mode) {
        report_.sourceProblem = problemOf(mode);
        if (report_.sourceProblem == SourceProblem::None)
            return false;
        lookAtTarget();
        return true;
    };
    if (!from.followed(byName) &&
        sysCalls().fstatat(from.dir.get(), from.name.c_str(), &byName, 0) != 0) {
        const std::error_code error = currentError();
        lookAtTarget();
        return fail(error, Io::Read);
    }
    if (refuse(byName.st_mode))
        return stopAt(ReplaceStop::SourceNotAFile);
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, opening it
    // must not wait. It stays set: reads of a regular file ignore it.
    in_.reset(retryEintr([&] {
        return sysCalls().openat(from.dir.get(), from.name.c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    }));
    struct ::statfs fs {
    };
    // A file system on a block device is none of the generated ones, which
    // all have a device number of their own (major 0).
    if (!in_ || lookAt(in_.get(), sourceBefore_) != 0 ||
        (sourceBefore_.stx_dev_major == 0 && sysCalls().fstatfs(in_.get(), &fs) != 0)) {
        const std::error_code error = currentError();
        lookAtTarget();
        return fail(error, Io::Read);
    }
    if (refuse(sourceBefore_.stx_mode))
        return stopAt(ReplaceStop::SourceNotAFile);
    if (sourceBefore_.stx_dev_major == 0 &&
        isPseudoFileSystem(static_cast<unsigned long>(fs.f_type))) {
        report_.sourceProblem = SourceProblem::PseudoFile;
        lookAtTarget();
        return stopAt(ReplaceStop::SourceNotAFile);
    }
    return true;
}

// For a failure before the target is looked at: whether a file stands there,
// so that "as it was" is said only of something that was.
void Transaction::lookAtTarget()
{
    Entry to;
    struct ::stat st {
    };
    if (paths_.resolveEntry(report_.targetPath.c_str(), to)) {
        report_.targetHostPath = mapToHost(prefix_, report_.targetPath.c_str()).value_or("");
        return;
    }
    report_.targetHostPath = to.hostPath();
    report_.targetExisted = to.exists && !to.isRoot() &&
                            sysCalls().fstatat(to.dir.get(), to.name.c_str(), &st, 0) == 0 &&
                            !S_ISDIR(st.st_mode);
}

bool Transaction::openFolder()
{
    Entry to;
    // The folder opened for reading: the one descriptor everything below is done through.
    if (const PathError error = paths_.resolveEntry(report_.targetPath.c_str(), to, true)) {
        report_.targetHostPath = mapToHost(prefix_, report_.targetPath.c_str()).value_or("");
        return fail(error);
    }
    report_.targetHostPath = to.hostPath();
    if (to.isRoot())
        return stopAt(ReplaceStop::FolderInTheWay);
    folder_ = std::move(to.dir);
    targetFound_ = to.exists;
    targetFollowed_ = to.followed(targetByName_);
    struct ::stat st {
    };
    if (sysCalls().fstat(folder_.get(), &st) != 0)
        return fail(currentError(), Io::Write, Place::OnTheWay);
    dirHost_ = pathOfOpenFolder(folder_.get(), to.dirHost);
    targetName_ = to.name;
    report_.targetHostPath = dirHost_ + '/' + targetName_;
    // A file made here belongs to the caller; in another user's folder that
    // user could not change or remove it.
    if (st.st_uid != user_) {
        report_.owner = st.st_uid;
        return stopAt(ReplaceStop::OtherOwner);
    }
    return true;
}

bool Transaction::checkTarget()
{
    // The look-up told whether there is an entry, and what it is unless it is a link.
    if (!targetFound_)
        return true;
    struct ::stat st = targetByName_;
    if (!targetFollowed_ && sysCalls().fstatat(folder_.get(), targetName_.c_str(), &st, 0) != 0)
        return errno == ENOENT ? true : fail(currentError(), Io::Read);
    if (S_ISDIR(st.st_mode))
        return stopAt(ReplaceStop::FolderInTheWay);
    report_.targetExisted = true;
    // Replacing another user's file would leave them with one they cannot
    // change; root's own may go (a restore by root before left it).
    if (st.st_uid != user_ && st.st_uid != 0) {
        report_.owner = st.st_uid;
        return stopAt(ReplaceStop::OtherOwner);
    }
    if (S_ISREG(st.st_mode))
        report_.targetSameAsSource = targetHoldsSource(st);
    // Root ignores the bits, so read-only is enforced here.
    if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0 &&
        !(attributes_ & REPLACE_OVER_READONLY))
        return stopAt(ReplaceStop::ReadOnlyTarget);
    return true;
}

// So that a caller can tell a restore already done from a file changed since; a target that
// cannot be read is simply not the same.
bool Transaction::targetHoldsSource(const struct ::stat& target)
{
    if (static_cast<std::uint64_t>(target.st_size) != sourceBefore_.stx_size)
        return false;
    const UniqueFd fd(sysCalls().openat(folder_.get(), targetName_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                        0));
    std::error_code error;
    return fd && sameBytes(in_.get(), fd.get(), sourceBefore_.stx_size, error);
}

// Never readable by more users than the source; writable by its owner
// unless it is to be read-only.
mode_t Transaction::finalMode() const
{
    const mode_t readable = sourceBefore_.stx_mode & kReadBits;
    return (attributes_ & FILE_ATTRIBUTE_READONLY) ? readable : readable | S_IWUSR;
}

bool Transaction::stage()
{
    // Stages a killed restore left are gone before this one adds its own.
    removeStaleStages(folder_.get(), leftNames_);
    // Made with its final mode unless an attribute is to be written first
    // (setting a user.* attribute needs write permission).
    const mode_t mode = (attributes_ & kXattrAttributes) ? kOwnerOnly : finalMode();
    if (std::error_code error = stage_.create(folder_.get(), mode))
        return fail(error);
    stageLooked_ = sysCalls().fstat(stage_.fd(), &stageStat_) == 0;
    if (control_ && stageLooked_) {
        control_->stageDevice = stageStat_.st_dev;
        control_->stageInode = stageStat_.st_ino;
    }
    showStageName();
    return true;
}

bool Transaction::copy()
{
    const auto total = static_cast<std::uint64_t>(sourceBefore_.stx_size);
    if (control_)
        control_->total = total;
    const auto progress = [this](std::uint64_t copied, std::uint64_t) {
        if (control_)
            control_->copied = copied;
        return !cancelled();
    };
    const CopyOutcome copied = copyData(in_.get(), stage_.fd(), total, progress);
    if (control_)
        control_->copied = copied.copied;
    // A cancel stands even when the drive, answering at last, failed the
    // read it had been waiting on.
    if (copied.error == std::errc::operation_canceled || (copied.error && cancelled()))
        return stopAt(ReplaceStop::Cancelled);
    if (copied.error && copied.readSide) {
        report_.readSide = true;
        return fail(copied.error, Io::Read);
    }
    if (copied.error)
        return fail(whyWriteFailed(copied.error, total - std::min(copied.copied, total)));
    struct ::statx after {
    };
    if (lookAt(in_.get(), after) != 0) {
        report_.readSide = true;
        return fail(currentError(), Io::Read);
    }
    if (changedBetween(sourceBefore_, after) || copied.copied != total)
        return stopAt(ReplaceStop::SourceChanged);
    // Where the times may be too coarse to show a change, the bytes must
    // still be those the source holds now.
    if (coarseTimes(sourceBefore_)) {
        std::error_code error;
        if (!copyMatchesSource(in_.get(), stage_.fd(), total, error)) {
            report_.readSide = true;
            return error ? fail(error, Io::Read) : stopAt(ReplaceStop::SourceChanged);
        }
    }
    return true;
}

// A drive without room for the rest of the copy is full, whatever it
// answered the write with (fusefat: EPERM).
std::error_code Transaction::whyWriteFailed(std::error_code error, std::uint64_t rest) const
{
    struct ::statfs fs {
    };
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT ||
        sysCalls().fstatfs(stage_.fd(), &fs) != 0)
        return error;
    const auto unit = static_cast<std::uint64_t>(fs.f_frsize > 0 ? fs.f_frsize : fs.f_bsize);
    return static_cast<std::uint64_t>(fs.f_bfree) * unit < rest ? errnoCode(ENOSPC) : error;
}

bool Transaction::setAttributes()
{
    // The attribute before the mode: the owner needs write permission to set
    // a user.* attribute. A new file has none, so nothing is removed.
    if (const DWORD kept = attributes_ & kXattrAttributes) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(kept));
        if (sysCalls().fsetxattr(stage_.fd(), kDosAttribName, text,
                                 static_cast<std::size_t>(length), 0) != 0 &&
            !cannotKeep(errno))
            return fail(currentError());
    }
    const mode_t mode = finalMode();
    const bool readOnly = (attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
    bool kept = true;
    if (stageLooked_ && (stageStat_.st_mode & kPermissionBits) == mode) {
        // Made so, and nothing since could change it.
    } else if (sysCalls().fchmod(stage_.fd(), mode) != 0) {
        if (!cannotKeep(errno))
            return fail(currentError());
        kept = false;
    } else {
        // Some file systems (exFAT, vfat) accept the call and keep other bits.
        struct ::stat st {
        };
        kept = sysCalls().fstat(stage_.fd(), &st) == 0 && (st.st_mode & kPermissionBits) == mode;
    }
    report_.readOnlyRecorded = readOnly && kept;
    return true;
}

bool Transaction::flush()
{
    if (retryEintr([&] { return sysCalls().fsync(stage_.fd()); }) != 0)
        return fail(currentError());
    return true;
}

bool Transaction::publish()
{
    report_.target = TargetState::NotKnownYet;
    notify();
    // The last moment a cancel changes nothing; from here on it is refused.
    if (control_ && !control_->ClaimPublish()) {
        report_.target = TargetState::Unchanged;
        return stopAt(ReplaceStop::Cancelled);
    }
    if (std::error_code error = stage_.publishReplace(targetName_)) {
        report_.target = TargetState::Unchanged;
        return fail(error);
    }
    report_.target = TargetState::Replaced;
    if (control_)
        control_->claim = REPLACE_CONTROL::kPublished;
    showStageName();
    notify();
    return true;
}

bool Transaction::flushFolder()
{
    if (std::error_code error = syncOpenDir(folder_.get()))
        return fail(error);
    return true;
}

// Told as left behind only what is still there now, and what can no longer be
// looked at: a drive whose daemon went (ENOTCONN) or that fails keeps on its
// disk what it last held, which is what the user finds when it is back. A
// stage whose name could not be removed gets one last try, and is then left
// alone: removed later (when its descriptor goes), it would be told as left
// behind but gone.
void Transaction::finish()
{
    if (stage_.discard())
        leftNames_.push_back(stage_.keepName());
    for (const std::string& name : leftNames_) {
        struct ::stat st {
        };
        if (sysCalls().fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            report_.leftBehind.push_back(dirHost_ + '/' + name);
    }
    report_.stagePath.clear(); // what remains of a stage is in leftBehind
    report_.finished = true;
    if (!report_.Succeeded())
        setLastError(report_.lastError, report_.posixError);
}

} // namespace

BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes, REPLACE_CONTROL* control,
                          REPLACE_REPORT* report, const ReplaceObserver& observer)
{
    REPLACE_REPORT local;
    REPLACE_REPORT& r = report ? *report : local;
    r = {};
    if (source == nullptr || target == nullptr) {
        r.stop = ReplaceStop::Failed;
        r.lastError = ERROR_INVALID_PARAMETER;
        r.finished = true;
        setLastError(r.lastError);
        return FALSE;
    }
    r.sourcePath = source;
    r.targetPath = target;
    Transaction(attributes, control, r, observer).run();
    return r.Succeeded() ? TRUE : FALSE;
}

BOOL CleanUpReplaceA(LPCSTR target, std::uint64_t stageDevice, std::uint64_t stageInode,
                     REPLACE_REPORT* report)
{
    REPLACE_REPORT local;
    REPLACE_REPORT& r = report ? *report : local;
    r.leftBehind.clear();
    r.target = TargetState::Unchanged;
    const std::string prefix = prefixDir().value_or(std::string());
    PathResolver paths(prefix);
    Entry to;
    if (target == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (const PathError error = paths.resolveEntry(target, to, true)) {
        setLastError(error.lastError(), error.error.value());
        return FALSE;
    }
    if (to.isRoot()) {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string folder = pathOfOpenFolder(to.dir.get(), to.dirHost);
    r.targetHostPath = folder + '/' + to.name;
    std::vector<std::string> left;
    std::vector<StaleStage> removed;
    if (const std::error_code error = removeStaleStages(to.dir.get(), left, &removed)) {
        setLastError(lastErrorFromErrno(error.value(), Io::Read, Place::Last), error.value());
        return FALSE;
    }
    for (const std::string& name : left)
        r.leftBehind.push_back(folder + '/' + name);
    // The stage of that call, when it had a name: told as removed.
    for (const StaleStage& stage : removed)
        if (stageInode != 0 && static_cast<std::uint64_t>(stage.device) == stageDevice &&
            static_cast<std::uint64_t>(stage.inode) == stageInode)
            r.stagePath = folder + '/' + stage.name;
    struct ::stat st {
    };
    if (stageInode != 0 &&
        sysCalls().fstatat(to.dir.get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<std::uint64_t>(st.st_dev) == stageDevice &&
        static_cast<std::uint64_t>(st.st_ino) == stageInode) {
        r.target = TargetState::Replaced;
        r.readOnlyRecorded = (st.st_mode & kWriteBits) == 0;
    }
    setLastError(ERROR_SUCCESS);
    return TRUE;
}
