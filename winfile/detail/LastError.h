// winfile internals: the errno -> Windows last-error mapping and helpers to
// report a failure.
#pragma once

#include "WinApi.h"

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

// Sets the last error and returns FALSE, for the BOOL calls.
inline BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Sets the last error and returns 0, for the UINT calls.
inline UINT failZero(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace winfile::detail
