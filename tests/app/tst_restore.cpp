// "Restore Files" against real folders, through the real handler: which
// dialogs the user sees, word for word, the line left on standard error, and
// the exact state the system directory is left in. Faults, slow and stalled
// system calls come through the Windows-file layer's seam; the copy runs in
// its own process, which inherits the seam as it stands at the click.
#include "ModalDialogWatcher.h"
#include "app/Unit1/Unit1.h"
#include "app/restore/RestoreProgress.h"
#include "app/restore/RestoreWorker.h"
#include "app/worker/BusyCursor.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "winfile/SysUtils.h"
#include "winfile/detail/SysCalls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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
using Faults = std::function<std::vector<std::shared_ptr<void>>(TestRestore*)>;
Q_DECLARE_METATYPE(Faults)

namespace
{

const QByteArray RepairBytes =
    "@echo off\r\nREM repair copy\r\nlh %SystemRoot%\\system32\\dosx\r\n";
const QByteArray OldBytes = "damaged start-up file";
const QString Restored = QStringLiteral(
    "System Files have been restored.  Your computer needs to be restarted before Quorvale will "
    "function correctly.");
const QString StartupWindows = "C:\\windows\\system32\\autoexec.nt";
const QString RepairWindows = "C:\\windows\\repair\\autoexec.nt";

// Every entry of a folder: name, permission bits, DOS attributes and bytes,
// read with plain POSIX.
QStringList StateOf(const QString& folder)
{
    QStringList state;
    const auto entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QByteArray path = QFile::encodeName(entry.filePath());
        struct stat st {
        };
        ::lstat(path.constData(), &st);
        char attribute[64] = "-";
        const ssize_t n = ::getxattr(path.constData(), "user.DOSATTRIB", attribute, 63);
        attribute[n > 0 ? n : 1] = '\0';
        QString line = entry.fileName() +
                       QString(" mode=%1 dos=%2").arg(st.st_mode & 07777, 0, 8).arg(attribute);
        if (entry.isDir()) {
            line += " dir[" + StateOf(entry.filePath()).join(",") + "]";
        } else {
            QFile file(entry.filePath());
            line += file.open(QIODevice::ReadOnly) ? " bytes=" + file.readAll().toHex()
                                                   : QStringLiteral(" unreadable");
        }
        state << line;
    }
    return state;
}

QString RestoredState(const QByteArray& bytes = RepairBytes, int mode = 0444,
                      const QString& name = "autoexec.nt")
{
    return QString("%1 mode=%2 dos=- bytes=%3")
        .arg(name)
        .arg(mode, 0, 8)
        .arg(QString(bytes.toHex()));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

template <auto Entry, typename Function> std::shared_ptr<void> Swap(Function replacement)
{
    return std::make_shared<ScopedSysCall<Entry>>(std::move(replacement));
}

// A gate the copy's process waits at until the test opens it: a pipe, since
// the two are processes.
class Gate
{
public:
    Gate() { QVERIFY(::pipe2(ends, O_CLOEXEC) == 0); }
    ~Gate()
    {
        Open();
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void Wait() const
    {
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    void Open()
    {
        if (!opened)
            opened = ::write(ends[1], "go", 2) == 2;
    }

private:
    int ends[2] = {-1, -1};
    bool opened = false;
};

// copy_file_range copies at most 1 MiB a call and takes 40 ms: 16 MiB last
// about 0.65 s.
std::shared_ptr<void> SlowCopy()
{
    return Swap<&SysCalls::copy_file_range>(
        [](int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size, unsigned flags) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return realSysCalls().copy_file_range(in, inOffset, out, outOffset,
                                                  std::min<std::size_t>(size, 1 << 20), flags);
        });
}

// The copy stops in copy_file_range until the gate opens (a drive that does
// not answer).
std::shared_ptr<void> StalledCopy(const Gate& gate)
{
    return Swap<&SysCalls::copy_file_range>([&gate](int in, off_t* inOffset, int out,
                                                    off_t* outOffset, std::size_t size,
                                                    unsigned flags) {
        gate.Wait();
        return realSysCalls().copy_file_range(in, inOffset, out, outOffset, size, flags);
    });
}

// The rename over the start-up file takes `how long`.
std::shared_ptr<void> SlowRename(std::chrono::milliseconds howLong)
{
    return Swap<&SysCalls::renameat>([howLong](int a, const char* b, int c, const char* d) {
        std::this_thread::sleep_for(howLong);
        return realSysCalls().renameat(a, b, c, d);
    });
}

std::shared_ptr<void> FailingWrite(int error)
{
    return Swap<&SysCalls::write>([error](int, const void*, std::size_t) -> ssize_t {
        errno = error;
        return -1;
    });
}

std::shared_ptr<void> FailingRead(int error)
{
    return Swap<&SysCalls::read>([error](int, void*, std::size_t) -> ssize_t {
        errno = error;
        return -1;
    });
}

// copy_file_range() cannot copy here: read() and write() do it.
std::shared_ptr<void> NoCopyRange()
{
    return Swap<&SysCalls::copy_file_range>(
        [](int, off_t*, int, off_t*, std::size_t, unsigned) -> ssize_t {
            errno = EXDEV;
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

// The repair copy gets one more byte after the first piece was copied.
std::shared_ptr<void> RepairCopyGrows(const QString& path)
{
    return Swap<&SysCalls::write>([path](int fd, const void* buffer, std::size_t size) {
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write("!");
        return realSysCalls().write(fd, buffer, size);
    });
}

// Standard error, redirected to a file for the length of a scope; the copy's
// process inherits it, so its lines land there too.
class StandardError
{
public:
    StandardError()
    {
        QVERIFY(file.open());
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    ~StandardError() { Restore(); }
    void Restore()
    {
        if (saved < 0)
            return;
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
    // Our own lines (not Qt's), without the program's name.
    QStringList Lines()
    {
        QFile read(file.fileName());
        QStringList lines;
        if (!read.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : read.readAll().split('\n'))
            if (line.startsWith("quorvale-dos-repair: "))
                lines << QString::fromLocal8Bit(line.mid(21));
        return lines;
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

// Watches the progress window while a restore runs and acts once when it
// first shows.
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
    bool modal = false;
    QString barName;
    QFont font;

private:
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<RestoreProgress*>(widget);
            if (!progress || !progress->isVisible())
                continue;
            lastText = progress->findChild<QLabel*>()->text();
            auto* bar = progress->findChild<QProgressBar*>();
            largestValue = std::max(largestValue, bar->value());
            barName = bar->accessibleName();
            font = progress->font();
            modal = modal || QApplication::activeModalWidget() != nullptr;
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
        windows = prefix->path() + "/drive_c/windows";
        system32 = windows + "/system32";
        QVERIFY(QDir().mkpath(system32));
        QVERIFY(QDir().mkpath(windows + "/repair"));
        WriteFile(repairCopy(), RepairBytes);
        QVERIFY(QFile::setPermissions(repairCopy(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
        form = new TForm1;
        form->show();
    }
    void cleanup()
    {
        delete form;
        // Copies left behind by a test end before their folder goes.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(system32).entryList({".~qdr-*"}, QDir::Hidden | QDir::Files).isEmpty(), 5000);
        // Read-only files and folders must not stop the temporary folder from going.
        namespace fs = std::filesystem;
        for (const auto& entry : fs::recursive_directory_iterator(prefix->path().toStdString()))
            if (!entry.is_symlink()) {
                if (::chown(entry.path().c_str(), ::geteuid(), ::getegid()) != 0)
                    qWarning("could not take back %s", entry.path().c_str());
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        prefix.reset();
    }

    // One row a fault, run through the real handler: the dialogs in order
    // with their exact words, the outcome on standard error, and the state
    // of the system directory afterwards.
    void faults_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QStringList>("dialogs"); // "Title: text", with %P the prefix
        QTest::addColumn<QString>("recorded");    // the start of the line, with %P the prefix
        QTest::addColumn<QStringList>("state");   // of system32; empty: as before

        const Setup none = [](TestRestore*) {};
        const Setup oldFile = [](TestRestore* t) { WriteFile(t->startupFile(), OldBytes); };
        const Faults noFault = [](TestRestore*) { return std::vector<std::shared_ptr<void>>{}; };
        const auto repair = [](const std::function<void(const QString&)>& make) {
            return Setup([make](TestRestore* t) {
                QFile::remove(t->repairCopy());
                make(t->repairCopy());
                WriteFile(t->startupFile(), OldBytes);
            });
        };
        const QString restoredLine =
            "installation %P: restored %P/drive_c/windows/system32/autoexec.nt: from " +
            RepairWindows + " (on this computer: %P/drive_c/windows/repair/autoexec.nt)";
        const QString notRestored =
            "installation %P: not restored %P/drive_c/windows/system32/autoexec.nt: ";
        const QString failed = "Error: System Files could not be restored.\n\n";
        const QString repairWhere =
            RepairWindows + "\n(on this computer: %P/drive_c/windows/repair/autoexec.nt)";
        const QString startupWhere =
            StartupWindows + "\n(on this computer: %P/drive_c/windows/system32/autoexec.nt)";
        const QString asItWas =
            "Nothing was changed. The start-up file is as it was:\n" + StartupWindows;
        const QString restored = "Information: " + Restored;

        QTest::newRow("no start-up file") << none << noFault << QStringList{restored}
                                          << restoredLine << QStringList{RestoredState()};
        QTest::newRow("writable start-up file with DOS attributes") << Setup([](TestRestore* t) {
            WriteFile(t->startupFile(), OldBytes);
            ::setxattr(QFile::encodeName(t->startupFile()).constData(), "user.DOSATTRIB", "0x26", 4,
                       0);
        }) << noFault << QStringList{restored} << restoredLine << QStringList{RestoredState()};
        QTest::newRow("start-up file spelled in capitals")
            << Setup([](TestRestore* t) { WriteFile(t->system32 + "/AUTOEXEC.NT", OldBytes); })
            << noFault << QStringList{restored}
            << "installation %P: restored %P/drive_c/windows/system32/AUTOEXEC.NT"
            << QStringList{RestoredState(RepairBytes, 0444, "AUTOEXEC.NT")};
        QTest::newRow("repair copy empty")
            << repair([](const QString& path) { WriteFile(path, {}); }) << noFault
            << QStringList{restored} << restoredLine << QStringList{RestoredState(QByteArray())};
        QTest::newRow("repair copy links to a file, only its owner may read it")
            << repair([](const QString& path) {
                   WriteFile(path + ".real", RepairBytes);
                   QVERIFY(QFile::setPermissions(path + ".real", QFile::ReadOwner));
                   QVERIFY(QFile::link(path + ".real", path));
               })
            << noFault << QStringList{restored} << restoredLine
            << QStringList{RestoredState(RepairBytes, 0400)};
        QTest::newRow("read-only start-up file")
            << Setup([](TestRestore* t) {
                   WriteFile(t->startupFile(), OldBytes);
                   QVERIFY(QFile::setPermissions(t->startupFile(), QFile::ReadOwner));
               })
            << noFault
            << QStringList{failed + "Replacing the start-up file failed.\n\n" + startupWhere +
                           "\n\nReason: Access is denied.\nThe present start-up file is read-only, "
                           "as a restore leaves it; clear its read-only attribute to restore it "
                           "again.\n\n" +
                           asItWas}
            << notRestored + "System Files could not be restored. Replacing" << QStringList();
        QTest::newRow("folder named autoexec.nt")
            << Setup([](TestRestore* t) {
                   QVERIFY(QDir().mkpath(t->startupFile()));
                   WriteFile(t->startupFile() + "/keep.txt", "kept");
               })
            << noFault
            << QStringList{failed + "Replacing the start-up file failed.\n\n" + startupWhere +
                           "\n\nReason: Access is denied.\nA folder of that name is in the "
                           "way.\n\nNothing was changed."}
            << notRestored << QStringList();
        QTest::newRow("repair copy missing")
            << repair([](const QString&) {}) << noFault
            << QStringList{failed + "The repair copy could not be found.\n\n" + repairWhere +
                           "\n\nReason: The system cannot find the file specified. (No such file "
                           "or directory)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("no repair folder")
            << Setup([](TestRestore* t) {
                   QVERIFY(QDir(t->windows + "/repair").removeRecursively());
                   WriteFile(t->startupFile(), OldBytes);
               })
            << noFault
            << QStringList{failed + "The repair copy could not be found.\n\n" + repairWhere +
                           "\n\nReason: The system cannot find the path specified. (No such file "
                           "or directory)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("repair copy is a FIFO")
            << repair([](const QString& path) {
                   QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0644), 0);
               })
            << noFault
            << QStringList{failed + "The repair copy cannot be read.\n\n" + repairWhere +
                           "\n\nReason: The request is not supported.\nIt is a named pipe (FIFO), "
                           "not an ordinary file.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("repair copy is a folder")
            << repair([](const QString& path) { QVERIFY(QDir().mkpath(path)); }) << noFault
            << QStringList{failed + "The repair copy cannot be read.\n\n" + repairWhere +
                           "\n\nReason: Access is denied.\nIt is a folder, not a file.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("disk full")
            << oldFile << Faults([](TestRestore*) {
                   return std::vector{NoCopyRange(), FailingWrite(ENOSPC)};
               })
            << QStringList{failed + "Writing the copy into the system directory failed.\n\n" +
                           startupWhere +
                           "\n\nReason: There is not enough space on the disk. (No space left on "
                           "device)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("reading the repair copy fails")
            << oldFile << Faults([](TestRestore*) {
                   return std::vector{NoCopyRange(), FailingRead(EIO)};
               })
            << QStringList{failed + "Reading the repair copy failed.\n\n" + repairWhere +
                           "\n\nReason: The system cannot read from the specified device. "
                           "(Input/output error)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("read-only file system")
            << oldFile << Faults([](TestRestore*) { return std::vector{RefusedTmpfile(EROFS)}; })
            << QStringList{failed +
                           "Preparing the new start-up file in the system directory "
                           "failed.\n\nC:\\windows\\system32\n(on this computer: "
                           "%P/drive_c/windows/system32)\n\nReason: Access is denied. (Read-only "
                           "file system)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("repair copy changes mid-copy")
            << Setup([](TestRestore* t) {
                   WriteFile(t->repairCopy(), QByteArray(1 << 20, 'r'));
                   WriteFile(t->startupFile(), OldBytes);
               })
            << Faults([](TestRestore* t) {
                   return std::vector{NoCopyRange(), RepairCopyGrows(t->repairCopy())};
               })
            << QStringList{failed + "The repair copy changed while it was copied.\n\n" +
                           repairWhere +
                           "\n\nSomething wrote to it or replaced it meanwhile; try again once "
                           "nothing else uses it.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("folder flush fails after the rename")
            << oldFile << Faults([](TestRestore*) { return std::vector{FailingFolderFlush()}; })
            << QStringList{"Error: System Files were restored, but not confirmed on disk.\n\n"
                           "Writing the change to disk could not be confirmed.\n\n" +
                           startupWhere +
                           "\n\nReason: The system cannot write to the specified device. "
                           "(Input/output error)\n\nThe start-up file already holds the repair "
                           "copy and is read-only. Should the computer stop before the disk has "
                           "caught up, run this tool again after the restart."}
            << "installation %P: restored, not confirmed on disk "
               "%P/drive_c/windows/system32/autoexec.nt: "
            << QStringList{RestoredState()};
        QTest::newRow("no permission bits")
            << oldFile << Faults([](TestRestore*) { return std::vector{NoPermissionBits()}; })
            << QStringList{"Warning: This file system could not mark the new start-up file "
                           "read-only:\n\n" +
                               startupWhere +
                               "\n\nIt holds the repair copy, but other programs can change it, "
                               "and a "
                               "later restore will replace it without asking.",
                           restored}
            << restoredLine + "; This file system could not mark"
            << QStringList{RestoredState(RepairBytes, 0600)};
        QTest::newRow("temporary file that cannot be removed")
            << oldFile << Faults([](TestRestore*) {
                   return std::vector{RefusedTmpfile(EOPNOTSUPP), NoCopyRange(),
                                      FailingWrite(ENOSPC), FailingStageRemoval()};
               })
            << QStringList{failed + "Writing the copy into the system directory failed.\n\n" +
                           startupWhere +
                           "\n\nReason: There is not enough space on the disk. (No space left on "
                           "device)\n\nThe start-up file is as it was:\n" +
                           StartupWindows +
                           "\n\nA temporary file was left behind; you may delete it:\n%S"}
            << notRestored << QStringList{"%S", "autoexec.nt"};
        if (::geteuid() == 0) {
            // Another user's system directory, in an installation whose top
            // folder is the caller's.
            QTest::newRow("system directory of another user")
                << Setup([](TestRestore* t) {
                       WriteFile(t->startupFile(), OldBytes);
                       QVERIFY(::chown(QFile::encodeName(t->system32).constData(), 65534, 65534) ==
                               0);
                   })
                << noFault
                << QStringList{failed +
                               "The Windows installation belongs to another user.\n\n"
                               "The system directory\n%P/drive_c/windows/system32\nbelongs to the "
                               "user nobody, but this tool is running as root. A start-up file "
                               "restored now would belong to root, not to nobody; like Wine, the "
                               "tool does not work on another user's installation.\n\nRun the tool "
                               "as nobody (log in as nobody and start it from the menu or a "
                               "terminal).\n\nNothing was changed."}
                << notRestored << QStringList();
        }
    }
    void faults()
    {
        QFETCH(Setup, setup);
        QFETCH(Faults, faults);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, recorded);
        QFETCH(QStringList, state);
        setup(this);
        const QStringList before = StateOf(system32);

        ModalDialogWatcher watcher;
        StandardError standardError;
        {
            const auto swapped = faults(this);
            form->Button1Click(nullptr);
        }
        standardError.Restore();

        // A stage left behind is known by its name only afterwards.
        const QStringList stages =
            QDir(system32).entryList({".~qdr-*.tmp"}, QDir::Files | QDir::Hidden);
        const QString stage = stages.isEmpty() ? QString() : system32 + '/' + stages.front();
        const auto fill = [&](QString text) {
            return text.replace("%P", prefix->path()).replace("%S", stage);
        };
        QStringList seen;
        for (const ModalDialogWatcher::Seen& dialog : watcher.seen) {
            seen << dialog.title + ": " + dialog.text;
            QCOMPARE(dialog.buttons, QStringList{"OK"});
            QVERIFY(dialog.centredOverParent);
        }
        QStringList expected;
        for (const QString& dialog : dialogs)
            expected << fill(dialog);
        QCOMPARE(seen, expected);
        const QStringList lines = standardError.Lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().startsWith(fill(recorded)), qPrintable(lines.front()));
        QCOMPARE(form->isVisible(), !dialogs.back().startsWith("Information"));
        if (state.isEmpty()) {
            QCOMPARE(StateOf(system32), before);
        } else if (state.front() == "%S") {
            QCOMPARE(stages.size(), 1);
            QCOMPARE(StateOf(system32).size(), 2);
            QCOMPARE(StateOf(system32).back(), before.back());
            QFile::remove(stage);
        } else {
            QCOMPARE(StateOf(system32), state);
        }
    }

    void longCopyShowsProgress()
    {
        constexpr qint64 Size = 16 << 20;
        WriteFile(repairCopy(), QByteArray(Size, 'r'));
        WriteFile(startupFile(), OldBytes);
        const auto slow = SlowCopy();
        // The busy pointer once the copy has lasted a moment, not for a copy over at once.
        int cursorAtOnce = -1;
        int cursorLater = -1;
        const auto cursorShape = [] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            return cursor ? int(cursor->shape()) : -1;
        };
        QTimer::singleShot(0, this, [&] { cursorAtOnce = cursorShape(); });
        QTimer::singleShot(BusyCursor::Delay * 2, this, [&] { cursorLater = cursorShape(); });
        // The program's font is its main form's; the progress window, one of
        // its own, keeps the one the user's desktop asks for.
        const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QFont formFont = desktop;
        formFont.setPointSizeF(desktop.pointSizeF() + 5);
        QApplication::setFont(formFont);
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(desktop); });
        ProgressWatch progress;
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        QCOMPARE(progress.font, desktop);
        QCOMPARE(cursorAtOnce, -1);
        QCOMPARE(cursorLater, int(Qt::BusyCursor));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(progress.shownAfter >= 400, qPrintable(QString::number(progress.shownAfter)));
        QVERIFY2(progress.lastText.endsWith(" of " + QLocale().formattedDataSize(Size)),
                 qPrintable(progress.lastText));
        QVERIFY(progress.largestValue > 0);
        QCOMPARE(progress.barName, QStringLiteral("Copying the repair copy"));
        // The main window stays live: its Quit and the window manager's close work.
        QVERIFY(!progress.modal);
        QVERIFY(!form->findChild<RestoreProgress*>());
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().text, Restored);
        QCOMPARE(StateOf(system32), QStringList{RestoredState(QByteArray(Size, 'r'))});
    }

    // Enter typed ahead lands on the progress window, whose Cancel is no
    // default button: the restore goes on.
    void enterTypedAheadDoesNotCancel()
    {
        WriteFile(repairCopy(), QByteArray(16 << 20, 'r'));
        const auto slow = SlowCopy();
        ProgressWatch progress([](RestoreProgress* window) {
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window->CancelButton(), Qt::Key_Return);
        });
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        QVERIFY(progress.shownAfter >= 0);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().text, Restored);
    }

    // Cancel in the progress window, Escape, "Quit" and a close request each
    // stop the copy with nothing changed and say so; the last two then close.
    void stopDuringCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("windowStays");
        QTest::newRow("Cancel") << "Cancel" << true;
        QTest::newRow("Escape") << "Escape" << true;
        QTest::newRow("Quit") << "Quit" << false;
        QTest::newRow("close request") << "close" << false;
    }
    void stopDuringCopy()
    {
        QFETCH(QString, how);
        QFETCH(bool, windowStays);
        WriteFile(repairCopy(), QByteArray(16 << 20, 'r'));
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        const auto slow = SlowCopy();
        ProgressWatch progress([&](RestoreProgress* window) {
            if (how == "Cancel")
                window->CancelButton()->click();
            if (how == "Escape")
                QTest::keyClick(window, Qt::Key_Escape);
        });
        if (how == "Quit")
            QTimer::singleShot(100, form, [this] { form->Button2->click(); });
        if (how == "close")
            QTimer::singleShot(100, form, [this] { form->close(); });
        ModalDialogWatcher watcher;
        StandardError standardError;
        form->Button1Click(nullptr);
        standardError.Restore();

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
        QCOMPARE(watcher.seen.constFirst().text,
                 "The restore was cancelled; System Files were not restored.\n\nNothing was "
                 "changed. The start-up file is as it was:\n" +
                     StartupWindows);
        QCOMPARE(form->isVisible(), windowStays);
        QCOMPARE(StateOf(system32), before);
        QCOMPARE(standardError.Lines().size(), 1);
        QVERIFY(standardError.Lines().front().contains(": not restored "));
    }

    // A copy whose read never returns: Cancel ends the wait within the grace,
    // says truly that nothing was changed, and once the copy does return it
    // publishes nothing and records its true line.
    void stalledCopyCancelled()
    {
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        Gate gate;
        StandardError standardError;
        {
            const auto stall = StalledCopy(gate);
            QElapsedTimer sinceCancel;
            ProgressWatch progress([&](RestoreProgress* window) {
                sinceCancel.start();
                window->CancelButton()->click();
            });
            ModalDialogWatcher watcher;
            form->Button1Click(nullptr);

            QVERIFY(sinceCancel.isValid());
            const auto waited = std::chrono::milliseconds(sinceCancel.elapsed());
            QVERIFY2(waited < RestoreWorker::CancelGrace + std::chrono::seconds(1),
                     qPrintable(QString::number(waited.count())));
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
            QCOMPARE(watcher.seen.constFirst().text,
                     "The restore was cancelled; System Files were not restored.\n\nThe copy did "
                     "not go on, so the tool stopped waiting for it:\n" +
                         RepairWindows +
                         "\n\nNothing was changed. The start-up file is as it was:\n" +
                         StartupWindows);
            QVERIFY(form->isVisible());
        }
        QCOMPARE(StateOf(system32), before);
        gate.Open();
        // The copy returns, keeps its word, and its end is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(standardError.Lines().size(), 2, 10000);
        standardError.Restore();
        QCOMPARE(StateOf(system32), before);
        QVERIFY2(standardError.Lines().back().contains(": not restored ") &&
                     standardError.Lines().back().contains("The restore was cancelled"),
                 qPrintable(standardError.Lines().back()));
    }

    // Quit while a chunk stalls on a file system without nameless files: the
    // window closes and says so truly; the copy, once the drive answers,
    // removes its temporary file and records its own line.
    void quitWhileNamedStageStalls()
    {
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        Gate gate;
        StandardError standardError;
        {
            const auto named = RefusedTmpfile(EOPNOTSUPP);
            const auto stall = StalledCopy(gate);
            QTimer::singleShot(200, form, [this] { form->Button2->click(); });
            ModalDialogWatcher watcher;
            form->Button1Click(nullptr);
            QCOMPARE(watcher.seen.size(), 1);
            const QString text = watcher.seen.constFirst().text;
            const QStringList stages =
                QDir(system32).entryList({".~qdr-*.tmp"}, QDir::Files | QDir::Hidden);
            QCOMPARE(stages.size(), 1);
            QVERIFY2(text.endsWith("The copy still holds a temporary file, which it removes as "
                                   "soon as the drive answers:\n" +
                                   system32 + '/' + stages.front()),
                     qPrintable(text));
            QVERIFY(!form->isVisible());
        }
        delete form; // the program ends: the copy is on its own now
        form = nullptr;
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(system32), before, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(standardError.Lines().size(), 2, 10000);
        standardError.Restore();
        QVERIFY2(standardError.Lines().back().contains(": not restored "),
                 qPrintable(standardError.Lines().back()));
        form = new TForm1;
    }

    // A stop after the last look at the cancel, while the rename is slow:
    // the outcome is what happened on disk.
    void stopWhileRenaming_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Quit") << "Quit";
    }
    void stopWhileRenaming()
    {
        QFETCH(QString, how);
        WriteFile(startupFile(), OldBytes);
        const auto slow = SlowRename(std::chrono::milliseconds(1500));
        ProgressWatch progress([&](RestoreProgress* window) {
            if (how == "Cancel")
                window->CancelButton()->click();
            else
                form->Button2->click();
        });
        ModalDialogWatcher watcher;
        StandardError standardError;
        form->Button1Click(nullptr);
        standardError.Restore();
        QVERIFY(progress.shownAfter >= 0);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().text, Restored);
        QCOMPARE(StateOf(system32), QStringList{RestoredState()});
        QVERIFY(standardError.Lines().front().contains(": restored "));
    }

    // A rename that does not come back within the bound: the outcome is not
    // known yet, and said so; the true line follows when it returns.
    void renameStallsPastTheBound()
    {
        WriteFile(startupFile(), OldBytes);
        Gate gate;
        const auto stall =
            Swap<&SysCalls::renameat>([&gate](int a, const char* b, int c, const char* d) {
                gate.Wait();
                return realSysCalls().renameat(a, b, c, d);
            });
        ProgressWatch progress([](RestoreProgress* window) { window->CancelButton()->click(); });
        ModalDialogWatcher watcher;
        StandardError standardError;
        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Error"));
        QCOMPARE(watcher.seen.constFirst().text,
                 "Replacing the start-up file has not finished: the drive does not answer, so the "
                 "tool stopped waiting for it.\n\n" +
                     StartupWindows + "\n(on this computer: " + startupFile() +
                     ")\n\nThe start-up file is either as it was or already holds the repair "
                     "copy. As soon as the drive answers, the tool records which in its log "
                     "(standard error, kept in the system journal).");
        QCOMPARE(standardError.Lines().size(), 1);
        QVERIFY(standardError.Lines().front().contains(": not known yet "));
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(standardError.Lines().size(), 2, 10000);
        standardError.Restore();
        QVERIFY2(standardError.Lines().back().contains(": restored "),
                 qPrintable(standardError.Lines().back()));
        QCOMPARE(StateOf(system32), QStringList{RestoredState()});
    }

public:
    QString startupFile() const { return system32 + "/autoexec.nt"; }
    QString repairCopy() const { return windows + "/repair/autoexec.nt"; }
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
