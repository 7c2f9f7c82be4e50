#include "detail/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace winfile::detail
{
namespace
{

std::atomic<bool> g_namedTempFiles{false};

constexpr int kNameAttempts = 100;

std::string tempNameCandidate()
{
    return ".~wf" + randomHex(12) + ".tmp";
}

} // namespace

void forceNamedTempFiles(bool on)
{
    g_namedTempFiles = on;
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

TempFile::~TempFile()
{
    if (!tempName_.empty())
        ::unlinkat(dirfd_, tempName_.c_str(), 0);
}

int TempFile::create(int dirfd, mode_t mode)
{
    dirfd_ = dirfd;
    if (!g_namedTempFiles) {
        int fd = ::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_.reset(fd);
            return 0;
        }
        // EOPNOTSUPP: the file system has no O_TMPFILE; EISDIR: the kernel
        // predates it. Anything else is a real error.
        if (errno != EOPNOTSUPP && errno != EISDIR)
            return errno;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = tempNameCandidate();
        int fd =
            ::openat(dirfd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            fd_.reset(fd);
            tempName_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int TempFile::linkUnnamed(const std::string& name)
{
    // Linking an O_TMPFILE file: through /proc (any user), else AT_EMPTY_PATH
    // (needs CAP_DAC_READ_SEARCH, e.g. where /proc is not mounted).
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
    if (::linkat(AT_FDCWD, procPath, dirfd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int first = errno;
    if (first != ENOENT)
        return first;
    if (::linkat(fd_.get(), "", dirfd_, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno == ENOENT ? first : errno;
}

int TempFile::publishNoReplace(const std::string& name)
{
    if (tempName_.empty())
        return linkUnnamed(name); // linkat() fails with EEXIST atomically
    int err = renameNoReplace(dirfd_, tempName_, dirfd_, name);
    if (err == 0)
        tempName_.clear();
    return err;
}

int TempFile::publishReplace(const std::string& name)
{
    if (tempName_.empty()) {
        // rename() needs a name to move from: give the unnamed file one.
        int err = EEXIST;
        std::string candidate;
        for (int attempt = 0; attempt < kNameAttempts && err == EEXIST; ++attempt) {
            candidate = tempNameCandidate();
            err = linkUnnamed(candidate);
        }
        if (err != 0)
            return err;
        tempName_ = std::move(candidate);
    }
    if (::renameat(dirfd_, tempName_.c_str(), dirfd_, name.c_str()) != 0)
        return errno; // the destructor removes the temporary name
    tempName_.clear();
    return 0;
}

int renameNoReplace(int oldDir, const std::string& oldName, int newDir, const std::string& newName)
{
    if (::renameat2(oldDir, oldName.c_str(), newDir, newName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // The flag is not supported here: link() refuses an existing name just as
    // atomically; then drop the old name.
    if (::linkat(oldDir, oldName.c_str(), newDir, newName.c_str(), 0) != 0)
        return errno;
    if (::unlinkat(oldDir, oldName.c_str(), 0) != 0) {
        const int unlinkErr = errno;
        ::unlinkat(newDir, newName.c_str(), 0);
        return unlinkErr;
    }
    return 0;
}

int syncDir(int dirfd)
{
    UniqueFd dir(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return errno;
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

SigxfszGuard::SigxfszGuard()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGXFSZ) == 1;
}

SigxfszGuard::~SigxfszGuard()
{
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
