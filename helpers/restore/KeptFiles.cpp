/*
 * Keeps a numbered copy of the start-up file just before a restore replaces it, and can later put
 * that copy back. During a restore, Observe waits for the report that comes before the rename and
 * has Keep copy the old file; Finish then writes the record and prunes old entries. The record is
 * written last and Undo searches by records, so an entry without one is invisible to it. Undo
 * takes the highest-numbered record and acts only if the target still has the identity stored
 * there.
 */
#include "KeptFiles.h"

#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// Both suffixes follow the entry's number directly, so entry 7 is "7.autoexec.nt" plus "7.record".
// Entries compares whatever follows the digits with them exactly.
constexpr const char* kKeptName = ".autoexec.nt";
constexpr const char* kRecordName = ".record";
// The only bits taken from the extended attribute; read-only is left out because AttributesOf
// derives it from the file mode.
constexpr DWORD kDosAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// What an undo checks the start-up file against: the file as the restore left it.
struct Identity {
    // The change time is compared as well as the modification time: a program can set the latter
    // back after writing, but doing so moves the former.
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime = 0, mtimeNs = 0, ctime = 0, ctimeNs = 0;
    bool operator==(const Identity&) const = default;
};

struct Record {
    bool existed = false;
    DWORD attributes = 0;
    Identity restored;
    std::string target; // host path
};

// Uses lstat, so a symbolic link at the path is not followed and yields nothing, as does a missing
// file or a folder.
std::optional<Identity> IdentityOf(const std::string& path)
{
    struct ::stat st {
    };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{
        st.st_dev,         st.st_ino,          static_cast<unsigned long long>(st.st_size),
        st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
        st.st_ctim.tv_nsec};
}

// The record is read by lines and words, so a path holding spaces or newlines has to be encoded:
// "a b" becomes "612062".
std::string Hex(std::string_view bytes)
{
    std::string hex;
    // The byte must be unsigned: a negative char would be widened to a sign-extended int, and its
    // first two digits would be "ff" whatever the byte.
    for (const unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    // Takes two digits at a time; the bound i + 1 drops a lone last digit instead of reading past
    // the end.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// The folder and those above it, made private to the user where made here.
bool MakeFolders(const std::string& folder)
{
    // Each pass makes one more level: "/a/b" gives "/a", then find returns npos, substr yields the
    // whole path, and the loop ends after making it.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        // A level that already exists is accepted with its mode unchanged. On another failure
        // errno is left for Keep to put in its message.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The numbers of the entries in the folder that have a record, oldest first.
std::vector<unsigned long> Entries(const std::string& folder, const char* suffix)
{
    std::vector<unsigned long> numbers;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as one not made yet, counts as having no entries.
    if (!dir)
        return numbers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        unsigned long number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        // The rest of the name must equal the suffix, so "12.record" counts, while "12.record.tmp"
        // from an unfinished WriteWhole does not. Building the view from end relies on d_name
        // being null-terminated.
        if (error == std::errc() && end != name.data() && std::string_view(end) == suffix)
            numbers.push_back(number);
    }
    ::closedir(dir);
    // readdir promises no order, and callers take back() as the newest. Sorting numbers rather
    // than names puts 10 after 9.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string EntryPath(const std::string& folder, unsigned long number)
{
    return Concat(folder, '/', std::to_string(number));
}

// Writes bytes as path, whole or not at all: a temporary file renamed.
bool WriteWhole(const std::string& path, std::string_view bytes, mode_t mode)
{
    // Stands beside the final path, so the rename stays within one folder and replaces the name in
    // a single step.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as failure. The mode is set by fchmod because the umask does not affect
    // it, and the data is flushed before the rename so that the final name is not given to
    // contents still unwritten.
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                   ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::optional<Record> ReadRecord(const std::string& path)
{
    std::ifstream in(path);
    Record record;
    std::string key;
    int fields = 0;
    // Counts lines as it goes; keys may come in any order. A file that cannot be opened gives no
    // lines and is refused by the check below.
    for (std::string line; std::getline(in, line); ++fields) {
        std::istringstream words(line);
        words >> key;
        Identity& id = record.restored;
        if (key == "existed")
            words >> record.existed;
        else if (key == "attributes")
            words >> record.attributes;
        else if (key == "restored")
            words >> id.device >> id.inode >> id.size >> id.mtime >> id.mtimeNs >> id.ctime >>
                id.ctimeNs;
        else if (key == "target") {
            std::string hex;
            words >> hex;
            record.target = FromHex(hex);
        }
    }
    if (fields < 4 || record.target.empty())
        return std::nullopt;
    return record;
}

// The DOS attributes a file has: read-only from its mode, the others from user.DOSATTRIB.
DWORD AttributesOf(int fd, mode_t mode)
{
    // A single write bit, for owner, group or others, is enough to make the file not read-only:
    // 0444 is read-only, 0644 is not.
    DWORD attributes = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0 : FILE_ATTRIBUTE_READONLY;
    char text[32] = {};
    // One byte less than the buffer is offered, so the text stays null-terminated for strtoul.
    // Base 0 accepts a "0x" prefix: "0x23" is masked to 0x22, hidden and archive. A missing
    // attribute adds nothing.
    const ssize_t length = ::fgetxattr(fd, "user.DOSATTRIB", text, sizeof text - 1);
    if (length > 0)
        attributes |= static_cast<DWORD>(std::strtoul(text, nullptr, 0)) & kDosAttributes;
    return attributes;
}

// The file's bytes, unless it is larger than the limit or cannot be read (problem says why).
std::optional<std::string> ReadKeepable(int fd, const struct ::stat& st, std::string& problem)
{
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (static_cast<std::uint64_t>(st.st_size) > kKeptSizeLimit) {
        problem = Concat("not kept for undo: it is ", std::to_string(st.st_size),
                         " bytes, more than the ", std::to_string(kKeptSizeLimit / (1024 * 1024)),
                         " MiB kept");
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t at = 0;
    // pread may return fewer bytes than asked, so it is repeated from the offset reached. An error
    // or an early end breaks out before got is added. An empty file skips the loop and is kept as
    // an empty string, which differs from nullopt.
    for (ssize_t got; at < bytes.size(); at += static_cast<std::size_t>(got))
        if ((got = ::pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at))) <= 0)
            break;
    if (at != bytes.size()) {
        problem = Concat("not kept for undo: it could not be read (", std::strerror(errno), ')');
        return std::nullopt;
    }
    return bytes;
}

// Removes the oldest entries beyond kKeptEntries, then kept files that have no record. The number
// newest is spared in that second pass.
void Prune(const std::string& folder, unsigned long newest)
{
    const std::vector<unsigned long> records = Entries(folder, kRecordName);
    // The comparison guards an unsigned subtraction that would otherwise wrap when there are fewer
    // records than the limit.
    const std::size_t excess =
        records.size() > kKeptEntries ? records.size() - std::size_t(kKeptEntries) : 0;
    // Records are sorted oldest first, so the excess is at the front. The record goes before its
    // kept file: an interruption between the two leaves a file the second pass of a later call
    // collects, not a record whose file is gone.
    for (std::size_t i = 0; i < excess; ++i) {
        ::unlink((EntryPath(folder, records[i]) + kRecordName).c_str());
        ::unlink((EntryPath(folder, records[i]) + kKeptName).c_str());
    }
    // A kept file without its record: a restore that ended before it wrote one.
    for (const unsigned long number : Entries(folder, kKeptName))
        if (number != newest && !std::binary_search(records.begin(), records.end(), number))
            ::unlink((EntryPath(folder, number) + kKeptName).c_str());
}

} // namespace

Keeping::Keeping(std::string folder, std::string installation)
    : folder(std::move(folder)), installation(std::move(installation))
{
}

// With an empty folder nothing is kept, and Finish then finds no entry. A failure to keep the file
// is only written down; it does not stop the restore.
void Keeping::Observe(const REPLACE_REPORT& soFar)
{
    // The last moment before the rename, once the target is known to be a file or nothing.
    if (folder.empty() || looked || soFar.step != ReplaceStep::Publish ||
        soFar.target != TargetState::Unchanged)
        return;
    // Set before Keep runs, so a failed attempt is not repeated on a later report of the same
    // step.
    looked = true;
    Keep(soFar);
    if (!problem.empty())
        WriteRecordLine(Concat(InstallationPart(installation), ": ",
                               VisiblePath(soFar.targetHostPath), ": ", problem,
                               "; the restore goes on"));
}

// Sets entry only as its last act. Each early return leaves it empty, which is how Finish knows
// that there is nothing to record.
void Keeping::Keep(const REPLACE_REPORT& soFar)
{
    if (!MakeFolders(folder)) {
        problem = Concat("not kept for undo: the folder ", VisiblePath(folder),
                         " could not be made (", std::strerror(errno), ')');
        return;
    }
    const std::vector<unsigned long> numbers = Entries(folder, kRecordName);
    const std::vector<unsigned long> kept = Entries(folder, kKeptName);
    // Looks at kept files too, so one left without a record is not overwritten: records 3 and 4
    // with a kept file 5 give 6. An empty folder starts at 1.
    const unsigned long number =
        1 + std::max(numbers.empty() ? 0 : numbers.back(), kept.empty() ? 0 : kept.back());
    existed = soFar.targetExisted;
    if (existed) {
        // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps the open
        // from waiting should the path be a FIFO.
        const int fd =
            ::open(soFar.targetHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct ::stat st {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            problem =
                Concat("not kept for undo: it could not be read (", std::strerror(errno), ')');
            if (fd >= 0)
                ::close(fd);
            return;
        }
        // Mode, attributes and bytes all come from the one open descriptor, so they describe the
        // same file even if the path is renamed meanwhile.
        attributes = AttributesOf(fd, st.st_mode);
        const std::optional<std::string> bytes = ReadKeepable(fd, st, problem);
        ::close(fd);
        if (!bytes)
            return;
        keptPath = EntryPath(folder, number) + kKeptName;
        // The copy carries read permissions only, and its owner can always read it: 0755 becomes
        // 0444, 0200 becomes 0400. Whether the original was read-only is therefore taken from its
        // own mode, in attributes.
        if (!WriteWhole(keptPath, *bytes, (st.st_mode & 0444) | S_IRUSR)) {
            problem = Concat("not kept for undo: ", VisiblePath(keptPath),
                             " could not be written (", std::strerror(errno), ')');
            keptPath.clear();
            return;
        }
    }
    entry = EntryPath(folder, number);
}

void Keeping::Finish(REPLACE_REPORT& final)
{
    final.keepProblem = problem;
    if (entry.empty())
        return;
    // Must be taken after the restore has ended, since Undo compares the file it finds with
    // exactly this state.
    const std::optional<Identity> restored = IdentityOf(final.targetHostPath);
    if (final.target != TargetState::Replaced || !restored) {
        if (!keptPath.empty())
            ::unlink(keptPath.c_str()); // nothing was replaced: nothing to undo
        return;
    }
    const Identity& id = *restored;
    // Four lines, each a key and its values, with the keys and the order of the identity numbers
    // that ReadRecord expects; a change here needs the same change there.
    const std::string record = Concat(
        "existed ", existed ? "1" : "0", "\nattributes ", std::to_string(attributes), "\nrestored ",
        std::to_string(id.device), ' ', std::to_string(id.inode), ' ', std::to_string(id.size), ' ',
        std::to_string(id.mtime), ' ', std::to_string(id.mtimeNs), ' ', std::to_string(id.ctime),
        ' ', std::to_string(id.ctimeNs), "\ntarget ", Hex(final.targetHostPath), '\n');
    if (!WriteWhole(entry + kRecordName, record, 0600)) {
        final.keepProblem = Concat("not kept for undo: ", VisiblePath(entry + kRecordName),
                                   " could not be written (", std::strerror(errno), ')');
        if (!keptPath.empty())
            ::unlink(keptPath.c_str());
        return;
    }
    // Where no file stood before there is no copy to name, so the record's own path is reported.
    final.keptPath = existed ? keptPath : entry + kRecordName;
    // Gets the number back from the entry path: "<folder>/7" gives 7.
    Prune(folder, std::stoul(entry.substr(entry.rfind('/') + 1)));
}

REPLACE_REPORT Undo(const RestoreJob& job, REPLACE_CONTROL& control,
                    const ReplaceObserver& observer)
{
    REPLACE_REPORT report;
    report.targetPath = job.target;
    report.finished = true;
    const std::vector<unsigned long> records = Entries(job.keepFolder, kRecordName);
    // Numbers only grow past those present, so the last one belongs to the latest restore still on
    // record.
    const std::string entry =
        records.empty() ? std::string() : EntryPath(job.keepFolder, records.back());
    const std::optional<Record> record =
        entry.empty() ? std::nullopt : ReadRecord(entry + kRecordName);
    if (!record) {
        report.keepProblem = "no restore of this installation is kept for undo";
        return report;
    }
    report.targetHostPath = record->target;
    // An empty optional is unequal to any identity, so a target that is gone or is no longer a
    // regular file is refused here too.
    if (IdentityOf(record->target) != record->restored) {
        report.targetExisted = ::access(record->target.c_str(), F_OK) == 0;
        report.keepProblem = "the start-up file has changed since that restore; it is left as "
                             "it is";
        return report;
    }
    report.targetExisted = true;
    if (record->existed) {
        const std::string kept = entry + kKeptName;
        // The copy is read by its host path, while the target is given as the job names it. The
        // recorded attributes are passed along because the kept file itself does not carry them.
        ReplaceFileWithCopyA(kept.c_str(), job.target.c_str(),
                             record->attributes | REPLACE_SOURCE_ON_HOST | REPLACE_OVER_READONLY,
                             &control, &report, observer);
        // The entry is removed only after the file is back in place; after a failure or a cancel
        // it stays, so the undo can be tried again.
        if (report.target == TargetState::Replaced) {
            report.keptPath = kept;
            ::unlink((entry + kRecordName).c_str());
            ::unlink(kept.c_str());
        }
        return report;
    }
    // None stood there before the restore: the undo removes the one it made.
    report.step = ReplaceStep::Publish;
    // On failure the record is left in place, so the undo can be tried again.
    if (::unlink(record->target.c_str()) != 0) {
        report.stop = ReplaceStop::Failed;
        report.posixError = errno;
        report.lastError = ERROR_ACCESS_DENIED;
        return report;
    }
    report.target = TargetState::Replaced;
    report.step = ReplaceStep::FlushFolder;
    const std::string folder = record->target.substr(0, record->target.rfind('/'));
    // Flushing the folder makes the removal itself last through a crash. A target directly under
    // the root leaves an empty folder name, hence "/".
    const int dir =
        ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed flush is reported as a failure, yet target stays Replaced and the record is still
    // removed, because the file is already gone.
    if (dir < 0 || ::fsync(dir) != 0) {
        report.stop = ReplaceStop::Failed;
        report.posixError = errno;
        report.lastError = ERROR_WRITE_FAULT;
    } else {
        report.step = ReplaceStep::Done;
    }
    if (dir >= 0)
        ::close(dir);
    ::unlink((entry + kRecordName).c_str());
    return report;
}
