// The directory look-ups, and the hook by which a test chooses what they
// report (DirectoryNames.h).
#include "winfile/DirectoryNames.h"
#include "winfile/WinApi.h"

#include "winfile/PathResolver.h"
#include "winfile/detail/LastError.h"

#include <cstring>

using namespace winfile::detail;

namespace
{

struct Override {
    bool active = false;
    std::optional<std::string> system;
    std::optional<std::string> windows;
};

Override& directoryOverride()
{
    static Override current;
    return current;
}

UINT failZero(DWORD error)
{
    setLastError(error);
    return 0;
}

UINT copyText(const std::string& text, LPSTR buffer, UINT size)
{
    const UINT length = static_cast<UINT>(text.size());
    if (size <= length)
        return length + 1;
    if (buffer == nullptr)
        return failZero(ERROR_INVALID_PARAMETER);
    std::memcpy(buffer, text.c_str(), length + 1);
    return length;
}

// The directory calls: copies text when it fits (see GetSystemDirectoryA).
UINT copyDirectoryName(const char* text, LPSTR buffer, UINT size)
{
    if (!prefixDir())
        return failZero(ERROR_PATH_NOT_FOUND);
    return copyText(text, buffer, size);
}

UINT reportOverride(const std::optional<std::string>& text, LPSTR buffer, UINT size)
{
    return text ? copyText(*text, buffer, size) : failZero(ERROR_PATH_NOT_FOUND);
}

} // namespace

ScopedDirectoryNames::ScopedDirectoryNames(std::optional<std::string> systemDirectory,
                                           std::optional<std::string> windowsDirectory)
    : wasActive_(directoryOverride().active), savedSystem_(directoryOverride().system),
      savedWindows_(directoryOverride().windows)
{
    directoryOverride() = {true, std::move(systemDirectory), std::move(windowsDirectory)};
}

ScopedDirectoryNames::~ScopedDirectoryNames()
{
    directoryOverride() = {wasActive_, std::move(savedSystem_), std::move(savedWindows_)};
}

// A 32-bit program is told "system32" in a 64-bit installation too; the
// redirection happens when the path is used (winfile/PathResolver.h).
UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    if (directoryOverride().active)
        return reportOverride(directoryOverride().system, buffer, size);
    return copyDirectoryName("C:\\windows\\system32", buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    if (directoryOverride().active)
        return reportOverride(directoryOverride().windows, buffer, size);
    return copyDirectoryName("C:\\windows", buffer, size);
}
