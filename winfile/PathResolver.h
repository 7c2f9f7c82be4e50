// The layer's mapping of Windows paths onto the host file system, which the
// search uses too (a prefix's C:\windows is found as the layer finds it).
//
// Rules (see WinApi.h): "\" and "/" both separate and runs of them count as
// one; "." is dropped and ".." removes the previous component but never climbs
// above the drive root (applied to the text, as Windows does, before the disk
// is looked at); each component matches the host folder's entries as
// winfile/NameMatch.h says: ASCII case ignored, an exact-case match winning,
// else the byte-wise smallest, so that the choice is stable.
//
// The program is a 32-bit Windows program, so paths are resolved as such a
// program sees them: in a 64-bit installation (see is64BitInstallation) every
// path under C:\windows\system32 resolves under C:\windows\syswow64 instead,
// except the subfolders Windows exempts (catroot, catroot2, driverstore,
// drivers\etc, logfiles, spool), and C:\windows\sysnative names the real
// system32, as the file-system redirector of 64-bit Windows does.
//
// Every look at the disk goes through the system-call table, and every
// failure keeps its errno.
#pragma once

#include "winfile/UniqueFd.h"
#include "winfile/WinTypes.h"
#include "winfile/detail/LastError.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace winfile::detail
{

// An absolute Windows path "X:\a\b" taken apart.
struct WindowsPath {
    char drive = 0;                 // 'a'..'z'
    std::vector<std::string> parts; // components as given, "." and ".." applied
};

// Parses an absolute drive path. Returns ERROR_SUCCESS, or
// ERROR_INVALID_PARAMETER (null), ERROR_PATH_NOT_FOUND (empty, relative,
// drive-relative "C:x", root-relative "\x", UNC or device "\\..."),
// ERROR_INVALID_NAME (a component with one of <>:"|?* or a control
// character) or ERROR_FILENAME_EXCED_RANGE (a component over 255 bytes).
DWORD parseWindowsPath(const char* path, WindowsPath& out);

// Why a Windows path could not be resolved: the errno and where on the path it
// struck, or, when the text is no usable path at all, the Windows error alone.
struct PathError {
    std::error_code error;
    Place place = Place::Last;
    DWORD textError = ERROR_SUCCESS;

    explicit operator bool() const { return error || textError != ERROR_SUCCESS; }
    DWORD lastError() const
    {
        return textError != ERROR_SUCCESS ? textError
                                          : lastErrorFromErrno(error.value(), Io::Read, place);
    }
};

// The Windows installation the layer works on: the folder last given to
// setInstallation(); std::nullopt before one is given (or after an empty one).
std::optional<std::string> prefixDir();
void setInstallation(const std::string& prefix);

// Whether the installation in `prefix` is 64-bit. Its registry file
// system.reg decides as Windows-style files are read: the "#arch=" line
// anywhere in the header before the first key, names and value matched
// regardless of case and blanks around them ignored ("#arch=win64"); when the
// file is missing or has no such line, whether C:\windows\syswow64 exists.
bool is64BitInstallation(const std::string& prefix);

// Looks `name` up in the folder dirfd: the exact spelling when that entry
// exists (a dangling symlink counts), otherwise the case-insensitive match.
// Returns no error with the on-disk spelling in onDisk, ENOENT when there is
// none, or another errno. byName (when given) gets what lstat said of the
// entry when the exact spelling found it, and is left alone otherwise.
std::error_code findName(int dirfd, const std::string& name, std::string& onDisk,
                         std::optional<struct ::stat>* byName = nullptr);

// The entry a Windows path names: the folder holding it, opened, and its name
// there. The drive root itself is the entry with an empty name (dir is the
// root).
struct Entry {
    UniqueFd dir;        // the holding folder: O_PATH, or open for reading when asked
    std::string dirHost; // host path of that folder, on-disk spelling
    std::string name;    // on-disk spelling when exists, else as given
    bool exists = false; // an entry of that name is there (lstat)
    // What lstat said of it while it was looked up, when that was how it was
    // found (see findName).
    std::optional<struct ::stat> byName;

    bool isRoot() const { return name.empty(); }
    std::string hostPath() const { return isRoot() ? dirHost : dirHost + '/' + name; }
    // Its attributes with a symbolic link followed, when the look-up already
    // tells them (it found no link): saves looking at it again by name.
    bool followed(struct ::stat& st) const;
};

// Resolves a Windows path in the installation `prefix` for a file operation:
// every folder on the way must exist. A missing last component is no error
// (Entry::exists is false).
PathError resolveEntry(const std::string& prefix, const char* path, Entry& out);

// Resolves the Windows paths of one operation in one installation. The
// entry's folder is first opened in one call by the path as written, which
// finds it whenever every folder on the way has the spelling given; only
// otherwise are the folders walked one by one. The folders a walk opened stay
// open for the next path, so that C:\windows\repair\x and
// C:\windows\system32\x are looked up from one open C:\windows; the drive's
// folder is found and the installation's bitness read once.
class PathResolver
{
public:
    explicit PathResolver(std::string prefix) : prefix_(std::move(prefix)) {}

    // As resolveEntry(prefix, path, out). With `readable`, Entry::dir is
    // opened for reading (to list, lock or flush the folder), not O_PATH.
    PathError resolveEntry(const char* path, Entry& out, bool readable = false);

private:
    struct Folder {
        std::string given; // the component as the path wrote it
        UniqueFd fd;       // O_PATH
        std::string host;  // host path, on-disk spelling
    };

    DWORD parse(const char* path, WindowsPath& out);
    PathError findDrive(char drive);
    PathError openDrive();
    bool openWhole(const WindowsPath& parsed, std::size_t depth, int flags, UniqueFd& dir,
                   std::string& dirHost);
    PathError walk(const WindowsPath& parsed, std::size_t depth, int dirFlags, UniqueFd& dir,
                   std::string& dirHost);

    std::string prefix_;
    std::optional<bool> is64Bit_;
    char drive_ = 0;
    std::string rootHost_;        // the drive's folder, once found
    UniqueFd root_;               // opened only for a walk
    std::vector<Folder> folders_; // below the root, as the last path went
};

// The host path for a Windows path without requiring it to exist: the
// existing components in their on-disk spelling, the rest as given.
// std::nullopt when the path cannot be mapped (parse error, unknown drive).
std::optional<std::string> mapToHost(const std::string& prefix, const char* path);

} // namespace winfile::detail
