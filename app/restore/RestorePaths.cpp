/*
 * Works out the paths a restore needs: the repair copy and the start-up file, from the directories
 * Windows names, and the folder for an installation's undo files, from the environment and a hash.
 * A failed look-up fills the caller's LookUpFailure and ends the search for paths, so it describes
 * the first failure.
 */
#include "app/restore/RestorePaths.h"

#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

constexpr UINT DirectoryBufferSize = 255;

// Asks Windows for a directory through a buffer of the size the call gets,
// and takes the text over into a string; the buffer is gone on return.
std::optional<std::string> LookUpDirectory(UINT (*lookUp)(LPSTR, UINT), DirectoryLookUp which,
                                           LookUpFailure& failure)
{
    auto buffer = std::make_unique<char[]>(DirectoryBufferSize);
    const UINT length = lookUp(buffer.get(), DirectoryBufferSize);
    // On success the call returns the length without the terminating null, and for a short buffer
    // the size needed with it. A path of 254 characters returns 254 and fits; one of 255 returns
    // 256 and fails.
    if (length > 0 && length < DirectoryBufferSize)
        return std::string(buffer.get(), length);
    failure.directory = which;
    // Read before the other calls below, which could overwrite the last error.
    failure.lastError = GetLastError();
    failure.posixError = GetLastErrno();
    failure.neededLength = length; // 0 when the look-up failed outright
    failure.bufferSize = DirectoryBufferSize;
    failure.installationFolder = WindowsInstallationFolder();
    return std::nullopt;
}

} // namespace

std::optional<RestorePaths> LookUpRestorePaths(LookUpFailure& failure)
{
    const std::optional<std::string> systemDirectory =
        LookUpDirectory(GetSystemDirectoryA, DirectoryLookUp::System, failure);
    if (!systemDirectory)
        return std::nullopt;
    const std::optional<std::string> windowsDirectory =
        LookUpDirectory(GetWindowsDirectoryA, DirectoryLookUp::Windows, failure);
    if (!windowsDirectory)
        return std::nullopt;
    return RestorePaths{*windowsDirectory + "\\repair\\autoexec.nt",
                        *systemDirectory + "\\autoexec.nt"};
}

// Returns an empty string when neither variable holds an absolute path; the caller must check for
// that.
std::string UndoFolder(const std::string& installation)
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.local/state";
    else
        return {};
    std::string folder = installation;
    // Trailing slashes go before hashing, so "/srv/my apps/" and "/srv/my apps" share one folder;
    // a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // FNV-1a: the same folder, the same name, in every version.
    std::uint64_t hash = 14695981039346656037ULL;
    // The bytes must be unsigned: a sign-extended one would change the hash.
    for (const unsigned char byte : folder)
        hash = (hash ^ byte) * 1099511628211ULL;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is taken.
    // "/srv/my apps" becomes "my_apps"; the hash of the full path tells equal or shortened names
    // apart.
    std::string name = folder.substr(folder.rfind('/') + 1).substr(0, 40);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return base + "/quorvale-dos-repair/" + name + '-' + hex;
}
