// The directory look-ups. They live in a file of their own so that a test
// can link its own definitions in their place and choose what the program is
// told.
#include "WinApi.h"

#include "detail/LastError.h"
#include "detail/PathResolver.h"

#include <cstring>

using namespace winfile::detail;

namespace
{

// The directory calls: copies text when it fits (see GetSystemDirectoryA).
UINT copyDirectoryName(const char* text, LPSTR buffer, UINT size)
{
    if (!driveRoot('c'))
        return failZero(ERROR_PATH_NOT_FOUND);
    const UINT length = static_cast<UINT>(std::strlen(text));
    if (size <= length)
        return length + 1;
    if (buffer == nullptr)
        return failZero(ERROR_INVALID_PARAMETER);
    std::memcpy(buffer, text, length + 1);
    return length;
}

} // namespace

// A 32-bit program is told "system32" in a 64-bit installation too; the
// redirection happens when the path is used (detail/PathResolver.h).
UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    return copyDirectoryName("C:\\windows\\system32", buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return copyDirectoryName("C:\\windows", buffer, size);
}
