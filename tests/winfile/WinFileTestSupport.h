// What the Windows-file layer's tests share: reading the outcome on disk with
// plain Qt and POSIX, never through the layer, and the system-call seam
// helpers.
#pragma once

#include "winfile/detail/SysCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace
{

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden ones and dangling symlinks included, in
// byte order.
QStringList entries(const QString& dir)
{
    QStringList list = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    list.sort(Qt::CaseSensitive);
    return list;
}

mode_t modeOf(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The raw user.DOSATTRIB value, or "<none>".
QByteArray dosAttrib(const QString& path)
{
    char value[256];
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, static_cast<int>(n));
}

bool setDosAttrib(const QString& path, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value.constData(),
                      static_cast<size_t>(value.size()), 0) == 0;
}

// Whether the file system of dir keeps user extended attributes.
bool xattrsSupported(const QString& dir)
{
    const QString probe = dir + "/.xattr-probe";
    const bool ok = writeFile(probe, "") && setDosAttrib(probe, "0x0");
    QFile::remove(probe);
    return ok;
}

using TmpfileRefusal = winfile::detail::ScopedSysCall<&winfile::detail::SysCalls::openat>;

// Makes openat() refuse O_TMPFILE as a file system without it does
// (EOPNOTSUPP), so that the named stage is used; when refuse is false,
// nothing changes.
std::unique_ptr<TmpfileRefusal> refuseTmpfileIf(bool refuse)
{
    if (!refuse)
        return nullptr;
    return std::make_unique<TmpfileRefusal>(
        [](int dirfd, const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return winfile::detail::realSysCalls().openat(dirfd, path, flags, mode);
        });
}

// The rows of a test run with each kind of stage: column "namedStage".
void addStageRows()
{
    QTest::addColumn<bool>("namedStage");
    QTest::newRow("O_TMPFILE stage") << false;
    QTest::newRow("named stage") << true;
}

} // namespace
