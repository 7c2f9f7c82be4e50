// The installation the layer works on, and the words for a last error.
#include "winfile/SysUtils.h"

#include "winfile/PathResolver.h"
#include "winfile/detail/SysCalls.h"

#include <fcntl.h>

using namespace winfile::detail;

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
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_FILE_EXISTS:
        return "The file exists.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk.";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_FILENAME_EXCED_RANGE:
        return "The filename or extension is too long.";
    case ERROR_FILE_TOO_LARGE:
        return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_REQUEST_ABORTED:
        return "The request was aborted.";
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

std::optional<struct ::stat> StatInInstallation(const std::string& folder,
                                                const std::string& windowsPath)
{
    Entry entry;
    struct ::stat st {
    };
    if (resolveEntry(folder, windowsPath.c_str(), entry) || !entry.exists ||
        sysCalls().fstatat(entry.dir.get(), entry.isRoot() ? "" : entry.name.c_str(), &st,
                           entry.isRoot() ? AT_EMPTY_PATH : 0) != 0)
        return std::nullopt;
    return st;
}
