#include "winfile/detail/PathResolver.h"

#include "winfile/detail/LastError.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace winfile::detail
{
namespace
{

constexpr std::size_t kMaxComponent = 255;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// A character Windows refuses in a file name.
bool invalidNameChar(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' ||
           c == '|' || c == '?' || c == '*';
}

constexpr int kTraverseFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens the host folder of a drive for traversal, or returns an error.
DWORD openDriveRoot(const std::string& prefix, char drive, UniqueFd& dir, std::string& host)
{
    auto root = driveRoot(prefix, drive);
    if (!root)
        return ERROR_PATH_NOT_FOUND;
    dir.reset(::open(root->c_str(), kTraverseFlags));
    if (!dir)
        return (errno == ENOENT || errno == ENOTDIR) ? ERROR_PATH_NOT_FOUND
                                                     : lastErrorFromErrno(errno, Io::Read);
    host = std::move(*root);
    return ERROR_SUCCESS;
}

std::mutex installationMutex;
std::optional<std::string> installation;

// The "#arch=" value in the header of a registry file (the lines before the
// first key), or an empty string when there is none.
std::string registryArch(const std::string& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return {};
    std::array<char, 4096> header{};
    const ssize_t got = ::read(fd.get(), header.data(), header.size());
    if (got <= 0)
        return {};
    std::string_view text(header.data(), static_cast<std::size_t>(got));
    constexpr std::string_view kArch = "#arch=";
    while (!text.empty() && text.front() != '[') {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with(kArch))
            return std::string(line.substr(kArch.size()));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// Whether parts, from the third on, name a folder Windows exempts from
// redirection (or something inside one).
bool exemptFromRedirection(const std::vector<std::string>& parts)
{
    if (parts.size() < 3)
        return false;
    for (const char* exempt : {"catroot", "catroot2", "driverstore", "logfiles", "spool"}) {
        if (equalsIgnoreCase(parts[2], exempt))
            return true;
    }
    return parts.size() >= 4 && equalsIgnoreCase(parts[2], "drivers") &&
           equalsIgnoreCase(parts[3], "etc");
}

// Applies the 32-bit program's view of a 64-bit installation to a parsed
// path (see PathResolver.h). The installation is only looked at for paths
// the view may change.
void applyProgramView(const std::string& prefix, WindowsPath& path)
{
    if (path.drive != 'c' || path.parts.size() < 2 || !equalsIgnoreCase(path.parts[0], "windows"))
        return;
    std::string& folder = path.parts[1];
    const bool system32 =
        equalsIgnoreCase(folder, "system32") && !exemptFromRedirection(path.parts);
    const bool sysnative = equalsIgnoreCase(folder, "sysnative");
    if ((system32 || sysnative) && is64BitInstallation(prefix))
        folder = system32 ? "syswow64" : "system32";
}

// Parses a path and applies the program's view of the installation to it.
DWORD parseForProgram(const std::string& prefix, const char* path, WindowsPath& out)
{
    if (DWORD error = parseWindowsPath(path, out))
        return error;
    applyProgramView(prefix, out);
    return ERROR_SUCCESS;
}

} // namespace

DWORD parseWindowsPath(const char* path, WindowsPath& out)
{
    if (path == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::string_view text(path);
    const char letter = text.empty() ? '\0' : asciiLower(text[0]);
    if (text.size() < 3 || letter < 'a' || letter > 'z' || text[1] != ':' || !isSeparator(text[2]))
        return ERROR_PATH_NOT_FOUND; // relative, "C:x", "\x", UNC "\\server\share", "\\?\"
    out.drive = letter;
    out.parts.clear();
    std::size_t pos = 3;
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const std::string_view part = text.substr(pos, end - pos);
        pos = end;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!out.parts.empty())
                out.parts.pop_back();
            continue;
        }
        for (char c : part) {
            if (invalidNameChar(c))
                return ERROR_INVALID_NAME;
        }
        if (part.size() > kMaxComponent)
            return ERROR_FILENAME_EXCED_RANGE;
        out.parts.emplace_back(part);
    }
    return ERROR_SUCCESS;
}

std::optional<std::string> prefixDir()
{
    const std::lock_guard lock(installationMutex);
    return installation;
}

void setInstallation(const std::string& prefix)
{
    const std::lock_guard lock(installationMutex);
    installation = prefix.empty() ? std::nullopt : std::optional<std::string>(prefix);
}

std::optional<std::string> driveRoot(char drive)
{
    const auto prefix = prefixDir();
    return prefix ? driveRoot(*prefix, drive) : std::nullopt;
}

std::optional<std::string> driveRoot(const std::string& prefix, char drive)
{
    drive = asciiLower(drive);
    if (drive < 'a' || drive > 'z' || prefix.empty())
        return std::nullopt;
    struct ::stat st {
    };
    std::string device = prefix + "/dosdevices/" + drive + ':';
    std::string root;
    if (::lstat(device.c_str(), &st) == 0)
        root = std::move(device);
    else if (drive == 'c')
        root = prefix + "/drive_c";
    else
        return std::nullopt;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return root;
}

bool is64BitInstallation(const std::string& prefix)
{
    const std::string arch = registryArch(prefix + "/system.reg");
    if (!arch.empty())
        return arch == "win64";
    const auto root = driveRoot(prefix, 'c');
    if (!root)
        return false;
    UniqueFd dir(::open(root->c_str(), kTraverseFlags));
    for (const char* part : {"windows", "syswow64"}) {
        std::string onDisk;
        if (!dir || findName(dir.get(), part, onDisk) != 0)
            return false;
        dir.reset(::openat(dir.get(), onDisk.c_str(), kTraverseFlags));
    }
    return static_cast<bool>(dir);
}

int findName(int dirfd, const std::string& name, std::string& onDisk)
{
    struct ::stat st {
    };
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        onDisk = name;
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    // No exact spelling: list the folder. One we may not list has no other
    // spelling we could know of.
    int listFd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return errno == EACCES ? ENOENT : errno;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listFd), &::closedir);
    if (!listing) {
        const int err = errno;
        ::close(listFd);
        return err;
    }
    std::optional<std::string> best;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(listing.get());
        if (item == nullptr)
            break;
        const std::string_view candidate(item->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        if (equalsIgnoreCase(candidate, name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    if (errno != 0)
        return errno;
    if (!best)
        return ENOENT;
    onDisk = std::move(*best);
    return 0;
}

int Entry::statEntry(struct ::stat& st, bool follow) const
{
    const int flags = isRoot() ? AT_EMPTY_PATH : (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    return ::fstatat(dir.get(), name.c_str(), &st, flags) == 0 ? 0 : errno;
}

DWORD resolveEntry(const char* path, Entry& out)
{
    const auto prefix = prefixDir();
    return resolveEntry(prefix.value_or(std::string()), path, out);
}

DWORD resolveEntry(const std::string& prefix, const char* path, Entry& out)
{
    WindowsPath parsed;
    if (DWORD error = parseForProgram(prefix, path, parsed))
        return error;
    UniqueFd dir;
    std::string host;
    if (DWORD error = openDriveRoot(prefix, parsed.drive, dir, host))
        return error;
    if (parsed.parts.empty()) {
        out = Entry{std::move(dir), std::move(host), std::string(), std::string(), true};
        return ERROR_SUCCESS;
    }
    for (std::size_t i = 0; i + 1 < parsed.parts.size(); ++i) {
        std::string onDisk;
        if (int err = findName(dir.get(), parsed.parts[i], onDisk))
            return err == ENOENT ? ERROR_PATH_NOT_FOUND : lastErrorFromErrno(err, Io::Read);
        UniqueFd next(::openat(dir.get(), onDisk.c_str(), kTraverseFlags));
        if (!next)
            return (errno == ENOENT || errno == ENOTDIR) ? ERROR_PATH_NOT_FOUND
                                                         : lastErrorFromErrno(errno, Io::Read);
        dir = std::move(next);
        host += '/' + onDisk;
    }
    const std::string& last = parsed.parts.back();
    std::string onDisk;
    const int err = findName(dir.get(), last, onDisk);
    if (err != 0 && err != ENOENT)
        return lastErrorFromErrno(err, Io::Read);
    out = Entry{std::move(dir), std::move(host), err == 0 ? onDisk : last, last, err == 0};
    return ERROR_SUCCESS;
}

DWORD resolveDirectory(const char* path, UniqueFd& dir, std::string& host)
{
    Entry entry;
    if (DWORD error = resolveEntry(path, entry))
        return error;
    if (!entry.exists)
        return ERROR_PATH_NOT_FOUND;
    if (entry.isRoot()) {
        dir = std::move(entry.dir);
        host = std::move(entry.dirHost);
        return ERROR_SUCCESS;
    }
    UniqueFd opened(::openat(entry.dir.get(), entry.name.c_str(), kTraverseFlags));
    if (!opened) {
        if (errno == ENOTDIR)
            return ERROR_DIRECTORY;
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : lastErrorFromErrno(errno, Io::Read);
    }
    host = entry.hostPath();
    dir = std::move(opened);
    return ERROR_SUCCESS;
}

std::optional<std::string> mapToHost(const char* path)
{
    const std::string prefix = prefixDir().value_or(std::string());
    WindowsPath parsed;
    if (parseForProgram(prefix, path, parsed) != ERROR_SUCCESS)
        return std::nullopt;
    UniqueFd dir;
    std::string host;
    if (openDriveRoot(prefix, parsed.drive, dir, host) != ERROR_SUCCESS)
        return std::nullopt;
    // Look each component up while the folders exist; after the first one
    // that does not, the rest is taken as given.
    for (const std::string& part : parsed.parts) {
        std::string onDisk;
        if (dir && findName(dir.get(), part, onDisk) == 0) {
            host += '/' + onDisk;
            dir.reset(::openat(dir.get(), onDisk.c_str(), kTraverseFlags));
        } else {
            host += '/' + part;
            dir.reset();
        }
    }
    return host;
}

} // namespace winfile::detail
