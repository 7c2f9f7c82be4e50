#include "winfile/detail/LastError.h"

#include <cerrno>

namespace winfile::detail
{
namespace
{

thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local int t_lastErrno = 0;

} // namespace

DWORD lastError()
{
    return t_lastError;
}

int lastErrno()
{
    return t_lastErrno;
}

void setLastError(DWORD error, int err)
{
    t_lastError = error;
    t_lastErrno = err;
}

DWORD lastErrorFromErrno(int err, Io io, Place place)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return place == Place::OnTheWay ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EIO:
        return io == Io::Read ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTSUP:
    case ENOSYS:
        return ERROR_NOT_SUPPORTED;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace winfile::detail
