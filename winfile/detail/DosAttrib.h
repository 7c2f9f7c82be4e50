// winfile internals: the hidden, system and archive attributes, kept in the
// extended attribute user.DOSATTRIB as Samba and Wine do.
#pragma once

#include "winfile/WinTypes.h"

#include <string>
#include <string_view>

namespace winfile::detail
{

inline constexpr const char* kDosAttribName = "user.DOSATTRIB";

// The attributes kept in user.DOSATTRIB. Read-only lives in the mode bits and
// directory in the file type, so any such bits found in the value are ignored.
inline constexpr DWORD kXattrAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Parses a user.DOSATTRIB value tolerantly: the text up to the first NUL
// (Samba 3 writes "0x21\0"; Samba 4 writes "0x21\0" followed by a binary
// blob; Wine writes "0x21" without NUL), blanks around it ignored, "0x"/"0X"
// optional, hexadecimal digits up to the first other character. Garbage reads
// as no attribute. The result is masked with kXattrAttributes.
DWORD parseDosAttrib(std::string_view value);

// The text written: "0x" and lower-case hex, no NUL (Wine's form), e.g. "0x21".
std::string formatDosAttrib(DWORD attributes);

// The kept attributes of the file open as fd (when fd >= 0) or at host path
// `path` (following symlinks). Never fails: no value, a file system without
// extended attributes, or an unreadable value all read as 0.
DWORD readDosAttrib(int fd, const char* path);

// Stores attributes & kXattrAttributes on fd (when fd >= 0) or path; removes
// the value when that is 0. Returns 0 or errno. ENOTSUP/EOPNOTSUPP (no
// extended attributes on this file system) count as success: the attributes
// are then simply not kept.
int writeDosAttrib(int fd, const char* path, DWORD attributes);

} // namespace winfile::detail
