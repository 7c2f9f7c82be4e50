// TEAM NOTE for whoever implements this layer (delete this line when you commit): first read /work/HELPER-RULES.md, the binding house rules (tests paragraph, no Wine/mingw/VCL sources, no "spec" wording).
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
// leave the last error unchanged unless stated otherwise.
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
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_CANT_ACCESS_FILE = 1920;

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
// and returns the size needed including the NUL; 0 with a last error when the
// Windows installation cannot be located.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// As GetSystemDirectoryA, for "C:\windows".
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// Attributes of the entry at path, or INVALID_FILE_ATTRIBUTES with a last
// error. A directory reports FILE_ATTRIBUTE_DIRECTORY; a file with no
// attribute reports FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesA(LPCSTR path);

// Sets exactly the given attributes (read-only, hidden, system, archive); the
// others are ignored. FILE_ATTRIBUTE_NORMAL alone clears them all.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

// Removes a file. Fails with ERROR_ACCESS_DENIED on a read-only file or a
// directory (even for root), ERROR_FILE_NOT_FOUND when absent.
BOOL DeleteFileA(LPCSTR path);

// Copies the bytes of a regular file. The target appears whole or not at all:
// no partial copy is visible under its name or left behind. With
// failIfExists, any entry at the target fails the call with
// ERROR_FILE_EXISTS, decided atomically when the target is created. Without
// it, a read-only target or a directory fails with ERROR_ACCESS_DENIED. The
// new file has the source's attributes plus archive. A source that is not a
// regular file fails at once (ERROR_ACCESS_DENIED) and never blocks.
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists);

// Renames a file in one atomic step. With MOVEFILE_REPLACE_EXISTING an
// existing target file is replaced, but a read-only target or a directory
// fails with ERROR_ACCESS_DENIED and is left as it was; without it any
// existing target fails with ERROR_ALREADY_EXISTS. An existing target keeps
// its own spelling. With MOVEFILE_WRITE_THROUGH the file's data and the
// directory entry are on disk before the call returns.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);

// Creates a new empty file "<prefix><hex>.tmp" (prefix: up to three
// characters) in the directory pathName and writes its full path into
// tempFileName (at least MAX_PATH characters). With unique == 0 the name is
// chosen so that no existing entry is touched; returns the number used, or 0
// with a last error.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);
