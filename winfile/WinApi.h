// The Windows calls the repair tool makes, implemented over POSIX: the two
// directory look-ups and the last error. The copy itself is one transaction
// of its own (ReplaceFile.h); the installation the calls work on is chosen by
// the program (SysUtils.h).
//
// A Windows installation lives in a prefix folder: drive C: is
// <prefix>/drive_c, and any drive X: may be given by <prefix>/dosdevices/x:
// (a link or folder), which wins where present. Paths follow Windows rules:
// "\" and "/" both separate, runs of separators count as one, components
// match case-insensitively (exact case wins), ".." stops at the drive root;
// relative, UNC and unknown-drive paths fail with ERROR_PATH_NOT_FOUND.
//
// Calls report failure through their return value and leave the reason in
// the calling thread's last error (GetLastError), with the Linux errno behind
// it (GetLastErrno). Errno values become last errors in one place
// (detail/LastError.h). Every system call that looks at, reads or changes
// files goes through one table (detail/SysCalls.h), which tests swap entries
// of to reach failures.
#pragma once

#include "winfile/WinTypes.h"

DWORD GetLastError();

// Layer extension: the Linux errno behind the calling thread's last error, 0
// when the last error did not come from one. It keeps the reason the Windows
// code cannot tell apart, e.g. EROFS and EACCES are both ERROR_ACCESS_DENIED.
int GetLastErrno();

// Writes "C:\windows\system32" with its NUL into buffer. Returns the number of
// characters copied without the NUL; when size is too small, copies nothing
// and returns the size needed including the NUL (last error untouched); 0
// with ERROR_PATH_NOT_FOUND when no installation has been chosen. The disk is
// not looked at: whether the folder exists is for the calls that use it to
// find out. A test chooses what both directory calls report with
// ScopedDirectoryNames (DirectoryNames.h).
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// As GetSystemDirectoryA, for "C:\windows".
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
