// winfile internals: the one owner of the calling thread's last error and of
// the errno behind it, and the one errno -> last-error table.
#pragma once

#include "winfile/WinTypes.h"

#include <system_error>

namespace winfile::detail
{

// Which way data was flowing when the error happened: EIO becomes
// ERROR_READ_FAULT for reads and look-ups, ERROR_WRITE_FAULT for writes.
enum class Io { Read, Write };

// The one errno -> last-error mapping of this layer:
//   0                     -> ERROR_SUCCESS
//   ENOENT                -> ERROR_FILE_NOT_FOUND (callers that know a folder
//                            is missing report ERROR_PATH_NOT_FOUND themselves)
//   ENOTDIR               -> ERROR_PATH_NOT_FOUND
//   EACCES, EPERM, EROFS, EISDIR
//                         -> ERROR_ACCESS_DENIED
//   ENOSPC, EDQUOT        -> ERROR_DISK_FULL
//   EFBIG                 -> ERROR_FILE_TOO_LARGE (a file-size limit, such as
//                            RLIMIT_FSIZE, is not a full disk)
//   EIO                   -> ERROR_READ_FAULT / ERROR_WRITE_FAULT (see Io)
//   ENAMETOOLONG          -> ERROR_FILENAME_EXCED_RANGE
//   EEXIST                -> ERROR_FILE_EXISTS (MoveFileExA reports
//                            ERROR_ALREADY_EXISTS itself, as Windows does)
//   ENOTEMPTY             -> ERROR_DIR_NOT_EMPTY
//   ELOOP                 -> ERROR_CANT_RESOLVE_FILENAME
//   EXDEV                 -> ERROR_NOT_SAME_DEVICE
//   EBUSY, ETXTBSY        -> ERROR_SHARING_VIOLATION
//   EMFILE, ENFILE        -> ERROR_TOO_MANY_OPEN_FILES
//   ENOMEM                -> ERROR_NOT_ENOUGH_MEMORY
//   ENOTSUP, ENOSYS       -> ERROR_NOT_SUPPORTED
//   EINVAL                -> ERROR_INVALID_PARAMETER
//   EBADF                 -> ERROR_INVALID_HANDLE
//   anything else         -> ERROR_GEN_FAILURE (as Wine does)
DWORD lastErrorFromErrno(int err, Io io = Io::Write);

// The calling thread's last error and the errno behind it (0 when none).
DWORD lastError();
int lastErrno();
void setLastError(DWORD error, int err = 0);

// Sets the last error (errno 0) and returns FALSE, for the BOOL calls.
inline BOOL fail(DWORD error)
{
    setLastError(error);
    return FALSE;
}

// Sets the last error (errno 0) and returns 0, for the UINT calls.
inline UINT failZero(DWORD error)
{
    setLastError(error);
    return 0;
}

// Sets the last error translated from err, keeping err beside it; FALSE.
inline BOOL failErrno(int err, Io io = Io::Write)
{
    setLastError(lastErrorFromErrno(err, io), err);
    return FALSE;
}

inline BOOL failErrno(std::error_code error, Io io = Io::Write)
{
    return failErrno(error.value(), io);
}

inline UINT failZeroErrno(int err, Io io = Io::Write)
{
    setLastError(lastErrorFromErrno(err, io), err);
    return 0;
}

} // namespace winfile::detail
