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
// Errno values become last errors in one place (detail/LastError.h). EFBIG
// (a write past a file-size limit such as RLIMIT_FSIZE) is reported as
// ERROR_FILE_TOO_LARGE; ENOSPC and EDQUOT as ERROR_DISK_FULL; EIO as
// ERROR_READ_FAULT or ERROR_WRITE_FAULT.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LPSTR = char*;
using LPCSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Last-error codes this layer produces.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_REQUEST_ABORTED = 1235;
inline constexpr DWORD ERROR_CANT_ACCESS_FILE = 1920;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// File attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// MoveFileExA flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr UINT MAX_PATH = 260;

DWORD GetLastError();
void SetLastError(DWORD errorCode);

// Writes "C:\windows\system32" with its NUL into buffer. Returns the number of
// characters copied without the NUL; when size is too small, copies nothing
// and returns the size needed including the NUL (last error untouched); 0
// with ERROR_PATH_NOT_FOUND when no drive C: can be found (neither
// <prefix>/dosdevices/c: nor <prefix>/drive_c is a folder). The folder
// C:\windows itself need not exist.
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
// How: the bytes go to a nameless O_TMPFILE file (or a hidden ".~wf*.tmp"
// where the file system lacks O_TMPFILE) in the target folder, which is
// fsync()ed and then published with linkat() (fails with EEXIST atomically)
// or rename(); then the folder is fsync()ed. On any error nothing is left
// behind. SIGXFSZ is blocked in the calling thread while writing (and one
// raised meanwhile discarded), so a file-size limit fails the call with
// ERROR_FILE_TOO_LARGE instead of killing the process; the process's signal
// dispositions are not changed. Should the final folder fsync fail, the call
// fails with the copy in place (complete).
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
