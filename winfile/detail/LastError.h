// winfile internals: the one owner of the calling thread's last error and of
// the errno behind it, and the one errno -> last-error table.
#pragma once

#include "winfile/WinTypes.h"

#include <cerrno>
#include <system_error>

namespace winfile::detail
{

// Which way data was flowing when the error happened: EIO becomes
// ERROR_READ_FAULT for reads and look-ups, ERROR_WRITE_FAULT for writes.
enum class Io { Read, Write };

// Where on a path the error happened: Windows tells a missing folder on the
// way ("path not found") from a missing last component ("file not found").
enum class Place { Last, OnTheWay };

// The one errno -> last-error mapping of this layer:
//   0                     -> ERROR_SUCCESS
//   ENOENT                -> ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when
//                            it is a folder on the way (Place::OnTheWay)
//   ENOTDIR               -> ERROR_PATH_NOT_FOUND
//   EACCES, EPERM, EROFS, EISDIR
//                         -> ERROR_ACCESS_DENIED
//   ENOSPC, EDQUOT        -> ERROR_DISK_FULL
//   EFBIG                 -> ERROR_FILE_TOO_LARGE (a file-size limit, such as
//                            RLIMIT_FSIZE, is not a full disk)
//   EIO                   -> ERROR_READ_FAULT / ERROR_WRITE_FAULT (see Io)
//   ENAMETOOLONG          -> ERROR_FILENAME_EXCED_RANGE
//   EEXIST                -> ERROR_FILE_EXISTS
//   ENOTEMPTY             -> ERROR_DIR_NOT_EMPTY
//   ELOOP                 -> ERROR_CANT_RESOLVE_FILENAME
//   EXDEV                 -> ERROR_NOT_SAME_DEVICE
//   EBUSY, ETXTBSY        -> ERROR_SHARING_VIOLATION
//   EMFILE, ENFILE        -> ERROR_TOO_MANY_OPEN_FILES
//   ENOMEM                -> ERROR_NOT_ENOUGH_MEMORY
//   ENOTSUP, ENOSYS       -> ERROR_NOT_SUPPORTED
//   EINVAL                -> ERROR_INVALID_PARAMETER
//   EBADF                 -> ERROR_INVALID_HANDLE
//   anything else         -> ERROR_GEN_FAILURE
DWORD lastErrorFromErrno(int err, Io io = Io::Write, Place place = Place::Last);

inline std::error_code errnoCode(int err)
{
    return {err, std::generic_category()};
}

// errno as it stands now.
inline std::error_code currentError()
{
    return errnoCode(errno);
}

// The calling thread's last error and the errno behind it (0 when none).
DWORD lastError();
int lastErrno();
void setLastError(DWORD error, int err = 0);

} // namespace winfile::detail
