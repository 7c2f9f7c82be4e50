// The layer's atomic-file toolkit on descriptors (a stage file in
// the target folder, the copy into it, fsync of data and folder, publishing
// under the final name, removal of stages a killed run left). POSIX only:
// every function reports an errno as a std::error_code, every system call goes
// through the table in winfile/detail/SysCalls.h.
#pragma once

#include "winfile/UniqueFd.h"
#include "winfile/detail/LastError.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace winfile::detail
{

// The names stages get while they have one: ".~qdr-" followed by 16
// lower-case hexadecimal digits and ".tmp", exactly, case-sensitively. No
// other program makes them, so a name of that form whose lock nobody holds is
// a stage a killed run left.
bool isStageName(std::string_view name);
std::string newStageName();

// A new, empty file in a folder that no other name shows until it is
// published: an O_TMPFILE file, or where the file system refuses O_TMPFILE, a
// file with a stage name. Either way the open file is held under an exclusive
// flock() from before it has a name until it is closed, so that
// removeStaleStages() never takes a live stage. Whatever is not published is
// removed when the object is destroyed (silently; discard() reports).
class Stage
{
public:
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage();

    // Creates the stage in the folder dirfd (borrowed: must outlive this
    // object; any descriptor of the folder, O_PATH too). A nameless stage
    // gets `mode` (less the umask) at once, since no other program can open
    // it; a named one is made readable and writable by its owner alone,
    // whatever mode says: it can be seen while it is written, and the drives
    // that need one (FAT, exFAT and NTFS through FUSE) are asked for nothing
    // but a plain new file.
    std::error_code create(int dirfd, mode_t mode = 0600);
    int fd() const { return fd_.get(); }
    // The stage's visible name in its folder; empty while it has none.
    const std::string& name() const { return name_; }

    // Gives the file the name `name` in one step, replacing an entry that is
    // there (renameat(); EISDIR for a folder). An O_TMPFILE stage first gets a
    // stage name (linkat()); on failure that name is removed again (see
    // discard()).
    std::error_code publishReplace(const std::string& name);

    // Removes the stage's name now, if it has one. On failure the name stays
    // (and is returned by name()) and the error is returned.
    std::error_code discard();
    // Gives up the stage's name: the file stays under it, nothing removes it
    // any more (not the destructor either), and the name is returned.
    std::string keepName() { return std::exchange(name_, {}); }

private:
    std::error_code lockNamed();
    std::error_code linkUnnamed(const std::string& name);

    int dirfd_ = -1;
    UniqueFd fd_;
    std::string name_;
};

// A stage removeStaleStages() found: its name and its file's identity.
struct StaleStage {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes every stage name in the folder dirfd (readable descriptor) whose
// lock no running process holds; what cannot be removed is appended to
// leftBehind, what was removed to removed (when given). Names that are not
// exactly stage names, and entries that are not regular files, are never
// touched. Returns the error of listing the folder.
std::error_code removeStaleStages(int dirfd, std::vector<std::string>& leftBehind,
                                  std::vector<StaleStage>* removed = nullptr);

// fsync()s the folder open (for reading) as dirfd. A file system that cannot
// sync folders (EINVAL) counts as success.
std::error_code syncOpenDir(int dirfd);

// Called between chunks with the bytes copied so far and the expected total;
// false stops the copy.
using ChunkProgress = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

struct CopyOutcome {
    std::uint64_t copied = 0;
    std::error_code error; // the first failure; operation_canceled when stopped
    bool readSide = false; // the failure came from reading the source
};

// Copies in (from its current offset) to out: `total` bytes, or up to the end
// of in when that comes first or `total` is 0, and never much more than
// `total` (a file that grows is not followed; the caller compares the count):
// copy_file_range() where the kernel can, read()/write() otherwise. Should
// copy_file_range() fail, the rest goes by read()/write(), which tells the
// side that fails (readSide). Starts write-back of each chunk
// (sync_file_range) so that the final flush has little left to do. progress
// (optional) is consulted before every chunk. EINTR is retried; SIGXFSZ
// cannot kill the process meanwhile (EFBIG instead).
CopyOutcome copyData(int in, int out, std::uint64_t total, const ChunkProgress& progress = {});

// Random lower-case hexadecimal digits, for unique names.
std::string randomHex(int digits);

// Blocks SIGXFSZ in the calling thread for its lifetime, so that a write past
// the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of killing the
// process; a SIGXFSZ raised meanwhile is discarded before the signal mask is
// restored. The process's signal dispositions are never changed; a process
// that ignores SIGXFSZ gets EFBIG anyway, and nothing is blocked.
class SigxfszGuard
{
public:
    SigxfszGuard();
    SigxfszGuard(const SigxfszGuard&) = delete;
    SigxfszGuard& operator=(const SigxfszGuard&) = delete;
    ~SigxfszGuard();

private:
    bool blocked_ = false;
    sigset_t oldMask_;
    bool pendingBefore_ = false;
};

} // namespace winfile::detail
