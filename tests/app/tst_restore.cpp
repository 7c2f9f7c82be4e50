// "Restore Files" against real folders: which dialog the user sees, what the
// window does while the copy runs, and the exact state both files and the
// system directory are left in. Slow, stalled and failing system calls come
// through the Windows-file layer's seam.
#include "ModalDialogWatcher.h"
#include "app/BackgroundRestore.h"
#include "app/RestoreProgress.h"
#include "app/Unit1/Unit1.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"
#include "winfile/detail/SysCalls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using winfile::detail::realSysCalls;
using winfile::detail::ScopedSysCall;
using winfile::detail::SysCalls;

class TestRestore;
using Setup = std::function<void(TestRestore*)>;
Q_DECLARE_METATYPE(Setup)
// System calls swapped for one restore; they go back when the list goes.
using Faults = std::function<std::vector<std::shared_ptr<void>>()>;
Q_DECLARE_METATYPE(Faults)

namespace
{

const QByteArray RepairBytes =
    "@echo off\r\nREM repair copy\r\nlh %SystemRoot%\\system32\\dosx\r\n";
const QByteArray OldBytes = "damaged start-up file";
const QString Restored = QStringLiteral(
    "System Files have been restored.  Your computer needs to be restarted before Quorvale will "
    "function correctly.");

// Every entry below a folder: name, kind, bytes and Windows attributes.
QStringList StateOf(const QString& root, const QString& windowsRoot = "C:\\windows\\system32")
{
    QStringList state;
    QDir dir(root);
    const auto entries = dir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString windowsPath = windowsRoot + "\\" + entry.fileName();
        const DWORD attributes = GetFileAttributesA(windowsPath.toLocal8Bit().constData());
        QString line = entry.fileName() + " attributes=" + QString::number(attributes, 16);
        if (entry.isDir()) {
            line += " dir[" + StateOf(entry.filePath(), windowsPath).join(",") + "]";
        } else {
            QFile file(entry.filePath());
            line += file.open(QIODevice::ReadOnly) ? " bytes=" + file.readAll().toHex()
                                                   : QStringLiteral(" unreadable");
        }
        state << line;
    }
    return state;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

template <auto Entry, typename Function> std::shared_ptr<void> Swap(Function replacement)
{
    return std::make_shared<ScopedSysCall<Entry>>(std::move(replacement));
}

// Each call copies at most 1 MiB and takes 40 ms: 16 MiB last about 0.65 s.
std::shared_ptr<void> SlowCopy()
{
    return Swap<&SysCalls::copy_file_range>(
        [](int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size, unsigned flags) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return realSysCalls().copy_file_range(in, inOffset, out, outOffset,
                                                  std::min<std::size_t>(size, 1 << 20), flags);
        });
}

std::shared_ptr<void> FailingCopy(int error)
{
    return Swap<&SysCalls::copy_file_range>(
        [error](int, off_t*, int, off_t*, std::size_t, unsigned) -> ssize_t {
            errno = error;
            return -1;
        });
}

// O_TMPFILE refused with `error`; EOPNOTSUPP makes the layer stage by name.
std::shared_ptr<void> RefusedTmpfile(int error)
{
    return Swap<&SysCalls::openat>([error](int dir, const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = error;
            return -1;
        }
        return realSysCalls().openat(dir, path, flags, mode);
    });
}

// Flushing a folder fails; flushing a file works.
std::shared_ptr<void> FailingFolderFlush()
{
    return Swap<&SysCalls::fsync>([](int fd) {
        struct stat st = {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        return realSysCalls().fsync(fd);
    });
}

// Removing a stage name fails.
std::shared_ptr<void> FailingStageRemoval()
{
    return Swap<&SysCalls::unlinkat>([](int dir, const char* path, int flags) {
        if (std::strncmp(path, ".~qdr-", 6) == 0) {
            errno = EIO;
            return -1;
        }
        return realSysCalls().unlinkat(dir, path, flags);
    });
}

// A file system that keeps no permission bits.
std::shared_ptr<void> NoPermissionBits()
{
    return Swap<&SysCalls::fchmod>([](int, mode_t) {
        errno = ENOSYS;
        return -1;
    });
}

// Watches the progress window while a restore runs, from the moment it is
// made, and acts once when the window first shows.
class ProgressWatch : public QObject
{
public:
    explicit ProgressWatch(std::function<void(RestoreProgress*)> onSight = {})
        : onSight(std::move(onSight))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ProgressWatch::Poll);
        timer->start(10);
        clock.start();
    }

    qint64 shownAfter = -1; // ms
    QString lastText;
    int largestValue = -1;

private:
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<RestoreProgress*>(widget);
            if (!progress || !progress->isVisible())
                continue;
            lastText = progress->findChild<QLabel*>()->text();
            largestValue = std::max(largestValue, progress->findChild<QProgressBar*>()->value());
            if (shownAfter < 0) {
                shownAfter = clock.elapsed();
                if (onSight)
                    onSight(progress);
            }
        }
    }

    std::function<void(RestoreProgress*)> onSight;
    QElapsedTimer clock;
};

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        prefix.reset(new QTemporaryDir);
        qputenv("WINEPREFIX", prefix->path().toLocal8Bit());
        UseWindowsInstallation(prefix->path().toStdString()); // for the set-up before a click
        windows = prefix->path() + "/drive_c/windows";
        system32 = windows + "/system32";
        QVERIFY(QDir().mkpath(system32));
        QVERIFY(QDir().mkpath(windows + "/repair"));
        WriteFile(windows + "/repair/autoexec.nt", RepairBytes);
        form = new TForm1;
        form->show();
    }
    void cleanup()
    {
        delete form;
        // Read-only files must not stop the temporary folder from going.
        namespace fs = std::filesystem;
        for (const auto& entry : fs::recursive_directory_iterator(prefix->path().toStdString()))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        prefix.reset();
    }

    void restore_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("reason");

        const auto oldFile = [](DWORD attributes) {
            return [attributes](TestRestore* t) {
                WriteFile(t->startupFile(), OldBytes);
                QVERIFY(SetFileAttributesA("C:\\windows\\system32\\autoexec.nt", attributes));
            };
        };
        const auto repairCopy = [](const std::function<void(const QString&)>& make) {
            return [make](TestRestore* t) {
                const QString path = t->windows + "/repair/autoexec.nt";
                QFile::remove(path);
                make(path);
                WriteFile(t->startupFile(), OldBytes);
            };
        };

        QTest::newRow("no start-up file") << Setup([](TestRestore*) {}) << true << "";
        QTest::newRow("writable, archive hidden system")
            << Setup(
                   oldFile(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            << true << "";
        QTest::newRow("start-up file spelled in capitals")
            << Setup([](TestRestore* t) { WriteFile(t->system32 + "/AUTOEXEC.NT", OldBytes); })
            << true << "";
        QTest::newRow("read-only start-up file")
            << Setup(oldFile(FILE_ATTRIBUTE_READONLY)) << false << "read-only";
        QTest::newRow("folder named autoexec.nt") << Setup([](TestRestore* t) {
            QVERIFY(QDir().mkpath(t->startupFile()));
            WriteFile(t->startupFile() + "/keep.txt", "kept");
        }) << false << "folder of that name";
        QTest::newRow("repair copy missing")
            << Setup(repairCopy([](const QString&) {})) << false << "cannot find the file";
        QTest::newRow("repair copy is a folder")
            << Setup(repairCopy([](const QString& path) { QVERIFY(QDir().mkpath(path)); })) << false
            << "folder, not a file";
        QTest::newRow("repair copy is a FIFO") << Setup(repairCopy([](const QString& path) {
            QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0644), 0);
        })) << false << "named pipe (FIFO), not an ordinary file";
        QTest::newRow("repair copy empty")
            << Setup(repairCopy([](const QString& path) { WriteFile(path, {}); })) << true << "";
        QTest::newRow("repair copy is a pseudo-file") << Setup(repairCopy([](const QString& path) {
            QVERIFY(QFile::link("/proc/self/environ", path));
        })) << false << "pseudo file system";
        QTest::newRow("repair copy links to a file") << Setup(repairCopy([](const QString& path) {
            WriteFile(path + ".real", RepairBytes);
            QVERIFY(QFile::link(path + ".real", path));
        })) << true << "";
    }
    void restore()
    {
        QFETCH(Setup, setup);
        QFETCH(bool, succeeds);
        QFETCH(QString, reason);
        setup(this);
        const QStringList before = StateOf(system32);
        QByteArray repairBytes = RepairBytes;
        if (QFileInfo(windows + "/repair/autoexec.nt").isFile()) {
            QFile repair(windows + "/repair/autoexec.nt");
            QVERIFY(repair.open(QIODevice::ReadOnly));
            repairBytes = repair.readAll();
        }

        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        QCOMPARE(watcher.seen.size(), 1);
        const ModalDialogWatcher::Seen& dialog = watcher.seen.constFirst();
        QCOMPARE(dialog.buttons, QStringList{"OK"});
        QVERIFY(dialog.centredOverParent);
        if (succeeds) {
            QCOMPARE(dialog.title, QStringLiteral("Information"));
            QCOMPARE(dialog.text, Restored);
            QVERIFY(dialog.informationIcon);
            QVERIFY(!form->isVisible());
            const QString name =
                before.join("").startsWith("AUTOEXEC.NT") ? "AUTOEXEC.NT" : "autoexec.nt";
            QCOMPARE(StateOf(system32), QStringList{name + " attributes=1 bytes=" +
                                                    QString::fromLatin1(repairBytes.toHex())});
        } else {
            QCOMPARE(dialog.title, QStringLiteral("Error"));
            QVERIFY(dialog.errorIcon);
            QVERIFY2(dialog.text.contains(reason, Qt::CaseInsensitive), qPrintable(dialog.text));
            QVERIFY2(dialog.text.contains("Nothing was changed"), qPrintable(dialog.text));
            QVERIFY(dialog.text.contains(prefix->path()));
            QVERIFY(form->isVisible());
            QCOMPARE(StateOf(system32), before);
        }
    }

    void longCopyShowsProgress()
    {
        constexpr qint64 Size = 16 << 20;
        WriteFile(windows + "/repair/autoexec.nt", QByteArray(Size, 'r'));
        WriteFile(startupFile(), OldBytes);
        const auto slow = SlowCopy();
        int cursorAtOnce = -1;
        QTimer::singleShot(0, this, [&] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                cursorAtOnce = cursor->shape();
        });
        ProgressWatch progress;
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        QCOMPARE(cursorAtOnce, int(Qt::BusyCursor));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(progress.shownAfter >= 400, qPrintable(QString::number(progress.shownAfter)));
        QVERIFY2(progress.lastText.endsWith(" of " + QLocale().formattedDataSize(Size)),
                 qPrintable(progress.lastText));
        QVERIFY(progress.largestValue > 0);
        QVERIFY(!form->findChild<RestoreProgress*>());
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().text, Restored);
        QCOMPARE(StateOf(system32).join(""),
                 "autoexec.nt attributes=1 bytes=" + QByteArray(Size, 'r').toHex());
    }

    // Cancel in the progress window, "Quit" and a close request each stop the
    // copy with nothing changed and say so; the last two then close.
    void stopDuringCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("windowStays");
        QTest::newRow("Cancel") << "Cancel" << true;
        QTest::newRow("Quit") << "Quit" << false;
        QTest::newRow("close request") << "close" << false;
    }
    void stopDuringCopy()
    {
        QFETCH(QString, how);
        QFETCH(bool, windowStays);
        WriteFile(windows + "/repair/autoexec.nt", QByteArray(16 << 20, 'r'));
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        const auto slow = SlowCopy();
        ProgressWatch progress([&](RestoreProgress* window) {
            if (how == "Cancel")
                window->CancelButton()->click();
        });
        if (how == "Quit")
            QTimer::singleShot(100, form, [this] { form->Button2->click(); });
        if (how == "close")
            QTimer::singleShot(100, form, [this] { form->close(); });
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
        QCOMPARE(watcher.seen.constFirst().text,
                 "The restore was cancelled; System Files were not restored.\n\nNothing was "
                 "changed. The start-up file is as it was:\nC:\\windows\\system32\\autoexec.nt");
        QCOMPARE(form->isVisible(), windowStays);
        QCOMPARE(StateOf(system32), before);
    }

    // A copy whose read never returns: Cancel still ends the wait, and the
    // call, once it does return, publishes nothing.
    void stalledReadDoesNotHangTheWindow()
    {
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        std::atomic<bool> release{false};
        {
            const auto stall = Swap<&SysCalls::copy_file_range>(
                [&release](int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size,
                           unsigned flags) {
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return realSysCalls().copy_file_range(in, inOffset, out, outOffset, size,
                                                          flags);
                });
            QElapsedTimer sinceCancel;
            ProgressWatch progress([&](RestoreProgress* window) {
                sinceCancel.start();
                window->CancelButton()->click();
            });
            ModalDialogWatcher watcher;
            form->Button1Click(nullptr);

            QVERIFY(sinceCancel.isValid());
            const auto waited = std::chrono::milliseconds(sinceCancel.elapsed());
            QVERIFY2(waited < BackgroundRestore::CancelGrace + std::chrono::seconds(2),
                     qPrintable(QString::number(waited.count())));
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
            QVERIFY2(watcher.seen.constFirst().text.contains("The copy did not go on"),
                     qPrintable(watcher.seen.constFirst().text));
            QVERIFY(form->isVisible());
            QCOMPARE(StateOf(system32), before);

            release = true;
            QTRY_COMPARE_WITH_TIMEOUT(BackgroundRestore::WorkersInLayer(), 0, 10000);
        }
        QCOMPARE(StateOf(system32), before);
    }

    // Faults through the system-call seam: the dialogs in order, the words
    // that matter, and the state left.
    void faults_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("sayings");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<DWORD>("attributes");

        QTest::newRow("disk full")
            << Faults([] { return std::vector{FailingCopy(ENOSPC)}; }) << QStringList{"Error"}
            << QStringList{"Reason: There is not enough space on the disk. (No space left on "
                           "device)",
                           "Nothing was changed. The start-up file is as it was"}
            << false << DWORD(0);
        QTest::newRow("read-only file system")
            << Faults([] { return std::vector{RefusedTmpfile(EROFS)}; }) << QStringList{"Error"}
            << QStringList{"Reason: Access is denied. (Read-only file system)",
                           "Nothing was changed. The start-up file is as it was"}
            << false << DWORD(0);
        QTest::newRow("folder flush fails after the rename")
            << Faults([] { return std::vector{FailingFolderFlush()}; }) << QStringList{"Error"}
            << QStringList{"System Files were restored, but not confirmed on disk.",
                           "(Input/output error)", "already holds the repair copy and is read-only"}
            << true << FILE_ATTRIBUTE_READONLY;
        QTest::newRow("no permission bits")
            << Faults([] { return std::vector{NoPermissionBits()}; })
            << QStringList{"Warning", "Information"}
            << QStringList{"This file system could not mark the new start-up file read-only",
                           Restored}
            << true << FILE_ATTRIBUTE_NORMAL;
    }
    void faults()
    {
        QFETCH(Faults, faults);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, sayings);
        QFETCH(bool, restored);
        QFETCH(DWORD, attributes);
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);

        ModalDialogWatcher watcher;
        {
            const auto swapped = faults();
            form->Button1Click(nullptr);
        }

        QStringList seenTitles;
        QString allText;
        for (const ModalDialogWatcher::Seen& dialog : watcher.seen) {
            seenTitles << dialog.title;
            allText += dialog.text + "\n";
        }
        QCOMPARE(seenTitles, titles);
        for (const QString& saying : sayings)
            QVERIFY2(allText.contains(saying), qPrintable(allText));
        if (restored)
            QCOMPARE(StateOf(system32),
                     QStringList{"autoexec.nt attributes=" + QString::number(attributes, 16) +
                                 " bytes=" + QString::fromLatin1(RepairBytes.toHex())});
        else
            QCOMPARE(StateOf(system32), before);
    }

    // A stage that cannot be removed is named; the next restore removes it.
    void leftoverIsNamedAndGoesNextTime()
    {
        WriteFile(startupFile(), OldBytes);
        ModalDialogWatcher watcher;
        {
            const auto namedStage = RefusedTmpfile(EOPNOTSUPP);
            const auto full = FailingCopy(ENOSPC);
            const auto stuck = FailingStageRemoval();
            form->Button1Click(nullptr);
        }
        const QStringList left =
            QDir(system32).entryList(QStringList{".~qdr-*.tmp"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QCOMPARE(watcher.seen.size(), 1);
        const QString text = watcher.seen.constFirst().text;
        QVERIFY2(text.endsWith("The start-up file is as it was:\nC:\\windows\\system32\\"
                               "autoexec.nt\n\nA temporary file was left behind; you may "
                               "delete it:\n" +
                               system32 + "/" + left.constFirst()),
                 qPrintable(text));
        QVERIFY(!text.contains("Nothing was changed"));

        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 2);
        QCOMPARE(watcher.seen.at(1).text, Restored);
        QCOMPARE(StateOf(system32), QStringList{"autoexec.nt attributes=1 bytes=" +
                                                QString::fromLatin1(RepairBytes.toHex())});
    }

    void secondRestoreIsRefused()
    {
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        form->show();
        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 2);
        QCOMPARE(watcher.seen.at(1).title, QStringLiteral("Error"));
        QCOMPARE(StateOf(system32), QStringList{"autoexec.nt attributes=1 bytes=" +
                                                QString::fromLatin1(RepairBytes.toHex())});
    }

    void missingSystemDirectoryChangesNothing()
    {
        QVERIFY(QDir(system32).removeRecursively());
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Error"));
        QVERIFY(!QFileInfo::exists(system32));
    }

public:
    QString startupFile() const { return system32 + "/autoexec.nt"; }
    QString windows;
    QString system32;

private:
    QScopedPointer<QTemporaryDir> prefix;
    TForm1* form = nullptr;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TestRestore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restore.moc"
