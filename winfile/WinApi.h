// The Windows file API the repair tool calls, implemented over POSIX.
//
// A Windows installation lives in a prefix folder (WINEPREFIX, default
// $HOME/.wine): drive C: is <prefix>/drive_c, and any drive X: may be given by
// <prefix>/dosdevices/x: (a link or folder), which wins where present.
// Paths follow Windows rules: "\" and "/" both separate, runs of separators
// count as one, components match case-insensitively (exact case wins), ".."
// stops at the drive root; relative, UNC and unknown-drive paths fail with
// ERROR_PATH_NOT_FOUND.
//
// Every call reports failure through its return value and leaves the reason in
// the calling thread's last-error code (GetLastError). Calls that succeed
// leave the last error unchanged unless stated otherwise. A null path fails
// with ERROR_INVALID_PARAMETER; a component holding one of <>:"|?* fails with
// ERROR_INVALID_NAME; a missing folder on the way is ERROR_PATH_NOT_FOUND, a
// missing last component ERROR_FILE_NOT_FOUND.
//
// Attributes: read-only is the absence of every write permission bit (u, g
// and o), enforced by this layer itself since root ignores the bits; setting
// it clears them all, clearing it gives the owner write permission back.
// Folders have no read-only attribute here (their write bits mean something
// else on Linux). Hidden, system and archive live in the extended attribute
// user.DOSATTRIB as hex text ("0x21", as Samba and Wine keep them); on a file
// system without extended attributes they are simply not kept, without error.
// Symlinks are followed: an entry's attributes are those of what it points to,
// and a dangling symlink reads as absent (but it does occupy its name).
//
// Errno values become last errors in one place (detail/LastError.h), which
// keeps the errno beside the last error (GetLastErrno). Every system call
// that reads or changes files goes through one table (detail/SysCalls.h),
// which tests swap entries of to reach failures. EFBIG
// (a write past a file-size limit such as RLIMIT_FSIZE) is reported as
// ERROR_FILE_TOO_LARGE; ENOSPC and EDQUOT as ERROR_DISK_FULL; EIO as
// ERROR_READ_FAULT or ERROR_WRITE_FAULT.
#pragma once

#include "winfile/WinTypes.h"

DWORD GetLastError();
// Sets the last error; the last errno (GetLastErrno) becomes 0.
void SetLastError(DWORD errorCode);

// Layer extension: the Linux errno behind the calling thread's last error, 0
// when the last error did not come from one (or was set by SetLastError). It
// keeps the reason the Windows code cannot tell apart, e.g. EROFS and EACCES
// are both ERROR_ACCESS_DENIED.
int GetLastErrno();

// Writes "C:\windows\system32" with its NUL into buffer. Returns the number of
// characters copied without the NUL; when size is too small, copies nothing
// and returns the size needed including the NUL (last error untouched); 0
// with ERROR_PATH_NOT_FOUND when no drive C: can be found (neither
// <prefix>/dosdevices/c: nor <prefix>/drive_c is a folder). The folder
// C:\windows itself need not exist. A test chooses what both directory calls
// report with ScopedDirectoryNames (DirectoryNames.h).
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// As GetSystemDirectoryA, for "C:\windows".
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// Attributes of the entry at path, or INVALID_FILE_ATTRIBUTES with a last
// error (ERROR_FILE_NOT_FOUND when absent or a dangling symlink). A directory
// reports FILE_ATTRIBUTE_DIRECTORY (plus hidden/system/archive); a file with
// no attribute reports FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesA(LPCSTR path);

// Sets exactly the given attributes (read-only, hidden, system, archive); the
// others are ignored, so FILE_ATTRIBUTE_NORMAL alone clears them all and
// read-only alone clears hidden, system and archive. On a folder, hidden,
// system and archive are set and read-only is ignored. Changing user.DOSATTRIB
// of a read-only file briefly gives the owner write permission (the kernel
// requires it for user.* attributes).
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

// Removes a file. Fails with ERROR_ACCESS_DENIED on a read-only file or a
// directory (even for root), ERROR_FILE_NOT_FOUND when absent. A symlink is
// removed itself, whatever it points to.
BOOL DeleteFileA(LPCSTR path);

// Copies the bytes of a regular file. The target appears whole or not at all:
// no partial copy is visible under its name or left behind. With
// failIfExists, any entry at the target fails the call with
// ERROR_FILE_EXISTS, decided atomically when the target is created. Without
// it, a read-only target or a directory fails with ERROR_ACCESS_DENIED. The
// new file has the source's attributes plus archive. A source that is not a
// regular file fails at once (ERROR_ACCESS_DENIED) and never blocks; a
// symlink source is followed. Copying a file onto itself fails with
// ERROR_SHARING_VIOLATION. The copy gets the source's permission bits.
//
// How: the bytes go to a nameless O_TMPFILE file (or a hidden, locked
// ".~qdr-<16 hex>.tmp" where the file system lacks O_TMPFILE) in the target
// folder, copied with copy_file_range() where possible, which is fsync()ed
// and then published with linkat() (fails with EEXIST atomically) or
// renameat(); then the folder is fsync()ed. On any error nothing is left
// behind (a stage name that cannot be removed is removed by the next
// ReplaceFileWithCopyA in that folder). SIGXFSZ is blocked in the calling thread while writing (and
// one raised meanwhile discarded), so a file-size limit fails the call with ERROR_FILE_TOO_LARGE
// instead of killing the process; the process's signal dispositions are not changed. Should the
// final folder fsync fail, the call fails with the copy in place (complete).
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists);

// Renames a file in one atomic step. With MOVEFILE_REPLACE_EXISTING an
// existing target file is replaced, but a read-only target or a directory
// fails with ERROR_ACCESS_DENIED and is left as it was; without it any
// existing target fails with ERROR_ALREADY_EXISTS. An existing target keeps
// its own spelling. With MOVEFILE_WRITE_THROUGH the file's data and the
// directory entry are on disk before the call returns (both folders when they
// differ). The source may be read-only, or a folder. Renaming to another
// spelling of the same name ("a.txt" -> "A.TXT") changes the spelling. The
// new name is claimed with renameat2(RENAME_NOREPLACE) (link() + unlink()
// where the file system lacks it); a move to another file system fails with
// ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);

// Creates a new empty file "<prefix><hex>.tmp" (prefix: up to three
// characters; hex: upper-case, 1 to 4 digits) in the directory pathName and
// writes its full path (pathName as given, a backslash, the name) into
// tempFileName (at least MAX_PATH characters). With unique == 0 the name is
// chosen so that no existing entry is touched (O_CREAT|O_EXCL, no other
// spelling of it present; retried on collision); returns the number used
// (1..0xFFFF), or 0 with a last error: ERROR_PATH_NOT_FOUND when the folder is
// missing, ERROR_DIRECTORY when it is a file, ERROR_BUFFER_OVERFLOW when the
// result would not fit in MAX_PATH, ERROR_FILE_EXISTS when all numbers are
// taken. With unique != 0, as on Windows, only the name is formed (from the
// low 16 bits) and no file is created; unique is returned.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);
