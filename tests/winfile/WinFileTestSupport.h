// What the Windows-file layer's tests share: reading the outcome on disk with
// plain Qt and POSIX, never through the layer. Faults come from
// tests/support/SysCallFaults.h.
#pragma once

#include "SysCallFaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Lays out folders from a compact description, one entry per item:
//   "a/b/"        a folder
//   "a/b"         a file (its text: its own path)
//   "a/b=text"    a file with that text ("\n" allowed)
//   "a/b->target" a symlink
//   "a/b|"        a FIFO
[[maybe_unused]] bool Lay(const QString& root, const QStringList& items)
{
    for (const QString& item : items) {
        QString path = item;
        QString text = item;
        const auto parentOf = [&](const QString& relative) {
            return QDir().mkpath(QFileInfo(root + '/' + relative).path());
        };
        if (const qsizetype arrow = item.indexOf("->"); arrow >= 0) {
            path = item.left(arrow);
            if (!parentOf(path) || !QFile::link(item.mid(arrow + 2), root + '/' + path))
                return false;
            continue;
        }
        if (item.endsWith('|')) {
            path.chop(1);
            if (!parentOf(path) ||
                ::mkfifo(QFile::encodeName(root + '/' + path).constData(), 0644) != 0)
                return false;
            continue;
        }
        if (item.endsWith('/')) {
            if (!QDir().mkpath(root + '/' + path))
                return false;
            continue;
        }
        if (const qsizetype equals = item.indexOf('='); equals >= 0) {
            path = item.left(equals);
            text = item.mid(equals + 1);
        }
        QFile file(root + '/' + path);
        if (!parentOf(path) || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return false;
    }
    return true;
}

[[maybe_unused]] bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

[[maybe_unused]] QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden ones and dangling symlinks included, in
// byte order.
[[maybe_unused]] QStringList entries(const QString& dir)
{
    QStringList list = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    list.sort(Qt::CaseSensitive);
    return list;
}

[[maybe_unused]] mode_t modeOf(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The raw user.DOSATTRIB value, or "<none>".
[[maybe_unused]] QByteArray dosAttrib(const QString& path)
{
    char value[256];
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, static_cast<int>(n));
}

[[maybe_unused]] bool setDosAttrib(const QString& path, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value.constData(),
                      static_cast<size_t>(value.size()), 0) == 0;
}

// Whether the file system of dir keeps user extended attributes.
[[maybe_unused]] bool xattrsSupported(const QString& dir)
{
    const QString probe = dir + "/.xattr-probe";
    const bool ok = writeFile(probe, "") && setDosAttrib(probe, "0x0");
    QFile::remove(probe);
    return ok;
}

// openat() refuses O_TMPFILE as a file system without it does, so that the
// named stage is used; nothing when refuse is false.
[[maybe_unused]] faults::Fault refuseTmpfileIf(bool refuse)
{
    return refuse ? faults::RefuseTmpfile(EOPNOTSUPP) : nullptr;
}

// The rows of a test run with each kind of stage: column "namedStage".
[[maybe_unused]] void addStageRows()
{
    QTest::addColumn<bool>("namedStage");
    QTest::newRow("O_TMPFILE stage") << false;
    QTest::newRow("named stage") << true;
}

} // namespace
