// The restore transaction on real files, with faults injected through the
// layer's system-call table. Every outcome is read back independently with
// Qt and plain POSIX: the bytes, mode and attribute of the start-up file and
// every name in its folder.
#include "SysCallFaults.h"
#include "WinFileTestSupport.h"
#include "winfile/ReplaceFile.h"
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <linux/magic.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ReplaceStep)
Q_DECLARE_METATYPE(ReplaceStop)
Q_DECLARE_METATYPE(SourceProblem)

using namespace faults;
using winfile::detail::realSysCalls;

namespace
{

constexpr const char* kTarget = R"(C:\windows\system32\autoexec.nt)";
constexpr const char* kSource = R"(C:\windows\repair\autoexec.nt)";
constexpr const char* kTargetName = "autoexec.nt";
const QByteArray kOld = "@echo old\r\n";

// Several copy chunks, so that faults can strike part-way.
QByteArray repairCopy()
{
    QByteArray data(9 * 1024 * 1024 + 123, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31) ^ (i >> 12));
    return data;
}

// Whether dir is the root of a FUSE mount.
bool onFuse(const QString& dir)
{
    struct statfs fs {
    };
    return ::statfs(QFile::encodeName(dir).constData(), &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
}

struct Outcome {
    BOOL ok = FALSE;
    DWORD lastError = 0;
    int lastErrno = 0;
    REPLACE_REPORT report;
    std::vector<REPLACE_REPORT> told; // what the observer saw, in order
};

} // namespace

class TestReplaceFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_system; // host folder of C:\windows\system32
    QString m_source; // host path of the repair copy
    QByteArray m_new;

    QString target() const { return m_system + '/' + kTargetName; }

    Outcome replace(DWORD attributes = FILE_ATTRIBUTE_READONLY, REPLACE_CONTROL* control = nullptr)
    {
        Outcome o;
        o.ok = ReplaceFileWithCopyA(kSource, kTarget, attributes, control, &o.report,
                                    [&o](const REPLACE_REPORT& soFar) { o.told.push_back(soFar); });
        o.lastError = GetLastError();
        o.lastErrno = GetLastErrno();
        return o;
    }

    // Nothing changed and nothing left: the old file alone in its folder.
    void verifyUnchanged(const Outcome& o)
    {
        QVERIFY(!o.ok);
        QVERIFY(o.report.finished);
        QCOMPARE(o.report.target, TargetState::Unchanged);
        QCOMPARE(o.report.lastError, o.lastError);
        QCOMPARE(o.report.posixError, o.lastErrno);
        QCOMPARE(entries(m_system), QStringList{kTargetName});
        QCOMPARE(readFile(target()), kOld);
        QCOMPARE(modeOf(target()) & 07777, mode_t(0644));
        QVERIFY(o.report.leftBehind.empty());
        QVERIFY(o.report.stagePath.empty());
    }

    void verifyReplaced(mode_t mode)
    {
        QCOMPARE(entries(m_system), QStringList{kTargetName});
        QVERIFY(readFile(target()) == m_new);
        QCOMPARE(modeOf(target()) & 07777, mode);
    }

    // The old file unchanged, and beside it the one stage the report names as
    // left behind; its host path in left.
    void verifyOneLeftBeside(const Outcome& o, QString& left)
    {
        QCOMPARE(o.report.target, TargetState::Unchanged);
        QCOMPARE(readFile(target()), kOld);
        QCOMPARE(o.report.leftBehind.size(), std::size_t(1));
        left = QString::fromStdString(o.report.leftBehind.front());
        QCOMPARE(QFileInfo(left).absolutePath(), m_system);
        QCOMPARE(entries(m_system), (QStringList{QFileInfo(left).fileName(), kTargetName}));
    }

private slots:
    void initTestCase() { m_new = repairCopy(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString c = m_dir->path() + "/prefix/drive_c";
        m_system = c + "/windows/system32";
        m_source = c + "/windows/repair/autoexec.nt";
        QVERIFY(QDir().mkpath(m_system));
        QVERIFY(QDir().mkpath(c + "/windows/repair"));
        QVERIFY(writeFile(target(), kOld));
        QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0644) == 0);
        QVERIFY(writeFile(m_source, m_new));
        QVERIFY(::chmod(QFile::encodeName(m_source).constData(), 0644) == 0);
        UseWindowsInstallation(QFile::encodeName(m_dir->path() + "/prefix").toStdString());
    }

    void cleanup() { m_dir.reset(); }

    void replacesAndTellsEachStep_data() { addStageRows(); }

    void replacesAndTellsEachStep()
    {
        QFETCH(bool, namedStage);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        REPLACE_CONTROL control;
        const Outcome o = replace(FILE_ATTRIBUTE_READONLY, &control);
        QVERIFY(o.ok);
        const REPLACE_REPORT& r = o.report;
        QVERIFY(r.Succeeded());
        QVERIFY(r.finished);
        QCOMPARE(r.stop, ReplaceStop::None);
        QCOMPARE(r.target, TargetState::Replaced);
        QVERIFY(r.targetExisted);
        QVERIFY(r.readOnlyRecorded);
        QCOMPARE(r.posixError, 0);
        QVERIFY(r.leftBehind.empty());
        QVERIFY(r.stagePath.empty());
        QCOMPARE(QString::fromStdString(r.sourcePath), QString(kSource));
        QCOMPARE(QString::fromStdString(r.targetPath), QString(kTarget));
        QCOMPARE(QString::fromStdString(r.targetHostPath), target());
        QCOMPARE(QString::fromStdString(r.sourceHostPath), m_source);
        verifyReplaced(0444);
        QCOMPARE(dosAttrib(target()), QByteArray("<none>"));
        QCOMPARE(control.copied.load(), std::uint64_t(m_new.size()));
        QCOMPARE(control.total.load(), std::uint64_t(m_new.size()));
        QCOMPARE(control.claim.load(), REPLACE_CONTROL::kPublished);

        // Every step told in order, the rename announced as under way before
        // it happens, and a named stage told while it has its name.
        QList<ReplaceStep> steps;
        bool announced = false;
        bool stageTold = false;
        for (const REPLACE_REPORT& soFar : o.told) {
            QVERIFY(!soFar.finished);
            if (steps.isEmpty() || steps.back() != soFar.step)
                steps << soFar.step;
            announced = announced || soFar.target == TargetState::NotKnownYet;
            stageTold = stageTold || !soFar.stagePath.empty();
            if (!soFar.stagePath.empty())
                QVERIFY(QFileInfo(QString::fromStdString(soFar.stagePath))
                            .fileName()
                            .startsWith(".~qdr-"));
        }
        QCOMPARE(steps, (QList<ReplaceStep>{ReplaceStep::OpenSource, ReplaceStep::OpenFolder,
                                            ReplaceStep::CheckTarget, ReplaceStep::Stage,
                                            ReplaceStep::Copy, ReplaceStep::SetAttributes,
                                            ReplaceStep::Flush, ReplaceStep::Publish,
                                            ReplaceStep::FlushFolder}));
        QVERIFY(announced);
        QCOMPARE(stageTold, namedStage);
    }

    // Read-only is no write bit, and no read bit the repair copy lacks.
    void modeFollowsTheRepairCopy_data()
    {
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644 << 0444;
        QTest::newRow("a secret, 0600") << 0600 << 0400;
        QTest::newRow("0751") << 0751 << 0440;
    }

    void modeFollowsTheRepairCopy()
    {
        QFETCH(int, sourceMode);
        QFETCH(int, mode);
        QVERIFY(::chmod(QFile::encodeName(m_source).constData(), mode_t(sourceMode)) == 0);
        QVERIFY(replace().ok);
        verifyReplaced(mode_t(mode));
    }

    void newFileWithoutTarget()
    {
        QVERIFY(QFile::remove(target()));
        const Outcome o = replace(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        QVERIFY(o.ok);
        QVERIFY(!o.report.targetExisted);
        verifyReplaced(0444);
        if (xattrsSupported(m_system))
            QCOMPARE(dosAttrib(target()), QByteArray("0x2"));
    }

    void faultTable_data()
    {
        QTest::addColumn<std::function<Fault(TestReplaceFile*)>>("fault");
        QTest::addColumn<bool>("namedStage");
        QTest::addColumn<ReplaceStep>("step");
        QTest::addColumn<ReplaceStop>("stop");
        QTest::addColumn<bool>("readSide");
        QTest::addColumn<DWORD>("lastError");
        QTest::addColumn<int>("posixError");

        using F = std::function<Fault(TestReplaceFile*)>;
        auto row = [](const char* name, F fault, ReplaceStep step, DWORD error, int err,
                      bool named = false, ReplaceStop stop = ReplaceStop::Failed,
                      bool readSide = false) {
            QTest::newRow(name) << fault << named << step << stop << readSide << error << err;
        };
        auto both = [](Fault a, Fault b) {
            return std::make_shared<std::pair<Fault, Fault>>(a, b);
        };
        auto stageOpen = [](int err) {
            return F([err](TestReplaceFile*) {
                return Swap<&SysCalls::openat>(
                    [err](int dirfd, const char* path, int flags, mode_t mode) {
                        if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT)) {
                            errno = err;
                            return -1;
                        }
                        return realSysCalls().openat(dirfd, path, flags, mode);
                    });
            });
        };
        const auto readFails = [=](int err) {
            return F([=](TestReplaceFile*) {
                return both(FailCopyRange(EIO),
                            FailAlways<&SysCalls::read, int, void*, std::size_t>(err));
            });
        };
        const auto writeFails = [=](int err) {
            return F([=](TestReplaceFile*) {
                return both(FailCopyRange(EIO),
                            FailAlways<&SysCalls::write, int, const void*, std::size_t>(err));
            });
        };
        row("stage: read-only file system", stageOpen(EROFS), ReplaceStep::Stage,
            ERROR_ACCESS_DENIED, EROFS);
        row("stage: permission", stageOpen(EPERM), ReplaceStep::Stage, ERROR_ACCESS_DENIED, EPERM);
        row("stage: disk full", stageOpen(ENOSPC), ReplaceStep::Stage, ERROR_DISK_FULL, ENOSPC);
        row("named stage: quota", stageOpen(EDQUOT), ReplaceStep::Stage, ERROR_DISK_FULL, EDQUOT,
            true);
        for (bool named : {false, true}) {
            const char* suffix = named ? " (named stage)" : "";
            auto name = [&](const char* what) {
                static std::vector<std::string> names;
                names.push_back(std::string(what) + suffix);
                return names.back().c_str();
            };
            // copy_file_range() does not say which side failed: read() and
            // write() take over and do.
            row(name("copy: disk full on writing"), writeFails(ENOSPC), ReplaceStep::Copy,
                ERROR_DISK_FULL, ENOSPC, named);
            row(name("copy: quota on writing"), writeFails(EDQUOT), ReplaceStep::Copy,
                ERROR_DISK_FULL, EDQUOT, named);
            row(name("copy: I/O error on writing"), writeFails(EIO), ReplaceStep::Copy,
                ERROR_WRITE_FAULT, EIO, named);
            row(name("copy: I/O error on reading"), readFails(EIO), ReplaceStep::Copy,
                ERROR_READ_FAULT, EIO, named, ReplaceStop::Failed, true);
            row(name("flush: I/O error"), F([](TestReplaceFile*) { return FailFsync(EIO, false); }),
                ReplaceStep::Flush, ERROR_WRITE_FAULT, EIO, named);
            row(name("rename: busy"), F([](TestReplaceFile*) {
                    return FailAlways<&SysCalls::renameat, int, const char*, int, const char*>(
                        EBUSY);
                }),
                ReplaceStep::Publish, ERROR_SHARING_VIOLATION, EBUSY, named);
        }
        // Two faults at once: the stage's name outlives the first attempt to
        // remove it, and is gone by the time the call returns, so it is not
        // named as left behind.
        row("flush: I/O error, stage removal refused once", F([=](TestReplaceFile*) {
                return both(FailFsync(EIO, false), StageRemovalFailsOnce(EPERM));
            }),
            ReplaceStep::Flush, ERROR_WRITE_FAULT, EIO, true);
        for (bool named : {false, true})
            row(named ? "rename: I/O error, stage removal refused once (named stage)"
                      : "rename: I/O error, stage removal refused once",
                F([=](TestReplaceFile*) {
                    return both(
                        FailAlways<&SysCalls::renameat, int, const char*, int, const char*>(EIO),
                        StageRemovalFailsOnce(EPERM));
                }),
                ReplaceStep::Publish, ERROR_WRITE_FAULT, EIO, named);
        // A drive with no room left for the rest is full, whatever it
        // answers (fusefat: EPERM); with room, its answer stands.
        for (const bool full : {true, false})
            row(full ? "copy: EPERM on writing to a full drive" : "copy: EPERM on writing",
                F([=](TestReplaceFile* t) {
                    return both(writeFails(EPERM)(t),
                                Swap<&SysCalls::fstatfs>([full](int fd, struct ::statfs* fs) {
                                    const int result = realSysCalls().fstatfs(fd, fs);
                                    if (full)
                                        fs->f_bfree = 0;
                                    return result;
                                }));
                }),
                ReplaceStep::Copy, full ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED,
                full ? ENOSPC : EPERM, true);
        row("mode: I/O error",
            F([](TestReplaceFile*) { return FailAlways<&SysCalls::fchmod, int, mode_t>(EIO); }),
            ReplaceStep::SetAttributes, ERROR_WRITE_FAULT, EIO);
        row("attribute: I/O error", F([](TestReplaceFile*) {
                return FailAlways<&SysCalls::fsetxattr, int, const char*, const void*, std::size_t,
                                  int>(EIO);
            }),
            ReplaceStep::SetAttributes, ERROR_WRITE_FAULT, EIO);
        row("link of the stage: disk full", F([](TestReplaceFile*) {
                return FailAlways<&SysCalls::linkat, int, const char*, int, const char*, int>(
                    ENOSPC);
            }),
            ReplaceStep::Publish, ERROR_DISK_FULL, ENOSPC);
        row("repair copy's folder unreadable", F([](TestReplaceFile*) {
                return FailAlways<&SysCalls::openat, int, const char*, int, mode_t>(EACCES);
            }),
            ReplaceStep::OpenSource, ERROR_ACCESS_DENIED, EACCES);
        row("source grows mid-copy", F([](TestReplaceFile* t) {
                const QString path = t->m_source;
                return AfterFirstChunk([path] {
                    QFile f(path);
                    if (f.open(QIODevice::Append))
                        f.write("more");
                });
            }),
            ReplaceStep::Copy, ERROR_SHARING_VIOLATION, 0, false, ReplaceStop::SourceChanged);
        row("source truncated mid-copy", F([](TestReplaceFile* t) {
                const QString path = t->m_source;
                return AfterFirstChunk([path] { QFile::resize(path, 1024); });
            }),
            ReplaceStep::Copy, ERROR_SHARING_VIOLATION, 0, false, ReplaceStop::SourceChanged);
        row("source rewritten in place mid-copy", F([](TestReplaceFile* t) {
                const QString path = t->m_source;
                return AfterFirstChunk([path] {
                    QFile f(path);
                    if (f.open(QIODevice::ReadWrite))
                        f.write("X");
                });
            }),
            ReplaceStep::Copy, ERROR_SHARING_VIOLATION, 0, false, ReplaceStop::SourceChanged);
        // Times that cannot show the rewrite, kept in whole seconds (FAT,
        // exFAT through FUSE) or hundredths (exFAT): the bytes show it.
        for (const std::uint32_t fraction : {0u, 370'000'000u})
            row(fraction == 0 ? "source rewritten mid-copy, times in whole seconds"
                              : "source rewritten mid-copy, times in hundredths of a second",
                F([fraction, both](TestReplaceFile* t) {
                    const QString path = t->m_source;
                    return both(FrozenTimes(fraction), AfterFirstChunk([path] {
                                    QFile f(path);
                                    if (f.open(QIODevice::ReadWrite))
                                        f.write("X");
                                }));
                }),
                ReplaceStep::Copy, ERROR_SHARING_VIOLATION, 0, false, ReplaceStop::SourceChanged,
                true);
    }

    void faultTable()
    {
        QFETCH(std::function<Fault(TestReplaceFile*)>, fault);
        QFETCH(bool, namedStage);
        QFETCH(ReplaceStep, step);
        QFETCH(ReplaceStop, stop);
        QFETCH(bool, readSide);
        QFETCH(DWORD, lastError);
        QFETCH(int, posixError);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        Outcome o;
        {
            const Fault injected = fault(this);
            o = replace(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        }
        QCOMPARE(o.report.step, step);
        QCOMPARE(o.report.stop, stop);
        QCOMPARE(o.report.readSide, readSide);
        QCOMPARE(o.lastError, lastError);
        QCOMPARE(o.lastErrno, posixError);
        if (step > ReplaceStep::OpenSource)
            QVERIFY(o.report.targetExisted);
        verifyUnchanged(o);
        QCOMPARE(dosAttrib(target()), QByteArray("<none>"));
    }

    // A copy_file_range() that fails, or copies nothing, is not the end: the
    // rest goes by read() and write().
    void retriedOrTolerated_data()
    {
        QTest::addColumn<std::function<Fault()>>("fault");
        QTest::addColumn<bool>("readOnlyRecorded");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("attributeKept");
        QTest::newRow("EINTR on every call once") << std::function<Fault()>([] {
            auto interrupted = std::make_shared<int>(0);
            return std::make_shared<std::pair<Fault, Fault>>(
                FailCopyRange(EINTR, 1), Swap<&SysCalls::fsync>([interrupted](int fd) {
                    if ((*interrupted)++ < 2) {
                        errno = EINTR;
                        return -1;
                    }
                    return realSysCalls().fsync(fd);
                }));
        }) << true << 0444 << true;
        for (int err : {ENOSYS, EXDEV, EIO, ENOSPC})
            QTest::addRow("copy_file_range fails (%s)", strerrorname_np(err))
                << std::function<Fault()>([err] { return FailCopyRange(err); }) << true << 0444
                << true;
        QTest::newRow("copy_file_range copies nothing") << std::function<Fault()>([] {
            return Swap<&SysCalls::copy_file_range>(
                [](int, off_t*, int, off_t*, std::size_t, unsigned) { return ssize_t(0); });
        }) << true << 0444 << true;
        for (int err : {ENOSYS, EPERM, EOPNOTSUPP})
            QTest::addRow("no permission bits (fchmod: %s)", strerrorname_np(err))
                << std::function<Fault()>(
                       [err] { return FailAlways<&SysCalls::fchmod, int, mode_t>(err); })
                << false << 0600 << true;
        QTest::newRow("permission bits silently not kept") << std::function<Fault()>([] {
            return Swap<&SysCalls::fchmod>([](int, mode_t) { return 0; });
        }) << false << 0600 << true;
        QTest::newRow("no locks (ENOLCK)")
            << std::function<Fault()>([] { return FailAlways<&SysCalls::flock, int, int>(ENOLCK); })
            << true << 0444 << true;
        QTest::newRow("no locks, no O_TMPFILE") << std::function<Fault()>([] {
            return std::make_shared<std::pair<Fault, Fault>>(
                FailAlways<&SysCalls::flock, int, int>(ENOLCK), Fault(refuseTmpfileIf(true)));
        }) << true << 0444 << true;
        QTest::newRow("no extended attributes") << std::function<Fault()>([] {
            return FailAlways<&SysCalls::fsetxattr, int, const char*, const void*, std::size_t,
                              int>(EOPNOTSUPP);
        }) << true << 0444 << false;
    }

    void retriedOrTolerated()
    {
        QFETCH(std::function<Fault()>, fault);
        QFETCH(bool, readOnlyRecorded);
        QFETCH(int, mode);
        QFETCH(bool, attributeKept);
        Outcome o;
        {
            const Fault injected = fault();
            o = replace(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        }
        QVERIFY(o.ok);
        QVERIFY(o.report.Succeeded());
        QCOMPARE(o.report.target, TargetState::Replaced);
        QCOMPARE(o.report.readOnlyRecorded, readOnlyRecorded);
        verifyReplaced(mode_t(mode));
        if (xattrsSupported(m_system))
            QCOMPARE(dosAttrib(target()), attributeKept ? QByteArray("0x2") : QByteArray("<none>"));
    }

    void folderFlushFailsAfterRename()
    {
        Outcome o;
        {
            const Fault injected = FailFsync(EIO, true);
            o = replace();
        }
        QVERIFY(!o.ok);
        QCOMPARE(o.report.step, ReplaceStep::FlushFolder);
        QCOMPARE(o.report.stop, ReplaceStop::Failed);
        QCOMPARE(o.report.target, TargetState::Replaced);
        QCOMPARE(o.lastError, ERROR_WRITE_FAULT);
        QCOMPARE(o.report.posixError, EIO);
        QVERIFY(o.report.leftBehind.empty());
        verifyReplaced(0444);
    }

    void cleanUpFails_data() { addStageRows(); }

    void cleanUpFails()
    {
        // The rename fails, and so does removing the stage's name: the stage
        // is reported by its path, and it is the only thing added.
        QFETCH(bool, namedStage);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        Outcome o;
        {
            const Fault rename =
                FailAlways<&SysCalls::renameat, int, const char*, int, const char*>(EROFS);
            const Fault unlink = FailAlways<&SysCalls::unlinkat, int, const char*, int>(EIO);
            o = replace();
        }
        QVERIFY(!o.ok);
        QCOMPARE(o.report.step, ReplaceStep::Publish);
        QCOMPARE(o.lastError, ERROR_ACCESS_DENIED);
        QCOMPARE(o.report.posixError, EROFS);
        QString left;
        verifyOneLeftBeside(o, left);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(readFile(left) == m_new);

        // The next restore removes it (nobody holds it any more).
        const Outcome next = replace();
        QVERIFY(next.ok);
        QVERIFY(next.report.leftBehind.empty());
        verifyReplaced(0444);
    }

    // A stage that could not be removed at first but is gone when the call
    // returns is not named: the user is never sent after a file that is not
    // there.
    void leftBehindOnlyWhileThere()
    {
        const auto noTmpfile = refuseTmpfileIf(true);
        Outcome o;
        {
            const Fault full = Swap<&SysCalls::write>([](int, const void*, std::size_t) {
                errno = ENOSPC;
                return ssize_t(-1);
            });
            const Fault noRange = FailCopyRange(EXDEV);
            const Fault removal = StageRemovalFailsButGoes();
            o = replace();
        }
        QCOMPARE(o.report.step, ReplaceStep::Copy);
        verifyUnchanged(o);
    }

    // A drive that goes mid-copy (its FUSE daemon killed: every call ENOTCONN)
    // keeps the stage on its disk, where the user finds it once the drive is
    // back: a stage that can neither be removed nor looked at is named.
    void leftBehindWhenTheDriveIsGone()
    {
        const auto noTmpfile = refuseTmpfileIf(true);
        Outcome o;
        {
            // From the first write of the copy on, the drive is gone.
            auto gone = std::make_shared<bool>(false);
            const Fault noRange = FailCopyRange(EXDEV);
            const Fault write = Swap<&SysCalls::write>([gone](int, const void*, std::size_t) {
                *gone = true;
                errno = ENOTCONN;
                return ssize_t(-1);
            });
            const Fault noRemoval = Swap<&SysCalls::unlinkat>(
                [gone, next = Next<&SysCalls::unlinkat>()](int dir, const char* name, int flags) {
                    if (!*gone)
                        return next(dir, name, flags);
                    errno = ENOTCONN;
                    return -1;
                });
            const Fault noLook = Swap<&SysCalls::fstatat>(
                [gone, next = Next<&SysCalls::fstatat>()](int dir, const char* name,
                                                          struct ::stat* st, int flags) {
                    if (!*gone)
                        return next(dir, name, st, flags);
                    errno = ENOTCONN;
                    return -1;
                });
            o = replace();
        }
        QVERIFY(!o.ok);
        QCOMPARE(o.report.step, ReplaceStep::Copy);
        QCOMPARE(o.report.posixError, ENOTCONN);
        QString left;
        verifyOneLeftBeside(o, left);
    }

    // Cancel: between chunks and up to the rename it changes nothing; once
    // the rename has been claimed it is refused and the copy completes.
    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("namedStage");
        QTest::addColumn<bool>("granted");
        QTest::newRow("mid-copy") << "copy" << false << true;
        QTest::newRow("mid-copy (named stage)") << "copy" << true << true;
        QTest::newRow("while flushing") << "flush" << false << true;
        QTest::newRow("while renaming") << "rename" << false << false;
        QTest::newRow("while renaming (named stage)") << "rename" << true << false;
    }

    void cancel()
    {
        QFETCH(QString, when);
        QFETCH(bool, namedStage);
        QFETCH(bool, granted);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        REPLACE_CONTROL control;
        std::optional<bool> answer;
        const auto cancelNow = [&] {
            if (!answer)
                answer = control.Cancel();
        };
        Outcome o;
        {
            Fault hook;
            if (when == "copy")
                hook = AfterFirstChunk(cancelNow);
            else if (when == "flush")
                hook = Swap<&SysCalls::fsync>([&](int fd) {
                    cancelNow();
                    return realSysCalls().fsync(fd);
                });
            else
                hook = AtRename(cancelNow);
            o = replace(FILE_ATTRIBUTE_READONLY, &control);
        }
        QCOMPARE(answer, std::optional<bool>(granted));
        if (!granted) {
            QVERIFY(o.ok);
            verifyReplaced(0444);
            return;
        }
        QCOMPARE(o.report.stop, ReplaceStop::Cancelled);
        QCOMPARE(o.lastError, ERROR_REQUEST_ABORTED);
        QCOMPARE(o.report.posixError, 0);
        verifyUnchanged(o);
        QVERIFY(control.CancelRequested());
    }

    void refusedSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SourceProblem>("problem");
        QTest::addColumn<DWORD>("lastError");
        QTest::newRow("/proc/self/environ through a symlink")
            << "proc" << SourceProblem::PseudoFile << ERROR_NOT_SUPPORTED;
        QTest::newRow("/dev/zero through a symlink")
            << "device" << SourceProblem::Device << ERROR_NOT_SUPPORTED;
        QTest::newRow("FIFO") << "fifo" << SourceProblem::Fifo << ERROR_NOT_SUPPORTED;
        QTest::newRow("socket") << "socket" << SourceProblem::Socket << ERROR_NOT_SUPPORTED;
        QTest::newRow("folder") << "folder" << SourceProblem::Folder << ERROR_ACCESS_DENIED;
    }

    void refusedSources()
    {
        QFETCH(QString, kind);
        QFETCH(SourceProblem, problem);
        QFETCH(DWORD, lastError);
        QVERIFY(QFile::remove(m_source));
        const QByteArray path = QFile::encodeName(m_source);
        int listener = -1;
        if (kind == "proc")
            QVERIFY(QFile::link("/proc/self/environ", m_source));
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/zero", m_source));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(m_source));
        else {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= int(sizeof address.sun_path))
                QSKIP("temporary path too long for a socket");
            std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
            listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(listener >= 0);
            QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // Only a file that is regular by its name is ever opened: opening a
        // device can act on it.
        int sourceOpens = 0;
        Outcome o;
        {
            ScopedSysCall<&SysCalls::openat> counting([&](int dirfd, const char* name, int flags,
                                                          mode_t mode) {
                if (std::strcmp(name, kTargetName) == 0 && !(flags & O_PATH) && !(flags & O_CREAT))
                    ++sourceOpens;
                return realSysCalls().openat(dirfd, name, flags, mode);
            });
            o = replace();
        }
        if (listener >= 0)
            ::close(listener);
        QCOMPARE(sourceOpens, kind == "proc" ? 1 : 0);
        QCOMPARE(o.report.step, ReplaceStep::OpenSource);
        QCOMPARE(o.report.stop, ReplaceStop::SourceNotAFile);
        QVERIFY(o.report.targetExisted);
        QCOMPARE(o.report.sourceProblem, problem);
        QCOMPARE(o.lastError, lastError);
        verifyUnchanged(o);
    }

    void missingSource_data()
    {
        QTest::addColumn<bool>("targetThere");
        QTest::addColumn<bool>("folderMissing");
        QTest::newRow("start-up file there") << true << false;
        QTest::newRow("no start-up file") << false << false;
        QTest::newRow("no repair folder") << true << true;
    }

    void missingSource()
    {
        // "As it was" needs to know whether there was a start-up file.
        QFETCH(bool, targetThere);
        QFETCH(bool, folderMissing);
        QVERIFY(QFile::remove(m_source));
        if (folderMissing)
            QVERIFY(QDir(QFileInfo(m_source).path()).removeRecursively());
        if (!targetThere)
            QVERIFY(QFile::remove(target()));
        const Outcome o = replace();
        QVERIFY(!o.ok);
        QCOMPARE(o.report.step, ReplaceStep::OpenSource);
        QCOMPARE(o.report.stop, ReplaceStop::Failed);
        QCOMPARE(o.lastError, folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        QCOMPARE(o.lastErrno, ENOENT);
        QCOMPARE(o.report.targetExisted, targetThere);
        QCOMPARE(QString::fromStdString(o.report.sourceHostPath), m_source);
        QCOMPARE(entries(m_system), targetThere ? QStringList{kTargetName} : QStringList{});
    }

    void refusedTargets_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only start-up file") << false;
        QTest::newRow("folder") << true;
    }

    void refusedTargets()
    {
        QFETCH(bool, folder);
        QVERIFY(QFile::remove(target()));
        if (folder)
            QVERIFY(QDir().mkdir(target()));
        else {
            QVERIFY(writeFile(target(), kOld));
            QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0444) == 0);
        }
        const Outcome o = replace();
        QVERIFY(!o.ok);
        QCOMPARE(o.report.step, ReplaceStep::CheckTarget);
        QCOMPARE(o.report.stop, folder ? ReplaceStop::FolderInTheWay : ReplaceStop::ReadOnlyTarget);
        QCOMPARE(o.lastError, ERROR_ACCESS_DENIED);
        QCOMPARE(entries(m_system), QStringList{kTargetName});
        if (folder)
            QVERIFY(QFileInfo(target()).isDir());
        else
            QCOMPARE(readFile(target()), kOld);
    }

    // A restore asked again can tell a start-up file restored already (the repair copy's bytes)
    // from one changed since; an undo may replace the read-only file a restore left, from a file
    // kept outside the installation, named by its host path.
    void sameBytesAndUndo_data()
    {
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only, the repair copy's bytes") << true << true;
        QTest::newRow("read-only, other bytes") << false << true;
        QTest::newRow("writable, the repair copy's bytes") << true << false;
    }

    void sameBytesAndUndo()
    {
        QFETCH(bool, same);
        QFETCH(bool, readOnly);
        QVERIFY(writeFile(target(), same ? m_new : kOld));
        QVERIFY(::chmod(QFile::encodeName(target()).constData(), readOnly ? 0444 : 0644) == 0);
        const Outcome asked = replace();
        QCOMPARE(asked.report.targetSameAsSource, same);
        QCOMPARE(asked.ok, !readOnly);
        if (readOnly)
            QCOMPARE(asked.report.stop, ReplaceStop::ReadOnlyTarget);

        const QString kept = m_dir->path() + "/kept";
        QVERIFY(writeFile(kept, kOld));
        QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
        REPLACE_REPORT report;
        QVERIFY(ReplaceFileWithCopyA(QFile::encodeName(kept).constData(), kTarget,
                                     FILE_ATTRIBUTE_HIDDEN | REPLACE_SOURCE_ON_HOST |
                                         REPLACE_OVER_READONLY,
                                     nullptr, &report));
        QCOMPARE(readFile(target()), kOld);
        QCOMPARE(modeOf(target()) & 07777, mode_t(0640)); // its read bits, and writable
        QCOMPARE(report.sourceHostPath, QFile::encodeName(kept).toStdString());
        QCOMPARE(entries(m_system), QStringList{kTargetName});
        if (xattrsSupported(m_system))
            QCOMPARE(dosAttrib(target()), QByteArray("0x2"));
    }

    // Another user's system directory or start-up file is refused on what
    // was opened, not on the installation's top folder by name.
    void otherOwner_data()
    {
        QTest::addColumn<QString>("owned");
        QTest::addColumn<ReplaceStep>("step");
        QTest::newRow("system directory (top folder the caller's)")
            << "folder" << ReplaceStep::OpenFolder;
        QTest::newRow("start-up file") << "file" << ReplaceStep::CheckTarget;
    }

    void otherOwner()
    {
        QFETCH(QString, owned);
        QFETCH(ReplaceStep, step);
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const uid_t other = 65534;
        const QString path = owned == "folder" ? m_system : target();
        QCOMPARE(::chown(QFile::encodeName(path).constData(), other, other), 0);
        const Outcome o = replace();
        QCOMPARE(o.report.step, step);
        QCOMPARE(o.report.stop, ReplaceStop::OtherOwner);
        QCOMPARE(o.report.owner, other);
        QCOMPARE(o.lastError, ERROR_ACCESS_DENIED);
        verifyUnchanged(o);
    }

    // The folder written is named as it really is, however it was reached.
    void writtenFolderNamedAsItIs()
    {
        const QString elsewhere = m_dir->path() + "/elsewhere";
        QVERIFY(QDir(m_system).rename(m_system, elsewhere));
        QVERIFY(QFile::link(elsewhere, m_system));
        const Outcome o = replace();
        QVERIFY(o.ok);
        QCOMPARE(QString::fromStdString(o.report.targetHostPath), elsewhere + '/' + kTargetName);
    }

    void stageOfKilledRestoreRemovedNext_data()
    {
        QTest::addColumn<bool>("namedStage");
        QTest::newRow("killed while copying (named stage)") << true;
        QTest::newRow("killed between link and rename (O_TMPFILE stage)") << false;
    }

    void stageOfKilledRestoreRemovedNext()
    {
        // A restore in a child stops for good at the point of interest and is
        // killed there; its stage name is on disk. The next restore removes it.
        QFETCH(bool, namedStage);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const auto noTmpfile = refuseTmpfileIf(namedStage);
            const auto stopHere = [] {
                for (;;)
                    ::pause();
            };
            const Fault stall =
                namedStage
                    ? Swap<&SysCalls::copy_file_range>(
                          [=](int, off_t*, int, off_t*, std::size_t, unsigned) -> ssize_t {
                              stopHere();
                              return -1;
                          })
                    : Swap<&SysCalls::renameat>([=](int, const char*, int, const char*) -> int {
                          stopHere();
                          return -1;
                      });
            replace();
            ::_exit(0);
        }
        QStringList names;
        for (int i = 0; i < 3000 && names.size() < 2; ++i) {
            QThread::msleep(10);
            names = entries(m_system);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.front().startsWith(".~qdr-"));

        const Outcome o = replace();
        QVERIFY(o.ok);
        QVERIFY(o.report.leftBehind.empty());
        verifyReplaced(0444);
    }

    void staleStagesRemoved()
    {
        // Stages of killed restores go; one a running restore holds stays;
        // names that are not exactly ours are never touched.
        const QStringList stale{".~qdr-0123456789abcdef.tmp", ".~qdr-fedcba9876543210.tmp"};
        const QString held = ".~qdr-00000000000000ff.tmp";
        const QStringList foreign{"QDRBA34.TMP",
                                  "qdr1A.tmp",
                                  ".~qdr-x.TMP",
                                  ".~QDR-0123456789ABCDEF.tmp",
                                  ".~qdr-0123456789abcdef.tmp.bak",
                                  ".~qdr-0123456789ABCDEF.tmp",
                                  ".~wf0123456789ab.tmp"};
        for (const QString& name : stale + foreign + QStringList{held})
            QVERIFY(writeFile(m_system + '/' + name, "x"));
        QVERIFY(QDir().mkdir(m_system + "/.~qdr-aaaaaaaaaaaaaaaa.tmp"));
        QFile holder(m_system + '/' + held);
        QVERIFY(holder.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);

        const Outcome o = replace();
        QVERIFY(o.ok);
        QVERIFY(o.report.leftBehind.empty());
        QStringList expected = foreign;
        expected << held << ".~qdr-aaaaaaaaaaaaaaaa.tmp" << kTargetName;
        expected.sort(Qt::CaseSensitive);
        QCOMPARE(entries(m_system), expected);
        QVERIFY(readFile(target()) == m_new);
    }

    // The whole installation on FAT through FUSE (fusefat), the stage there
    // too. A repair copy written just before the restore is taken: fusefat
    // answers a read on the descriptor the stage was written through from
    // where the write ended, so the bytes are compared as the drive holds
    // them. One rewritten while it is copied (in the same second, at the same
    // size) is not.
    void installationOnFat_data()
    {
        QTest::addColumn<bool>("rewrittenMidCopy");
        QTest::newRow("written just before") << false;
        QTest::newRow("rewritten mid-copy") << true;
    }

    void installationOnFat()
    {
        QFETCH(bool, rewrittenMidCopy);
        const QString fusefat = QStandardPaths::findExecutable("fusefat");
        const QString mkfs = QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin"});
        const QString fusermount = QStandardPaths::findExecutable("fusermount3");
        if (fusefat.isEmpty() || mkfs.isEmpty() || fusermount.isEmpty() ||
            ::access("/dev/fuse", R_OK | W_OK) != 0)
            QSKIP("needs fusefat, mkfs.fat, fusermount3 and /dev/fuse");
        const QString image = m_dir->path() + "/fat.img";
        const QString drive = m_dir->path() + "/fat";
        QVERIFY(QDir().mkpath(drive));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 << 20));
        }
        QProcess format;
        format.start(mkfs, {"-n", "PREFIX", image});
        QVERIFY(format.waitForFinished() && format.exitCode() == 0);
        // In the foreground, so that it is known to have ended afterwards;
        // its chatter (every cluster it touches) goes nowhere.
        QProcess daemon;
        daemon.setStandardOutputFile(QProcess::nullDevice());
        daemon.setStandardErrorFile(QProcess::nullDevice());
        daemon.start(fusefat, {"-f", "-o", "rw+", image, drive});
        const auto unmount = qScopeGuard([&] {
            QProcess::execute(fusermount, {"-u", "-z", drive});
            if (!daemon.waitForFinished(10000))
                daemon.kill();
        });
        QTRY_VERIFY_WITH_TIMEOUT(onFuse(drive), 30000);

        const QString c = drive + "/drive_c";
        m_system = c + "/windows/system32";
        m_source = c + "/windows/repair/autoexec.nt";
        QVERIFY(QDir().mkpath(m_system) && QDir().mkpath(c + "/windows/repair"));
        QVERIFY(writeFile(target(), kOld));
        QVERIFY(writeFile(m_source, m_new));
        UseWindowsInstallation(QFile::encodeName(drive).toStdString());
        Outcome o;
        {
            // Once the first piece is copied, its first byte changes.
            auto done = std::make_shared<bool>(!rewrittenMidCopy);
            const auto rewrite = [this, done](ssize_t got) {
                if (got > 0 && !*done) {
                    *done = true;
                    QFile f(m_source);
                    if (f.open(QIODevice::ReadWrite))
                        f.write("X");
                }
                return got;
            };
            const Fault inKernel =
                Swap<&SysCalls::copy_file_range>([=](int in, off_t* inOff, int out, off_t* outOff,
                                                     std::size_t size, unsigned flags) {
                    return rewrite(
                        realSysCalls().copy_file_range(in, inOff, out, outOff, size, flags));
                });
            const Fault byRead = Swap<&SysCalls::read>([=](int fd, void* buffer, std::size_t size) {
                return rewrite(realSysCalls().read(fd, buffer, size));
            });
            o = replace();
        }
        // A stage removed while open stays, renamed .fuse_hidden*, until the
        // daemon has heard that it was closed.
        QTRY_VERIFY_WITH_TIMEOUT(entries(m_system).filter(".fuse_hidden").isEmpty(), 30000);
        QCOMPARE(entries(m_system), QStringList{kTargetName});
        QVERIFY(o.report.leftBehind.empty());
        if (rewrittenMidCopy) {
            QVERIFY(!o.ok);
            QCOMPARE(o.report.step, ReplaceStep::Copy);
            QCOMPARE(o.report.stop, ReplaceStop::SourceChanged);
            QCOMPARE(o.report.target, TargetState::Unchanged);
            QCOMPARE(readFile(target()), kOld);
        } else {
            QVERIFY2(o.ok, qPrintable(QString::number(int(o.report.stop))));
            QVERIFY(readFile(target()) == m_new);
            QVERIFY(!o.report.readOnlyRecorded); // FAT through FUSE keeps no permission bits
        }
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_replacefile.moc"
