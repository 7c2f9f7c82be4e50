// The class library's file routines over the Windows file API.
#include "winfile/SysUtils.h"

#include "winfile/detail/PathResolver.h"

#include <sys/stat.h>

using namespace winfile::detail;

bool FileExists(const std::string& path)
{
    Entry entry;
    if (DWORD error = resolveEntry(path.c_str(), entry)) {
        SetLastError(error);
        return false;
    }
    struct ::stat st {
    };
    if (!entry.exists || entry.statEntry(st, true) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND); // absent, or a dangling symlink
        return false;
    }
    return !S_ISDIR(st.st_mode);
}

std::string SysErrorMessage(DWORD errorCode)
{
    switch (errorCode) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_NOT_SAME_DEVICE:
        return "The system cannot move the file to a different disk drive.";
    case ERROR_WRITE_FAULT:
        return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT:
        return "The system cannot read from the specified device.";
    case ERROR_GEN_FAILURE:
        return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process.";
    case ERROR_HANDLE_DISK_FULL:
        return "The disk is full.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_FILE_EXISTS:
        return "The file exists.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_BUFFER_OVERFLOW:
        return "The file name is too long.";
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS:
        return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE:
        return "The filename or extension is too long.";
    case ERROR_FILE_TOO_LARGE:
        return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_DIRECTORY:
        return "The directory name is invalid.";
    case ERROR_REQUEST_ABORTED:
        return "The request was aborted.";
    case ERROR_CANT_ACCESS_FILE:
        return "The file cannot be accessed by the system.";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "The name of the file cannot be resolved by the system.";
    default:
        return "Error " + std::to_string(errorCode) + ".";
    }
}

void UseWindowsInstallation(const std::string& folder)
{
    setInstallation(folder);
}

std::string WindowsInstallationFolder()
{
    return prefixDir().value_or(std::string());
}

std::optional<std::string> HostPathOf(const std::string& windowsPath)
{
    return mapToHost(windowsPath.c_str());
}
