// The Windows file calls over POSIX. Each call is a thin sequence of the
// helpers in detail/; its contract is documented in WinApi.h.
#include "winfile/WinApi.h"

#include "winfile/detail/AtomicFile.h"
#include "winfile/detail/DosAttrib.h"
#include "winfile/detail/LastError.h"
#include "winfile/detail/PathResolver.h"
#include "winfile/detail/SysCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace winfile::detail;

namespace
{

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Read-only, as Linux tools see it: no write permission bit at all.
bool readOnlyMode(mode_t mode)
{
    return (mode & kWriteBits) == 0;
}

// Whether two O_PATH folder descriptors are the same folder.
bool sameFolder(int a, int b)
{
    struct ::stat sa {
    }, sb{};
    return sysCalls().fstat(a, &sa) == 0 && sysCalls().fstat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Flushes the data of the entry `name` in dirfd when it is a file or folder
// that can be opened; a symlink, a special file or one we may not read is
// skipped (best effort). Returns 0 or errno.
int syncEntryData(int dirfd, const std::string& name)
{
    UniqueFd fd(sysCalls().openat(dirfd, name.c_str(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0));
    struct ::stat st {
    };
    if (!fd || sysCalls().fstat(fd.get(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return 0;
    if (sysCalls().fsync(fd.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// Resolves a path that must name an existing entry (the source of a copy or
// a move); ERROR_FILE_NOT_FOUND when nothing is there.
DWORD resolveExisting(LPCSTR path, Entry& entry)
{
    if (DWORD error = resolveEntry(path, entry))
        return error;
    return entry.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace

DWORD GetLastError()
{
    return lastError();
}

void SetLastError(DWORD errorCode)
{
    setLastError(errorCode);
}

int GetLastErrno()
{
    return lastErrno();
}

DWORD GetFileAttributesA(LPCSTR path)
{
    Entry entry;
    if (DWORD error = resolveEntry(path, entry)) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct ::stat st {
    };
    const int err = entry.exists ? entry.statEntry(st, true) : ENOENT;
    if (err != 0) {
        setLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : lastErrorFromErrno(err, Io::Read), err);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = readDosAttrib(-1, entry.hostPath().c_str());
    if (S_ISDIR(st.st_mode))
        return attributes | FILE_ATTRIBUTE_DIRECTORY;
    if (readOnlyMode(st.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes)
{
    Entry entry;
    if (DWORD error = resolveEntry(path, entry))
        return fail(error);
    struct ::stat st {
    };
    const int err = entry.exists ? entry.statEntry(st, true) : ENOENT;
    if (err != 0)
        return err == ENOENT ? fail(ERROR_FILE_NOT_FOUND) : failErrno(err, Io::Read);

    const std::string host = entry.hostPath();
    const DWORD kept = attributes & kXattrAttributes;
    const bool isDir = S_ISDIR(st.st_mode);
    const mode_t mode = st.st_mode & 07777;
    mode_t current = mode;
    auto chmodTo = [&](mode_t wanted) {
        if (wanted == current)
            return 0;
        if (sysCalls().fchmodat(entry.dir.get(), entry.name.c_str(), wanted, 0) != 0)
            return errno;
        current = wanted;
        return 0;
    };

    // Folders keep no read-only attribute: their write bits mean something else.
    mode_t finalMode = mode;
    if (!isDir) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            finalMode = mode & ~kWriteBits;
        else if (readOnlyMode(mode))
            finalMode = mode | S_IWUSR;
    }

    if (readDosAttrib(-1, host.c_str()) != kept) {
        // The owner needs write permission to change a user.* attribute.
        if (!isDir && !(mode & S_IWUSR)) {
            if (int e = chmodTo(mode | S_IWUSR))
                return failErrno(e);
        }
        if (int e = writeDosAttrib(-1, host.c_str(), kept)) {
            chmodTo(mode);
            return failErrno(e);
        }
    }
    if (int e = chmodTo(finalMode))
        return failErrno(e);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path)
{
    Entry entry;
    if (DWORD error = resolveEntry(path, entry))
        return fail(error);
    if (!entry.exists)
        return fail(ERROR_FILE_NOT_FOUND);
    if (entry.isRoot())
        return fail(ERROR_ACCESS_DENIED);
    struct ::stat st {
    };
    if (int err = entry.statEntry(st, false))
        return err == ENOENT ? fail(ERROR_FILE_NOT_FOUND) : failErrno(err, Io::Read);
    // Root ignores permission bits, so read-only is enforced here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && readOnlyMode(st.st_mode)))
        return fail(ERROR_ACCESS_DENIED);
    if (sysCalls().unlinkat(entry.dir.get(), entry.name.c_str(), 0) != 0)
        return errno == ENOENT ? fail(ERROR_FILE_NOT_FOUND) : failErrno(errno);
    return TRUE;
}

BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists)
{
    Entry source;
    if (DWORD error = resolveExisting(existingPath, source))
        return fail(error);
    if (source.isRoot())
        return fail(ERROR_ACCESS_DENIED);
    // O_NONBLOCK: opening a FIFO with no writer must not wait; the type is
    // then checked on the opened descriptor itself.
    UniqueFd in(sysCalls().openat(source.dir.get(), source.name.c_str(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!in)
        return errno == ENOENT ? fail(ERROR_FILE_NOT_FOUND) : failErrno(errno, Io::Read);
    struct ::stat sourceStat {
    };
    if (sysCalls().fstat(in.get(), &sourceStat) != 0)
        return failErrno(errno, Io::Read);
    if (!S_ISREG(sourceStat.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    // O_NONBLOCK stays: reads of a regular file ignore it.

    Entry target;
    if (DWORD error = resolveEntry(newPath, target))
        return fail(error);
    if (target.isRoot())
        return fail(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    if (target.exists && !failIfExists) {
        // Refused up front so that nothing is copied in vain; rename() below
        // refuses a folder by itself as well (EISDIR).
        struct ::stat st {
        };
        if (target.statEntry(st, false) == 0 && S_ISDIR(st.st_mode))
            return fail(ERROR_ACCESS_DENIED);
        if (target.statEntry(st, true) == 0) {
            if (st.st_dev == sourceStat.st_dev && st.st_ino == sourceStat.st_ino)
                return fail(ERROR_SHARING_VIOLATION);
            if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && readOnlyMode(st.st_mode)))
                return fail(ERROR_ACCESS_DENIED);
        }
    }

    const DWORD attributes = readDosAttrib(in.get(), nullptr) | FILE_ATTRIBUTE_ARCHIVE;
    Stage stage;
    if (std::error_code error = stage.create(target.dir.get()))
        return failErrno(error);
    const CopyOutcome copied =
        copyData(in.get(), stage.fd(), static_cast<std::uint64_t>(sourceStat.st_size));
    if (copied.error)
        return failErrno(copied.error, copied.readSide ? Io::Read : Io::Write);
    // Attributes before the mode: a read-only mode would forbid the xattr.
    if (int err = writeDosAttrib(stage.fd(), nullptr, attributes))
        return failErrno(err);
    if (sysCalls().fchmod(stage.fd(), sourceStat.st_mode & 0777) != 0)
        return failErrno(errno);
    if (retryEintr([&] { return sysCalls().fsync(stage.fd()); }) != 0)
        return failErrno(errno);

    const std::error_code published =
        failIfExists ? stage.publishNoReplace(target.name) : stage.publishReplace(target.name);
    if (published == std::errc::file_exists)
        return fail(ERROR_FILE_EXISTS);
    if (published)
        return failErrno(published);
    if (std::error_code error = syncDir(target.dir.get()))
        return failErrno(error);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags)
{
    Entry source;
    if (DWORD error = resolveExisting(existingPath, source))
        return fail(error);
    Entry target;
    if (DWORD error = resolveEntry(newPath, target))
        return fail(error);
    if (source.isRoot() || target.isRoot())
        return fail(ERROR_ACCESS_DENIED);

    const bool sameDir = sameFolder(source.dir.get(), target.dir.get());
    // "a.txt" -> "A.TXT" finds the source itself: a change of spelling.
    const bool respell = target.exists && sameDir && target.name == source.name;
    if (respell && target.givenName == source.name)
        return TRUE;

    if (flags & MOVEFILE_WRITE_THROUGH) {
        if (int err = syncEntryData(source.dir.get(), source.name))
            return failErrno(err);
    }

    int err;
    if (respell) {
        err = renameNoReplace(source.dir.get(), source.name, target.dir.get(), target.givenName)
                  .value();
    } else if (target.exists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return fail(ERROR_ALREADY_EXISTS);
        struct ::stat st {
        };
        if (target.statEntry(st, false) == 0 && S_ISDIR(st.st_mode))
            return fail(ERROR_ACCESS_DENIED);
        if (target.statEntry(st, true) == 0 &&
            (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && readOnlyMode(st.st_mode))))
            return fail(ERROR_ACCESS_DENIED);
        err = sysCalls().renameat(source.dir.get(), source.name.c_str(), target.dir.get(),
                                  target.name.c_str()) == 0
                  ? 0
                  : errno;
    } else {
        err = renameNoReplace(source.dir.get(), source.name, target.dir.get(), target.name).value();
    }
    if (err == EEXIST)
        return fail(ERROR_ALREADY_EXISTS);
    if (err == EISDIR || err == ENOTDIR || err == ENOTEMPTY)
        return fail(ERROR_ACCESS_DENIED);
    if (err != 0)
        return failErrno(err);

    if (flags & MOVEFILE_WRITE_THROUGH) {
        if (std::error_code error = syncDir(target.dir.get()))
            return failErrno(error);
        if (!sameDir) {
            if (std::error_code error = syncDir(source.dir.get()))
                return failErrno(error);
        }
    }
    return TRUE;
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName)
{
    if (pathName == nullptr || tempFileName == nullptr)
        return failZero(ERROR_INVALID_PARAMETER);
    UniqueFd dir;
    std::string host;
    if (DWORD error = resolveDirectory(pathName, dir, host))
        return failZero(error);

    std::string prefix;
    for (const char* p = prefixString; p != nullptr && *p != '\0' && prefix.size() < 3; ++p) {
        if (*p == '\\' || *p == '/' || std::strchr("<>:\"|?*", *p) != nullptr ||
            static_cast<unsigned char>(*p) < 0x20)
            return failZero(ERROR_INVALID_NAME);
        prefix += *p;
    }
    std::string base(pathName);
    if (base.back() != '\\' && base.back() != '/')
        base += '\\';
    auto fileName = [&](UINT number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return prefix + hex + ".tmp";
    };
    auto report = [&](const std::string& name) {
        const std::string full = base + name;
        std::memcpy(tempFileName, full.c_str(), full.size() + 1);
    };
    // The longest name, "<prefix>FFFF.tmp", must fit with its NUL.
    if (base.size() + prefix.size() + 8 + 1 > MAX_PATH)
        return failZero(ERROR_BUFFER_OVERFLOW);

    if (unique != 0) { // Windows: the name only, no file is created
        report(fileName(unique));
        return unique;
    }
    const UINT start = static_cast<UINT>(std::strtoul(randomHex(4).c_str(), nullptr, 16));
    for (UINT i = 0; i < 0xFFFFu; ++i) {
        const UINT number = (start + i) % 0xFFFFu + 1; // 1..0xFFFF
        const std::string name = fileName(number);
        std::string onDisk;
        const int found = findName(dir.get(), name, onDisk);
        if (found == 0)
            continue; // taken, in some spelling
        if (found != ENOENT)
            return failZeroErrno(found, Io::Read);
        UniqueFd fd(sysCalls().openat(dir.get(), name.c_str(),
                                      O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) {
            report(name);
            return number;
        }
        if (errno != EEXIST)
            return failZeroErrno(errno);
    }
    return failZero(ERROR_FILE_EXISTS);
}
