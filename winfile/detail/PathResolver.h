// winfile internals: mapping Windows paths onto the host file system.
//
// Rules (see WinApi.h): "\" and "/" both separate and runs of them count as
// one; "." is dropped and ".." removes the previous component but never climbs
// above the drive root (applied to the text, as Windows does, before the disk
// is looked at); each component matches the host folder case-insensitively
// (ASCII only), an exact-case match winning; when several spellings match and
// none exactly, the byte-wise smallest is taken so the choice is stable.
//
// The program is a 32-bit Windows program, so paths are resolved as such a
// program sees them: in a 64-bit installation (see is64BitInstallation) every
// path under C:\windows\system32 resolves under C:\windows\syswow64 instead,
// except the subfolders Windows exempts (catroot, catroot2, driverstore,
// drivers\etc, logfiles, spool), and C:\windows\sysnative names the real
// system32, as the file-system redirector of 64-bit Windows does.
#pragma once

#include "winfile/WinTypes.h"
#include "winfile/detail/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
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

// The Windows installation the layer works on: the folder last given to
// setInstallation(); std::nullopt before one is given (or after an empty one).
std::optional<std::string> prefixDir();
void setInstallation(const std::string& prefix);

// The host folder of drive `drive` ('a'..'z'): <prefix>/dosdevices/<x>: when
// that entry exists (it wins even when it does not lead to a folder, as in
// Wine: the drive is then unavailable), otherwise <prefix>/drive_c for C:.
// std::nullopt when the drive is not configured or is not a folder.
std::optional<std::string> driveRoot(char drive);
std::optional<std::string> driveRoot(const std::string& prefix, char drive);

// Whether the installation in `prefix` is 64-bit: its system.reg says
// "#arch=win64"; when that file is missing or has no #arch line, when it has
// a folder C:\windows\syswow64.
bool is64BitInstallation(const std::string& prefix);

// Looks `name` up in the folder dirfd: the exact spelling when that entry
// exists (a dangling symlink counts), otherwise the case-insensitive match.
// Returns 0 with the on-disk spelling in onDisk, ENOENT when there is none, or
// another errno.
int findName(int dirfd, const std::string& name, std::string& onDisk);

// The entry a Windows path names: the folder holding it, opened, and its name
// there. The drive root itself is the entry with an empty name (dir is the
// root).
struct Entry {
    UniqueFd dir;          // O_PATH descriptor of the holding folder
    std::string dirHost;   // host path of that folder, on-disk spelling
    std::string name;      // on-disk spelling when exists, else as given
    std::string givenName; // the last component as the caller spelled it
    bool exists = false;   // an entry of that name is there (lstat)

    bool isRoot() const { return name.empty(); }
    std::string hostPath() const { return isRoot() ? dirHost : dirHost + '/' + name; }
    // stat()s the entry (follow: through a symlink). Returns 0 or errno.
    int statEntry(struct ::stat& st, bool follow) const;
};

// Resolves a Windows path for a file operation: every folder on the way must
// exist. Returns ERROR_SUCCESS, an error of parseWindowsPath,
// ERROR_PATH_NOT_FOUND (unknown drive, missing or non-folder intermediate
// component) or another mapped errno. A missing last component is not an
// error here (Entry::exists is false).
DWORD resolveEntry(const char* path, Entry& out);
// The same in the installation `prefix` instead of the layer's own.
DWORD resolveEntry(const std::string& prefix, const char* path, Entry& out);

// Opens the folder a Windows path names (O_PATH). Returns ERROR_SUCCESS,
// ERROR_PATH_NOT_FOUND when it (or a folder on the way) is missing,
// ERROR_DIRECTORY when it is not a folder, or another error.
DWORD resolveDirectory(const char* path, UniqueFd& dir, std::string& host);

// The host path for a Windows path without requiring it to exist: the
// existing components in their on-disk spelling, the rest as given.
// std::nullopt when the path cannot be mapped (parse error, unknown drive).
std::optional<std::string> mapToHost(const char* path);

} // namespace winfile::detail
