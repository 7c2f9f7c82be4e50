#include "winfile/PathResolver.h"

#include "winfile/NameMatch.h"
#include "winfile/detail/SysCalls.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>

namespace winfile::detail
{
namespace
{

constexpr std::size_t kMaxComponent = 255;
// The header of a registry file is a few lines; a bound keeps a huge or
// endless file from being read whole.
constexpr std::size_t kMaxRegistryHeader = 64 * 1024;
constexpr int kTraverseFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A character Windows refuses in a file name.
bool invalidNameChar(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' ||
           c == '|' || c == '?' || c == '*';
}

int openFolder(int dirfd, const char* name)
{
    return retryEintr([&] { return sysCalls().openat(dirfd, name, kTraverseFlags, 0); });
}

std::mutex installationMutex;
std::optional<std::string> installation;

// The host folder of a drive: <prefix>/dosdevices/<x>: when that entry
// exists (it wins even when it does not lead to a folder, as the drive is
// then unavailable), otherwise <prefix>/drive_c for C:.
PathError findDriveRoot(const std::string& prefix, char drive, std::string& host)
{
    if (prefix.empty())
        return {{}, Place::OnTheWay, ERROR_PATH_NOT_FOUND};
    std::string root = prefix + "/dosdevices/" + drive + ':';
    struct ::stat st {
    };
    if (sysCalls().fstatat(AT_FDCWD, root.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return {currentError(), Place::OnTheWay};
        if (drive != 'c')
            return {currentError(), Place::OnTheWay};
        root = prefix + "/drive_c";
    }
    host = std::move(root);
    return {};
}

// Opens the host folder of a drive (findDriveRoot) for traversal.
PathError openDriveRoot(const std::string& prefix, char drive, UniqueFd& dir, std::string& host)
{
    std::string root;
    if (PathError error = findDriveRoot(prefix, drive, root))
        return error;
    dir.reset(openFolder(AT_FDCWD, root.c_str()));
    if (!dir)
        return {currentError(), Place::OnTheWay};
    host = std::move(root);
    return {};
}

// The value of a registry file's "#arch=" line, lower-cased; nothing for another line.
std::optional<std::string> archValue(std::string_view line)
{
    constexpr std::string_view kArch = "#arch";
    line = trimmed(line);
    if (line.size() <= kArch.size() || !NamesMatch(line.substr(0, kArch.size()), kArch))
        return std::nullopt;
    const std::string_view rest = trimmed(line.substr(kArch.size()));
    if (!rest.starts_with('='))
        return std::nullopt;
    std::string value(trimmed(rest.substr(1)));
    for (char& c : value)
        c = asciiLower(c);
    return value;
}

// Whether a whole "#arch=" line (up to its line break) is among the lines read.
bool archLineEnded(std::string_view header)
{
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = header.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        if (archValue(header.substr(at, end - at)))
            return true;
        at = end + 1;
    }
    return false;
}

// The value of the "#arch=" line in the header of a registry file (the lines
// before the first key), lower-cased; empty when there is none.
std::string registryArch(const std::string& file)
{
    UniqueFd fd(retryEintr([&] {
        return sysCalls().openat(AT_FDCWD, file.c_str(),
                                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    }));
    if (!fd)
        return {};
    std::string header;
    std::array<char, 4096> chunk{};
    while (header.size() < kMaxRegistryHeader) {
        const ssize_t got =
            retryEintr([&] { return sysCalls().read(fd.get(), chunk.data(), chunk.size()); });
        if (got <= 0)
            break;
        header.append(chunk.data(), static_cast<std::size_t>(got));
        // As far as the first key, or the end of the line that names the architecture: the rest
        // of the file cannot change the answer.
        if (header.find("\n[") != std::string::npos || archLineEnded(header))
            break;
    }
    std::string_view text(header);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (trimmed(line).starts_with('['))
            break;
        if (std::optional<std::string> value = archValue(line))
            return *value;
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
        if (NamesMatch(parts[2], exempt))
            return true;
    }
    return parts.size() >= 4 && NamesMatch(parts[2], "drivers") && NamesMatch(parts[3], "etc");
}

// Applies the 32-bit program's view of a 64-bit installation to a parsed
// path (see PathResolver.h). The installation is only looked at for paths
// the view may change.
void applyProgramView(const std::function<bool()>& is64Bit, WindowsPath& path)
{
    if (path.drive != 'c' || path.parts.size() < 2 || !NamesMatch(path.parts[0], "windows"))
        return;
    std::string& folder = path.parts[1];
    const bool system32 = NamesMatch(folder, "system32") && !exemptFromRedirection(path.parts);
    const bool sysnative = NamesMatch(folder, "sysnative");
    if ((system32 || sysnative) && is64Bit())
        folder = system32 ? "syswow64" : "system32";
}

// Parses a path and applies the program's view of the installation to it;
// is64Bit is asked only when the view depends on it.
DWORD parseForProgram(const char* path, const std::function<bool()>& is64Bit, WindowsPath& out)
{
    if (DWORD error = parseWindowsPath(path, out))
        return error;
    applyProgramView(is64Bit, out);
    return ERROR_SUCCESS;
}

std::error_code listForName(int dirfd, const std::string& name, std::string& onDisk);

// Opens the folder `name` in dirfd for traversal, in its on-disk spelling:
// the exact spelling at once, another case only when that is not there.
std::error_code openNamedFolder(int dirfd, const std::string& name, int flags, UniqueFd& folder,
                                std::string& onDisk)
{
    const auto open = [&](const std::string& spelling) {
        return retryEintr([&] { return sysCalls().openat(dirfd, spelling.c_str(), flags, 0); });
    };
    folder.reset(open(name));
    if (folder) {
        onDisk = name;
        return {};
    }
    if (errno != ENOENT)
        return currentError();
    if (std::error_code error = listForName(dirfd, name, onDisk))
        return error;
    folder.reset(open(onDisk));
    return folder ? std::error_code() : currentError();
}

// Whether the folder dirfd has an entry spelled `name` in some case, listing
// it through the table (NameMatch.h).
std::error_code listForName(int dirfd, const std::string& name, std::string& onDisk)
{
    UniqueFd listing(retryEintr(
        [&] { return sysCalls().openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }));
    // A folder we may not list has no other spelling we could know of.
    if (!listing)
        return errno == EACCES ? std::make_error_code(std::errc::no_such_file_or_directory)
                               : currentError();
    return MatchingEntry(listing.get(), name, onDisk);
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

bool is64BitInstallation(const std::string& prefix)
{
    const std::string arch = registryArch(prefix + "/system.reg");
    if (!arch.empty())
        return arch == "win64";
    UniqueFd dir;
    std::string host;
    if (openDriveRoot(prefix, 'c', dir, host))
        return false;
    for (const char* part : {"windows", "syswow64"}) {
        std::string onDisk;
        if (findName(dir.get(), part, onDisk))
            return false;
        dir.reset(openFolder(dir.get(), onDisk.c_str()));
        if (!dir)
            return false;
    }
    return true;
}

std::error_code findName(int dirfd, const std::string& name, std::string& onDisk,
                         std::optional<struct ::stat>* byName)
{
    struct ::stat st {
    };
    if (sysCalls().fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        onDisk = name;
        if (byName)
            *byName = st;
        return {};
    }
    if (errno != ENOENT)
        return currentError();
    return listForName(dirfd, name, onDisk);
}

bool Entry::followed(struct ::stat& st) const
{
    if (!byName || S_ISLNK(byName->st_mode))
        return false;
    st = *byName;
    return true;
}

PathError resolveEntry(const std::string& prefix, const char* path, Entry& out)
{
    return PathResolver(prefix).resolveEntry(path, out);
}

DWORD PathResolver::parse(const char* path, WindowsPath& out)
{
    return parseForProgram(
        path,
        [this] {
            if (!is64Bit_)
                is64Bit_ = is64BitInstallation(prefix_);
            return *is64Bit_;
        },
        out);
}

PathError PathResolver::findDrive(char drive)
{
    if (!rootHost_.empty() && drive == drive_)
        return {};
    folders_.clear();
    root_.reset();
    rootHost_.clear();
    drive_ = drive;
    return findDriveRoot(prefix_, drive, rootHost_);
}

PathError PathResolver::openDrive()
{
    if (root_)
        return {};
    root_.reset(openFolder(AT_FDCWD, rootHost_.c_str()));
    if (!root_)
        return {currentError(), Place::OnTheWay};
    return {};
}

// Every folder on the way in the spelling given, opened in one call: the
// exact spellings win where they exist (NameMatch.h), so this is the folder
// the walk would reach, without a descriptor and a call for each folder.
bool PathResolver::openWhole(const WindowsPath& parsed, std::size_t depth, int flags, UniqueFd& dir,
                             std::string& dirHost)
{
    std::string host = rootHost_;
    for (std::size_t i = 0; i < depth; ++i)
        host += '/' + parsed.parts[i];
    dir.reset(retryEintr([&] { return sysCalls().openat(AT_FDCWD, host.c_str(), flags, 0); }));
    if (!dir)
        return false;
    dirHost = std::move(host);
    return true;
}

PathError PathResolver::resolveEntry(const char* path, Entry& out, bool readable)
{
    WindowsPath parsed;
    if (DWORD error = parse(path, parsed))
        return {{}, Place::Last, error};
    if (PathError error = findDrive(parsed.drive))
        return error;
    const int dirFlags = readable ? kReadFlags : kTraverseFlags;
    const std::size_t depth = parsed.parts.empty() ? 0 : parsed.parts.size() - 1;
    UniqueFd dir;
    std::string dirHost;
    // Any other spelling, or a failure on the way, is for the walk to find and tell.
    if (!openWhole(parsed, depth, dirFlags, dir, dirHost)) {
        if (PathError error = walk(parsed, depth, dirFlags, dir, dirHost))
            return error;
    }
    if (parsed.parts.empty()) {
        out = Entry{std::move(dir), std::move(dirHost), std::string(), true, std::nullopt};
        return {};
    }
    const std::string& last = parsed.parts.back();
    std::string onDisk;
    std::optional<struct ::stat> byName;
    const std::error_code error = findName(dir.get(), last, onDisk, &byName);
    if (error && error != std::errc::no_such_file_or_directory)
        return {error, Place::Last};
    out = Entry{std::move(dir), std::move(dirHost), error ? last : onDisk, !error, byName};
    return {};
}

PathError PathResolver::walk(const WindowsPath& parsed, std::size_t depth, int dirFlags,
                             UniqueFd& dir, std::string& dirHost)
{
    if (PathError error = openDrive())
        return error;
    // The folders on the way to the entry's; those the last walk went through stay as they are.
    std::size_t same = 0;
    while (same < folders_.size() && same < depth && folders_[same].given == parsed.parts[same])
        ++same;
    folders_.resize(same);
    for (std::size_t i = same; i < depth; ++i) {
        const bool entrysOwn = i + 1 == depth; // given to the entry, not kept
        const int parent = i == 0 ? root_.get() : folders_.back().fd.get();
        std::string host = i == 0 ? rootHost_ : folders_.back().host;
        UniqueFd folder;
        std::string onDisk;
        if (std::error_code error = openNamedFolder(
                parent, parsed.parts[i], entrysOwn ? dirFlags : kTraverseFlags, folder, onDisk))
            return {error, Place::OnTheWay};
        host += '/' + onDisk;
        if (entrysOwn) {
            dir = std::move(folder);
            dirHost = std::move(host);
        } else {
            folders_.push_back({parsed.parts[i], std::move(folder), std::move(host)});
        }
    }
    if (!dir) {
        // The entry's folder is one kept open (or the drive root): a descriptor of its own.
        const int kept = same == 0 ? root_.get() : folders_[same - 1].fd.get();
        dir.reset(retryEintr([&] { return sysCalls().openat(kept, ".", dirFlags, 0); }));
        if (!dir)
            return {currentError(), Place::OnTheWay};
        dirHost = same == 0 ? rootHost_ : folders_[same - 1].host;
    }
    return {};
}

std::optional<std::string> mapToHost(const std::string& prefix, const char* path)
{
    WindowsPath parsed;
    if (parseForProgram(
            path, [&] { return is64BitInstallation(prefix); }, parsed) != ERROR_SUCCESS)
        return std::nullopt;
    UniqueFd dir;
    std::string host;
    if (openDriveRoot(prefix, parsed.drive, dir, host))
        return std::nullopt;
    // Look each component up while the folders exist; after the first one
    // that does not, the rest is taken as given.
    for (const std::string& part : parsed.parts) {
        std::string onDisk;
        if (dir && !findName(dir.get(), part, onDisk)) {
            host += '/' + onDisk;
            dir.reset(openFolder(dir.get(), onDisk.c_str()));
        } else {
            host += '/' + part;
            dir.reset();
        }
    }
    return host;
}

} // namespace winfile::detail
