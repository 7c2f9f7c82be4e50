#include "winfile/AtomicFile.h"

#include "winfile/detail/SysCalls.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winfile::detail
{
namespace
{

constexpr int kNameAttempts = 100;
constexpr std::string_view kStagePrefix = ".~qdr-";
constexpr std::string_view kStageSuffix = ".tmp";
constexpr std::size_t kStageDigits = 16;
constexpr mode_t kNamedStageMode = S_IRUSR | S_IWUSR;

// Large enough that a chunk's bookkeeping costs nothing next to its bytes,
// small enough that progress and cancel are felt within a fraction of a
// second on a slow disk.
constexpr std::size_t kCopyChunk = 4 * 1024 * 1024;
constexpr std::size_t kBufferSize = 256 * 1024;

bool sameInode(const struct ::stat& a, const struct ::stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still leads to the open file fd (a stage nobody replaced).
bool nameIsFile(int dirfd, const std::string& name, int fd)
{
    struct ::stat byName {
    }, byFd{};
    return sysCalls().fstatat(dirfd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           sysCalls().fstat(fd, &byFd) == 0 && sameInode(byName, byFd);
}

bool tryLock(int fd)
{
    return retryEintr([&] { return sysCalls().flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

// A file system without locks (some network mounts): stages there go
// unlocked, and since no clean-up can lock them either, none is removed.
bool noLocksHere(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP;
}

// Asks the caller whether to go on; records the cancel when not.
bool stopped(CopyOutcome& done, std::uint64_t total, const ChunkProgress& progress)
{
    if (progress && !progress(done.copied, total)) {
        done.error = std::make_error_code(std::errc::operation_canceled);
        return true;
    }
    return false;
}

// Starts writing a chunk out while the next is copied. Pointless for the last
// chunk: the flush that follows waits for it anyway. Advisory: the flush
// reports what fails.
void startWriteBack(int out, std::uint64_t offset, std::uint64_t size, std::uint64_t total)
{
    if (offset + size < total)
        sysCalls().sync_file_range(out, static_cast<off_t>(offset), static_cast<off_t>(size),
                                   SYNC_FILE_RANGE_WRITE);
}

// read()/write() for the rest of the copy, up to the end of in.
CopyOutcome copyByBuffer(int in, int out, CopyOutcome done, std::uint64_t total,
                         const ChunkProgress& progress)
{
    auto buffer = std::make_unique<char[]>(kBufferSize);
    std::uint64_t chunkStart = done.copied;
    for (;;) {
        if ((total > 0 && done.copied == total) || done.copied > total)
            return done; // as copyData() ends
        if (done.copied - chunkStart >= kCopyChunk) {
            startWriteBack(out, chunkStart, done.copied - chunkStart, total);
            chunkStart = done.copied;
            if (stopped(done, total, progress))
                return done;
        }
        const ssize_t got =
            retryEintr([&] { return sysCalls().read(in, buffer.get(), kBufferSize); });
        if (got < 0) {
            done.error = currentError();
            done.readSide = true;
            return done;
        }
        if (got == 0)
            return done;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = retryEintr([&] {
                return sysCalls().write(out, buffer.get() + put,
                                        static_cast<std::size_t>(got - put));
            });
            if (n < 0) {
                done.error = currentError();
                return done;
            }
            if (n == 0) {
                done.error = errnoCode(EIO);
                return done;
            }
            put += n;
        }
        done.copied += static_cast<std::uint64_t>(got);
    }
}

} // namespace

bool isStageName(std::string_view name)
{
    if (name.size() != kStagePrefix.size() + kStageDigits + kStageSuffix.size() ||
        !name.starts_with(kStagePrefix) || !name.ends_with(kStageSuffix))
        return false;
    for (char c : name.substr(kStagePrefix.size(), kStageDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string newStageName()
{
    return std::string(kStagePrefix) + randomHex(kStageDigits) + std::string(kStageSuffix);
}

std::string randomHex(int digits)
{
    unsigned char bytes[16] = {};
    const std::size_t wanted = static_cast<std::size_t>((digits + 1) / 2);
    if (::getrandom(bytes, wanted, GRND_NONBLOCK) != static_cast<ssize_t>(wanted)) {
        // No entropy yet: a per-process counter mixed with the clock and pid
        // is unique enough, since every name is created with O_EXCL anyway.
        static std::atomic<unsigned long long> counter{0};
        unsigned long long mix = static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                 (static_cast<unsigned long long>(::getpid()) << 32) ^
                                 (counter++ * 0x9E3779B97F4A7C15ull);
        for (std::size_t i = 0; i < wanted; ++i)
            bytes[i] = static_cast<unsigned char>(mix >> (8 * (i % 8)));
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i)
        text += hex[(bytes[i / 2] >> ((i % 2) * 4)) & 0xF];
    return text;
}

Stage::~Stage()
{
    discard();
}

std::error_code Stage::discard()
{
    if (name_.empty())
        return {};
    if (sysCalls().unlinkat(dirfd_, name_.c_str(), 0) != 0 && errno != ENOENT)
        return currentError();
    name_.clear();
    return {};
}

std::error_code Stage::create(int dirfd, mode_t mode)
{
    dirfd_ = dirfd;
    const int fd = retryEintr(
        [&] { return sysCalls().openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
    if (fd >= 0) {
        fd_.reset(fd);
        // Locked before it ever gets a name (see publishReplace).
        if (!tryLock(fd) && !noLocksHere(errno))
            return currentError();
        return {};
    }
    // EOPNOTSUPP: the file system has no O_TMPFILE; EISDIR: the kernel
    // predates it. Anything else is a real error.
    if (errno != EOPNOTSUPP && errno != EISDIR)
        return currentError();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = newStageName();
        const int named = retryEintr([&] {
            return sysCalls().openat(dirfd, name.c_str(),
                                     O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                                     kNamedStageMode);
        });
        if (named < 0) {
            if (errno == EEXIST)
                continue;
            return currentError();
        }
        fd_.reset(named);
        name_ = std::move(name);
        if (std::error_code error = lockNamed()) {
            if (error == std::errc::resource_unavailable_try_again)
                continue; // a clean-up took the name first: another one
            return error;
        }
        return {};
    }
    return errnoCode(EEXIST);
}

// Between O_CREAT and flock() a clean-up by another restore may take the new
// name for a stale stage. Holding the lock, the name still leading to this
// file proves it did not.
std::error_code Stage::lockNamed()
{
    if (!tryLock(fd_.get()) && !noLocksHere(errno)) {
        if (errno != EWOULDBLOCK) {
            const std::error_code error = currentError();
            discard();
            fd_.reset();
            return error;
        }
        fd_.reset();
        name_.clear(); // the clean-up holding it removes it
        return errnoCode(EAGAIN);
    }
    if (!nameIsFile(dirfd_, name_, fd_.get())) {
        fd_.reset();
        name_.clear();
        return errnoCode(EAGAIN);
    }
    return {};
}

std::error_code Stage::linkUnnamed(const std::string& name)
{
    // Linking an O_TMPFILE file: through /proc (any user), else AT_EMPTY_PATH
    // (needs CAP_DAC_READ_SEARCH, e.g. where /proc is not mounted).
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
    if (sysCalls().linkat(AT_FDCWD, procPath, dirfd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    const int first = errno;
    if (first != ENOENT)
        return errnoCode(first);
    if (sysCalls().linkat(fd_.get(), "", dirfd_, name.c_str(), AT_EMPTY_PATH) == 0)
        return {};
    return errnoCode(errno == ENOENT ? first : errno);
}

std::error_code Stage::publishReplace(const std::string& name)
{
    if (name_.empty()) {
        // renameat() needs a name to move from: a stage name, under the lock
        // taken at creation, so that a kill right now leaves nothing that the
        // next restore would not remove.
        std::error_code error = errnoCode(EEXIST);
        std::string candidate;
        for (int attempt = 0; attempt < kNameAttempts && error == std::errc::file_exists;
             ++attempt) {
            candidate = newStageName();
            error = linkUnnamed(candidate);
        }
        if (error)
            return error;
        name_ = std::move(candidate);
    }
    if (sysCalls().renameat(dirfd_, name_.c_str(), dirfd_, name.c_str()) != 0)
        return currentError(); // the name stays for discard()
    name_.clear();
    return {};
}

std::error_code removeStaleStages(int dirfd, std::vector<std::string>& leftBehind,
                                  std::vector<StaleStage>* removed)
{
    alignas(struct dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = sysCalls().getdents64(dirfd, buffer, sizeof buffer);
        if (got < 0)
            return currentError();
        if (got == 0)
            return {};
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += item->d_reclen;
            const std::string name = item->d_name;
            if (!isStageName(name) || (item->d_type != DT_REG && item->d_type != DT_UNKNOWN))
                continue;
            UniqueFd fd(sysCalls().openat(
                dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
            struct ::stat st {
            };
            if (!fd || sysCalls().fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (!tryLock(fd.get()) || !nameIsFile(dirfd, name, fd.get()))
                continue; // a running restore's stage, or no longer the same file
            if (sysCalls().unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT)
                leftBehind.push_back(name);
            else if (removed)
                removed->push_back({name, st.st_dev, st.st_ino});
        }
    }
}

std::error_code syncOpenDir(int dirfd)
{
    if (retryEintr([&] { return sysCalls().fsync(dirfd); }) != 0 && errno != EINVAL)
        return currentError();
    return {};
}

CopyOutcome copyData(int in, int out, std::uint64_t total, const ChunkProgress& progress)
{
    SigxfszGuard guard; // EFBIG instead of death at RLIMIT_FSIZE
    CopyOutcome done;
    for (;;) {
        // The expected size copied is the end: a file that changed size
        // meanwhile shows it in its attributes, which the caller compares.
        // An empty one is read to its end, so that a file whose size says
        // nothing of its content is not taken as empty; none is copied
        // further than past its size, so a file that keeps growing cannot
        // hold the copy.
        if ((total > 0 && done.copied == total) || done.copied > total ||
            stopped(done, total, progress))
            return done;
        const ssize_t put = retryEintr(
            [&] { return sysCalls().copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0); });
        // 0: the end of a file that shrank, or a file system that copies
        // nothing; read() decides. An error: not supported between these
        // files, or a failure of one side that copy_file_range() does not
        // name; read() and write() go on from where it stopped and tell which
        // side fails, if one still does.
        if (put <= 0)
            return copyByBuffer(in, out, done, total, progress);
        startWriteBack(out, done.copied, static_cast<std::uint64_t>(put), total);
        done.copied += static_cast<std::uint64_t>(put);
    }
}

SigxfszGuard::SigxfszGuard()
{
    struct sigaction current {
    };
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    blocked_ = true;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
    // Only a signal that was blocked already can be pending from before.
    if (sigismember(&oldMask_, SIGXFSZ) == 1) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGXFSZ) == 1;
    }
}

SigxfszGuard::~SigxfszGuard()
{
    if (!blocked_)
        return;
    const int savedErrno = errno;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (!pendingBefore_ && sigismember(&pending, SIGXFSZ) == 1) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        const timespec noWait{};
        while (sigtimedwait(&set, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    errno = savedErrno;
}

} // namespace winfile::detail
