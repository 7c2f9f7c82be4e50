// The last error, read back by the program.
#include "winfile/WinApi.h"

#include "winfile/detail/LastError.h"

DWORD GetLastError()
{
    return winfile::detail::lastError();
}

int GetLastErrno()
{
    return winfile::detail::lastErrno();
}
