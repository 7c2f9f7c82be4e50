// "Restore Files" against real folders, through the real handler: which
// dialogs the user sees, word for word, the line left on standard error, and
// the exact state the system directory is left in. The copy runs in the
// restore helper; faults, stalls and its death come from the helper's test
// build, named on its command line, and waits are gated on events (a step
// reported, the helper at a gate, the progress window shown), never on time.
#include "BuiltHelpers.h"
#include "FifoGate.h"
#include "ModalDialogWatcher.h"
#include "app/Unit1/Unit1.h"
#include "app/helper-process/BusyCursor.h"
#include "app/helper-process/HelperProcess.h"
#include "app/restore/RestoreProgress.h"
#include "app/restore/RestoreWorker.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "winfile/SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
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

// Declared ahead of its definition because Setup takes a pointer to the fixture, while the
// fixture's own data functions use Setup in turn.
class TestRestore;
using Setup = std::function<void(TestRestore*)>;
// QFETCH carries a row's cells in QVariant, so a std::function has to be known as a metatype. The
// macro specialises a Qt template and must stand at global scope, which is why Setup is not in the
// unnamed namespace below.
Q_DECLARE_METATYPE(Setup)

namespace
{

// Written and compared as raw bytes: the CRLF line ends and the literal %SystemRoot% have to come
// through a restore unaltered.
const QByteArray RepairBytes =
    "@echo off\r\nREM repair copy\r\nlh %SystemRoot%\\system32\\dosx\r\n";
// Must differ from RepairBytes, or the folder's state could not tell an untouched start-up file
// from a restored one.
const QByteArray OldBytes = "damaged start-up file";
// Compared as a whole with the dialog's text, so even the doubled space between the sentences
// counts.
const QString Restored = QStringLiteral(
    "System Files have been restored.  Your computer needs to be restarted before Quorvale will "
    "function correctly.");
// The Windows spelling that dialogs show. The path on this computer is told separately, with the
// test's prefix in it, so these two constants hold for any prefix.
const QString StartupWindows = "C:\\windows\\system32\\autoexec.nt";
const QString RepairWindows = "C:\\windows\\repair\\autoexec.nt";

// Every entry of a folder: name, permission bits, DOS attributes and bytes,
// read with plain POSIX.
QStringList StateOf(const QString& folder)
{
    // The list is sorted by name and has one line for each entry, so two snapshots compare with a
    // plain ==, and a stray, missing or renamed file shows up as a difference. Anything that is
    // not a folder is opened for reading, so a FIFO in the folder would block here; the FIFO row
    // puts its pipe into the repair folder, which is not listed.
    QStringList state;
    // Hidden and System are needed to see everything: a stage's name starts with a dot, and a
    // dangling link or a pipe is listed only with System.
    const auto entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QByteArray path = QFile::encodeName(entry.filePath());
        // Zeroed first, so an entry that vanishes before lstat reads as mode 0 and not as leftover
        // stack contents. Because lstat does not follow links, a symbolic link shows its own mode,
        // not its target's.
        struct stat st {
        };
        ::lstat(path.constData(), &st);
        // The dash stands for "no attribute" and survives when getxattr fails or finds an empty
        // value.
        char attribute[64] = "-";
        const ssize_t n = ::getxattr(path.constData(), "user.DOSATTRIB", attribute, 63);
        // An attribute's value comes without a terminator. With n = 4 the zero goes to index 4;
        // with n = -1 or 0 it goes to index 1, right after the dash. At most 63 bytes are read, so
        // index 63 is the highest written.
        attribute[n > 0 ? n : 1] = '\0';
        // The mask drops the file type and keeps the permission bits, printed in octal: a file of
        // mode 0444 gives "autoexec.nt mode=444 dos=- bytes=...".
        QString line = entry.fileName() +
                       QString(" mode=%1 dos=%2").arg(st.st_mode & 07777, 0, 8).arg(attribute);
        // A folder's contents are nested in its own line, so a change deep inside it still alters
        // the one string that is compared.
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

// Has to produce the very format of StateOf for an ordinary file, so a change to one needs the
// same change in the other. The defaults describe a normal restore: the repair copy's bytes, write
// bits gone, and no DOS attribute carried over from the file that was replaced.
QString RestoredState(const QByteArray& bytes = RepairBytes, int mode = 0444,
                      const QString& name = "autoexec.nt")
{
    return QString("%1 mode=%2 dos=- bytes=%3")
        .arg(name)
        .arg(mode, 0, 8)
        .arg(QString(bytes.toHex()));
}

// QVERIFY returns from this function alone: on failure the test is marked as failed, but the
// caller runs on. An existing file is truncated and keeps its mode and extended attributes, while
// empty bytes make an empty file. The data is flushed when the QFile goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Standard error, redirected to a file for the length of a scope; the copy's
// process inherits it, so its lines land there too.
class StandardError
{
public:
    StandardError()
    {
        // Should the file not open, QVERIFY leaves the constructor with saved still at -1, and
        // Restore then has nothing to undo. Descriptor 2 itself is replaced, not a stream object,
        // which is what lets a child process inherit the redirection.
        QVERIFY(file.open());
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    ~StandardError() { Restore(); }
    void Restore()
    {
        // May be called more than once. Tests call it as soon as the expected lines are in, and
        // the destructor covers those that return early on a failed check; after the first call
        // saved is -1 and later calls do nothing.
        if (saved < 0)
            return;
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
    // Our own lines (not Qt's), without the program's name.
    QStringList Lines()
    {
        // Opened afresh by name, so reading starts at the beginning and does not move the offset
        // that writers share. This allows calls while the redirection is still in force, as the
        // tests that poll for a second line do.
        QFile read(file.fileName());
        QStringList lines;
        if (!read.open(QIODevice::ReadOnly))
            return lines;
        // The prefix "quorvale-dos-repair: " is 21 characters long, hence mid(21). Lines without
        // it, such as Qt's warnings, are dropped, so counts of lines mean outcomes recorded.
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
    // The poll runs off a timer, so it works only while an event loop turns, which happens inside
    // Button1Click. The object must therefore exist before the click, and its clock counts from
    // construction, not from the click.
    explicit ProgressWatch(std::function<void(RestoreProgress*)> onSight = {})
        : onSight(std::move(onSight))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ProgressWatch::Poll);
        timer->start(10);
        clock.start();
    }

    // Stays at -1 until the window has been seen, so a value of 0 or more proves that it appeared.
    // The other fields mean something only then.
    qint64 shownAfter = -1; // ms
    QString lastText;
    int largestValue = -1;
    // Once true it stays true: a modal widget seen active at any one poll while the progress
    // window is visible is enough.
    bool modal = false;
    QString barName;
    QFont font;

private:
    void Poll()
    {
        // The window is looked for among the top-level widgets, not below the form, because it has
        // no parent there. The fields are refreshed at each poll and keep their last values after
        // the window has gone.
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
            // shownAfter is set before the callback runs. A callback that sends keys or clicks can
            // let events through and re-enter Poll, which must not call it a second time. The
            // fields above are already filled in by then, so a callback may read lastText.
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

// Qt Test runs the private slots as tests and wraps each row in init and cleanup, so a row gets
// its own prefix, folders and main form. A data function runs once, before the first init of its
// test, so its rows cannot hold real paths: they carry placeholders and functions that take the
// fixture, both resolved when the row runs. Helpers are kept out of the slots section, or they
// would be run as tests too.
class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Starts the row from helpers without faults; a test adds its own through UseFaults just
        // before the click.
        UseBuiltHelpers();
        prefix.reset(new QTemporaryDir);
        // Set before the form is made, so whatever looks for the installation, in the constructor
        // or later, finds this row's prefix and not the user's own.
        qputenv("WINEPREFIX", prefix->path().toLocal8Bit());
        windows = prefix->path() + "/drive_c/windows";
        system32 = windows + "/system32";
        QVERIFY(QDir().mkpath(system32));
        QVERIFY(QDir().mkpath(windows + "/repair"));
        WriteFile(repairCopy(), RepairBytes);
        // Fixes the mode at 0644 whatever the umask is. The rows expect the restored file to have
        // the repair copy's mode without its write bits, so 0644 becomes the 0444 that
        // RestoredState assumes.
        QVERIFY(QFile::setPermissions(repairCopy(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
        form = new TForm1;
        form->show();
    }
    void cleanup()
    {
        // The form goes first, then the wait for stages to vanish, and the folder last: a helper
        // still finishing would otherwise lose the directory it is working in. Deleting a null
        // form is harmless, which the test that ends the program early relies on.
        delete form;
        form = nullptr;
        // Copies left behind by a test end before their folder goes.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(system32).entryList({".~qdr-*"}, QDir::Hidden | QDir::Files).isEmpty(), 30000);
        // Read-only files and folders must not stop the temporary folder from going.
        namespace fs = std::filesystem;
        // The body runs before the iterator steps into an entry, so a folder closed to its owner
        // is opened up in time to be listed. Links are skipped because chown and permissions would
        // follow them and act on the target.
        for (const auto& entry : fs::recursive_directory_iterator(prefix->path().toStdString()))
            if (!entry.is_symlink()) {
                // Undoes the row that gives the system directory to another user. For entries that
                // already belong to the caller it changes nothing.
                if (::chown(entry.path().c_str(), ::geteuid(), ::getegid()) != 0)
                    qWarning("could not take back %s", entry.path().c_str());
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        prefix.reset();
    }

    // One row a fault of the helper's disk, run through the real handler:
    // the dialogs in order with their exact words, the outcome on standard
    // error, and the state of the system directory afterwards.
    void faults_data()
    {
        // Five cells make a row: what to prepare, what the helper is told to do wrong, the dialogs
        // in order, the start of the recorded line, and the folder afterwards. Placeholders are
        // filled in by faults() and UseFaults, since neither the prefix nor a stage's name exists
        // while the table is built.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("faults");  // %R: the repair copy's path
        QTest::addColumn<QStringList>("dialogs"); // "Title: text", with %P the prefix
        QTest::addColumn<QString>("recorded");    // the start of the line, with %P the prefix
        QTest::addColumn<QStringList>("state");   // of system32; empty: as before

        const Setup none = [](TestRestore*) {};
        const Setup oldFile = [](TestRestore* t) { WriteFile(t->startupFile(), OldBytes); };
        // Clears the repair copy's name first, because a link, FIFO or folder cannot be made where
        // a file already stands. make is captured by value, as the row outlives this function. The
        // old start-up file is written last, so a failing row has something that must stay as it
        // was.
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

        QTest::newRow("no start-up file") << none << QStringList() << QStringList{restored}
                                          << restoredLine << QStringList{RestoredState()};
        // The attribute sits on the file to be replaced, and the expected state says dos=-: the
        // restored file is a new one and does not inherit it. Length 4 covers the text without its
        // terminator.
        QTest::newRow("writable start-up file with DOS attributes") << Setup([](TestRestore* t) {
            WriteFile(t->startupFile(), OldBytes);
            ::setxattr(QFile::encodeName(t->startupFile()).constData(), "user.DOSATTRIB", "0x26", 4,
                       0);
        }) << QStringList() << QStringList{restored} << restoredLine
                                                                    << QStringList{RestoredState()};
        // The existing spelling is found without regard to case and kept. The state holds exactly
        // one entry, so a second file in small letters beside it would fail the row.
        QTest::newRow("start-up file spelled in capitals")
            << Setup([](TestRestore* t) { WriteFile(t->system32 + "/AUTOEXEC.NT", OldBytes); })
            << QStringList() << QStringList{restored}
            << "installation %P: restored %P/drive_c/windows/system32/AUTOEXEC.NT"
            << QStringList{RestoredState(RepairBytes, 0444, "AUTOEXEC.NT")};
        QTest::newRow("repair copy empty")
            << repair([](const QString& path) { WriteFile(path, {}); }) << QStringList()
            << QStringList{restored} << restoredLine << QStringList{RestoredState(QByteArray())};
        // The link is followed: the result is an ordinary file with the target's bytes. Mode 0400
        // comes from the target, whose mode is also 0400; a link put in its place would be listed
        // with mode 777.
        QTest::newRow("repair copy links to a file, only its owner may read it")
            << repair([](const QString& path) {
                   WriteFile(path + ".real", RepairBytes);
                   QVERIFY(QFile::setPermissions(path + ".real", QFile::ReadOwner));
                   QVERIFY(QFile::link(path + ".real", path));
               })
            << QStringList() << QStringList{restored} << restoredLine
            << QStringList{RestoredState(RepairBytes, 0400)};
        // Replacing a file by rename needs write permission on the folder, not on the file, so the
        // system would allow this one. The refusal is the tool's own rule, and it is what a second
        // restore over a finished one meets.
        QTest::newRow("read-only start-up file")
            << Setup([](TestRestore* t) {
                   WriteFile(t->startupFile(), OldBytes);
                   QVERIFY(QFile::setPermissions(t->startupFile(), QFile::ReadOwner));
               })
            << QStringList()
            << QStringList{failed + "Replacing the start-up file failed.\n\n" + startupWhere +
                           "\n\nReason: Access is denied.\nThe present start-up file is read-only, "
                           "as a restore leaves it; clear its read-only attribute to restore it "
                           "again.\n\n" +
                           asItWas}
            << notRestored + "System Files could not be restored. Replacing" << QStringList();
        // The file inside lets the nested listing show that the folder's contents were left alone,
        // not merely its name.
        QTest::newRow("folder named autoexec.nt")
            << Setup([](TestRestore* t) {
                   QVERIFY(QDir().mkpath(t->startupFile()));
                   WriteFile(t->startupFile() + "/keep.txt", "kept");
               })
            << QStringList()
            << QStringList{failed + "Replacing the start-up file failed.\n\n" + startupWhere +
                           "\n\nReason: Access is denied.\nA folder of that name is in the "
                           "way.\n\nNothing was changed."}
            << notRestored << QStringList();
        // This row and the next share the system's text, "No such file or directory", but not the
        // Windows reason: a missing file in an existing folder is "file", a missing folder is
        // "path".
        QTest::newRow("repair copy missing")
            << repair([](const QString&) {}) << QStringList()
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
            << QStringList()
            << QStringList{failed + "The repair copy could not be found.\n\n" + repairWhere +
                           "\n\nReason: The system cannot find the path specified. (No such file "
                           "or directory)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        // Opening a FIFO for reading normally waits for a writer, and none comes here, so the row
        // also shows that the tool does not hang on one.
        QTest::newRow("repair copy is a FIFO")
            << repair([](const QString& path) {
                   QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0644), 0);
               })
            << QStringList()
            << QStringList{failed + "The repair copy cannot be read.\n\n" + repairWhere +
                           "\n\nReason: The request is not supported.\nIt is a named pipe (FIFO), "
                           "not an ordinary file.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("repair copy is a folder")
            << repair([](const QString& path) { QVERIFY(QDir().mkpath(path)); }) << QStringList()
            << QStringList{failed + "The repair copy cannot be read.\n\n" + repairWhere +
                           "\n\nReason: Access is denied.\nIt is a folder, not a file.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        // In this table no-copy-range goes with the faults on plain reads and writes. The gated
        // tests further down hold the copy at copy_file_range instead.
        QTest::newRow("disk full")
            << oldFile << QStringList{"no-copy-range", "write-fails=ENOSPC"}
            << QStringList{failed + "Writing the copy into the system directory failed.\n\n" +
                           startupWhere +
                           "\n\nReason: There is not enough space on the disk. (No space left on "
                           "device)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        QTest::newRow("reading the repair copy fails")
            << oldFile << QStringList{"no-copy-range", "read-fails=EIO"}
            << QStringList{failed + "Reading the repair copy failed.\n\n" + repairWhere +
                           "\n\nReason: The system cannot read from the specified device. "
                           "(Input/output error)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        // The place named is the folder, not the start-up file, since the step that fails is
        // making a new file in it.
        QTest::newRow("read-only file system")
            << oldFile << QStringList{"tmpfile-refused=EROFS"}
            << QStringList{failed +
                           "Preparing the new start-up file in the system directory "
                           "failed.\n\nC:\\windows\\system32\n(on this computer: "
                           "%P/drive_c/windows/system32)\n\nReason: Access is denied. (Read-only "
                           "file system)\n\n" +
                           asItWas}
            << notRestored << QStringList();
        // The copy is made larger than usual, 1 << 20 or 1,048,576 bytes, so that there is a
        // middle for the change to fall into. No system call fails here, so the dialog has advice
        // where other rows have a reason.
        QTest::newRow("repair copy changes mid-copy")
            << Setup([](TestRestore* t) {
                   WriteFile(t->repairCopy(), QByteArray(1 << 20, 'r'));
                   WriteFile(t->startupFile(), OldBytes);
               })
            << QStringList{"no-copy-range", "source-grows=%R"}
            << QStringList{failed + "The repair copy changed while it was copied.\n\n" +
                           repairWhere +
                           "\n\nSomething wrote to it or replaced it meanwhile; try again once "
                           "nothing else uses it.\n\n" +
                           asItWas}
            << notRestored << QStringList();
        // After the rename there is no way back, so the title is an error while the state is the
        // restored one. The dialog must not claim that nothing was changed.
        QTest::newRow("folder flush fails after the rename")
            << oldFile << QStringList{"folder-flush-fails"}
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
        // The one row with two dialogs: the warning comes first, then the usual message. It still
        // leaves a single recorded line, with the warning added at its end, and the form closes as
        // after any success.
        QTest::newRow("no permission bits")
            << oldFile << QStringList{"no-permission-bits"}
            << QStringList{"Warning: This file system could not mark the new start-up file "
                           "read-only:\n\n" +
                               startupWhere +
                               "\n\nIt holds the repair copy, but other programs can change it, "
                               "and a later restore will replace it without asking.",
                           restored}
            << restoredLine + "; This file system could not mark"
            << QStringList{RestoredState(RepairBytes, 0600)};
        // Refusing the nameless temporary file forces a stage with a name, which can then be left
        // behind. The state "%S" selects a special check in faults(), because the random name
        // cannot be written down here. The dialog leaves out "Nothing was changed", as a new file
        // remains.
        QTest::newRow("temporary file that cannot be removed")
            << oldFile
            << QStringList{"tmpfile-refused=EOPNOTSUPP", "no-copy-range", "write-fails=ENOSPC",
                           "stage-removal-fails"}
            << QStringList{failed + "Writing the copy into the system directory failed.\n\n" +
                           startupWhere +
                           "\n\nReason: There is not enough space on the disk. (No space left on "
                           "device)\n\nThe start-up file is as it was:\n" +
                           StartupWindows +
                           "\n\nA temporary file was left behind; you may delete it:\n%S"}
            << notRestored << QStringList{"%S", "autoexec.nt"};
        // Giving a folder to another user takes root's rights, so the row exists only in a run as
        // root. The expected text relies on user 65534 being called nobody.
        if (::geteuid() == 0) {
            // Another user's system directory, in an installation whose top
            // folder is the caller's.
            QTest::newRow("system directory of another user")
                << Setup([](TestRestore* t) {
                       WriteFile(t->startupFile(), OldBytes);
                       QVERIFY(::chown(QFile::encodeName(t->system32).constData(), 65534, 65534) ==
                               0);
                   })
                << QStringList()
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
        // The copy's process killed (the out-of-memory killer, a user) at each
        // step: what the dialog says is what the disk holds.
        const QString killed = "The copy's process was ended by signal 9 (Killed).\n\n";
        // Told only where the stage had a name when the process died. A nameless file has no
        // directory entry and disappears with its last open descriptor, so there is nothing to
        // remove or report.
        const QString removed = "\n\nThe temporary file it had begun was removed:\n%S";
        const QString replacedUnconfirmed =
            "Error: System Files were restored, but not confirmed on disk.\n\n" + killed +
            startupWhere +
            "\n\nThe start-up file already holds the repair copy and is read-only. Should the "
            "computer stop before the disk has caught up, run this tool again after the restart.";
        // Same step, two kinds of stage: the nameless one leaves no trace, while the named one in
        // the next row has to be removed by the tool, because the killed process no longer can.
        QTest::newRow("killed while copying, nameless stage")
            << oldFile << QStringList{"kill-at=Copy"}
            << QStringList{failed + killed + startupWhere + "\n\n" + asItWas} << notRestored
            << QStringList();
        QTest::newRow("killed while copying, named stage")
            << oldFile << QStringList{"tmpfile-refused=EOPNOTSUPP", "kill-at=Copy"}
            << QStringList{failed + killed + startupWhere + "\n\n" + asItWas + removed}
            << notRestored << QStringList();
        // Even a nameless stage must be given a name before it can be renamed over an existing
        // file. Killed at this point it leaves one behind, so the dialog tells of its removal here
        // too.
        QTest::newRow("killed before the rename, nameless stage")
            << oldFile << QStringList{"kill-before-rename"}
            << QStringList{failed + killed + startupWhere + "\n\n" + asItWas + removed}
            << notRestored << QStringList();
        QTest::newRow("killed before the rename, named stage")
            << oldFile << QStringList{"tmpfile-refused=EOPNOTSUPP", "kill-before-rename"}
            << QStringList{failed + killed + startupWhere + "\n\n" + asItWas + removed}
            << notRestored << QStringList();
        // The helper dies without reporting success, yet the rename has taken effect. The outcome
        // has to come from what the folder holds, not from the last report.
        QTest::newRow("killed during the rename")
            << oldFile << QStringList{"kill-after-rename"} << QStringList{replacedUnconfirmed}
            << "installation %P: restored, not confirmed on disk "
               "%P/drive_c/windows/system32/autoexec.nt: "
            << QStringList{RestoredState()};
        QTest::newRow("killed after the rename, named stage")
            << oldFile << QStringList{"tmpfile-refused=EOPNOTSUPP", "kill-at=FlushFolder"}
            << QStringList{replacedUnconfirmed}
            << "installation %P: restored, not confirmed on disk "
               "%P/drive_c/windows/system32/autoexec.nt: "
            << QStringList{RestoredState()};
        // Its reports broke off after the copy: the read-only attribute is
        // told as the disk has it, not as the last report left it.
        QTest::newRow("reports broken after the copy, killed after the rename")
            << oldFile << QStringList{"reports-break-at=Copy", "kill-at=FlushFolder"}
            << QStringList{replacedUnconfirmed}
            << "installation %P: restored, not confirmed on disk "
               "%P/drive_c/windows/system32/autoexec.nt: "
            << QStringList{RestoredState()};

        // The tool's own restore helper at fault (%H: where it was looked
        // for): told as the tool's installation, with nothing changed.
        const QString notStarted =
            failed + "The tool's restore helper could not be started.\n\n%H\n\nReason: ";
        const QString reinstall =
            ".\nThe tool's installation is incomplete or damaged; reinstall the "
            "quorvale-dos-repair package.\n\nNothing was changed.";
        // Unlike notRestored, this line names the start-up file by its Windows path alone, since
        // the restore never got as far as working out where the file is.
        const QString helperNotRestored =
            "installation %P: not restored C:\\windows\\system32\\autoexec.nt: System Files "
            "could not be restored. The tool's restore helper";
        QTest::newRow("restore helper missing")
            << oldFile << QStringList{"helper=%P/no-such-helper"}
            << QStringList{notStarted + "No such file or directory" + reinstall}
            << helperNotRestored << QStringList();
        // WriteFile gives no execute permission, so starting the file fails with "Permission
        // denied", for root as well: root too needs at least one execute bit. This is the
        // difference from the row before, where no file exists.
        QTest::newRow("restore helper not executable")
            << Setup([](TestRestore* t) {
                   WriteFile(t->startupFile(), OldBytes);
                   WriteFile(t->prefix->path() + "/restore", "#!/bin/sh\n");
               })
            << QStringList{"helper=%P/restore"}
            << QStringList{notStarted + "Permission denied" + reinstall} << helperNotRestored
            << QStringList();
        QTest::newRow("restore helper ends before the restore")
            << oldFile << QStringList{"end-before-restore=3"}
            << QStringList{failed +
                           "The tool's restore helper ended before it began the restore (exit "
                           "status 3).\n\n%H\n\nRun the tool again; should this happen again, "
                           "reinstall the quorvale-dos-repair package.\n\nNothing was changed."}
            << helperNotRestored << QStringList();
    }
    // Runs one row: prepare, take a snapshot, restore through the button's handler, then compare
    // dialogs, recorded line and folder. The snapshot has to follow setup, or the row's own
    // preparations would count as changes made by the restore.
    void faults()
    {
        QFETCH(Setup, setup);
        QFETCH(QStringList, faults);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, recorded);
        QFETCH(QStringList, state);
        setup(this);
        const QStringList before = StateOf(system32);
        // The stage a restore names (the first report that has one), to
        // tell it in the words of a dialog once it is gone.
        QString stage;
        // Connected before the click, as the stage's name may be gone from the folder by the time
        // the handler returns. Only the first non-empty name is kept.
        connect(Worker(), &RestoreWorker::Reported, this, [&](const REPLACE_REPORT& soFar) {
            if (stage.isEmpty())
                stage = QString::fromStdString(soFar.stagePath);
        });

        ModalDialogWatcher watcher;
        StandardError standardError;
        UseFaults(faults);
        // The handler returns once the restore has ended and its dialogs are closed, so the checks
        // below can follow directly without waiting.
        form->Button1Click(nullptr);
        standardError.Restore();

        // A stage left behind is known by its name only afterwards.
        const QStringList stages =
            QDir(system32).entryList({".~qdr-*.tmp"}, QDir::Files | QDir::Hidden);
        // A stage still in the folder takes precedence over the reported name, since this is the
        // path that the check below deletes.
        if (!stages.isEmpty())
            stage = system32 + '/' + stages.front();
        // Asked for after UseFaults, which may have put another program in the helper's place; the
        // dialog must name the one that was tried.
        const QString helper =
            QString::fromStdString(HelperProcess::Command(HelperProcess::Kind::Restore).front());
        // Takes the text by value because replace edits in place, and the row's own strings are to
        // stay as they are.
        const auto fill = [&](QString text) {
            return text.replace("%H", helper).replace("%P", prefix->path()).replace("%S", stage);
        };
        // A stage's name is random: told as %S wherever it shows.
        const QRegularExpression stageName(QRegularExpression::escape(system32) +
                                           R"(/\.~qdr-[0-9a-f]{16}\.tmp)");
        if (stage.isEmpty())
            stage = system32 + "/.~qdr-<stage>.tmp";
        QStringList seen;
        for (const ModalDialogWatcher::Seen& dialog : watcher.seen) {
            seen << QString(dialog.title + ": " + dialog.text).replace(stageName, stage);
            QCOMPARE(dialog.buttons, QStringList{"OK"});
            QVERIFY(dialog.centredOverParent);
        }
        QStringList expected;
        for (const QString& dialog : dialogs)
            expected << fill(dialog);
        // Compares whole lists, so a missing, extra or swapped dialog fails just as a changed word
        // does.
        QCOMPARE(seen, expected);
        const QStringList lines = standardError.Lines();
        // One restore leaves exactly one line, whatever its outcome. Only the start of it is
        // compared, as the rest can hold further detail.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().startsWith(fill(recorded)), qPrintable(lines.front()));
        // The last dialog decides: after "Information" the form has closed, after an error it
        // stays open for another try.
        QCOMPARE(form->isVisible(), !dialogs.back().startsWith("Information"));
        // Three kinds of expectation: an empty list means the folder equals the snapshot, "%S"
        // means one leftover stage beside an unchanged start-up file, and anything else is the
        // exact listing. In the second case the stage sorts first because of its leading dot, so
        // back() is the start-up file.
        if (state.isEmpty()) {
            QCOMPARE(StateOf(system32), before);
        } else if (state.front() == "%S") {
            QCOMPARE(stages.size(), 1);
            QCOMPARE(StateOf(system32).size(), 2);
            QCOMPARE(StateOf(system32).back(), before.back());
            // Removed here because cleanup waits for stages to vanish, and nobody else would
            // delete this one.
            QFile::remove(stage);
        } else {
            QCOMPARE(StateOf(system32), state);
        }
    }

    // A copy that takes a while: the busy pointer, then the progress window
    // with the bytes copied, which leaves the main window live.
    void longCopyShowsProgress()
    {
        // 16 << 20 is 16,777,216 bytes. The gate holds the copy until the window has been seen, so
        // the size is not what makes it slow enough.
        constexpr qint64 Size = 16 << 20;
        WriteFile(repairCopy(), QByteArray(Size, 'r'));
        WriteFile(startupFile(), OldBytes);
        FifoGate gate;
        // The program's font is its main form's; the progress window, one of
        // its own, keeps the one the user's desktop asks for.
        const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // Five points larger than the desktop's font, so that a progress window which took over
        // the application's font would be told apart from one that did not.
        QFont formFont = desktop;
        formFont.setPointSizeF(desktop.pointSizeF() + 5);
        QApplication::setFont(formFont);
        // A failed check returns from the test early; the guard still puts the font back, so later
        // tests do not run with the larger one.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(desktop); });
        // Not at once: a copy over before the pointer could be seen would only make it flicker.
        int cursorAtOnce = -1;
        // Runs at the first turn of the event loop inside the click. It records -2 for "looked and
        // found no override cursor", which differs from the initial -1, "never looked".
        QTimer::singleShot(0, this, [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorAtOnce = cursor ? int(cursor->shape()) : -2;
        });
        int cursorWhenShown = -1;
        QString textWhenShown;
        // The callback refers to the object being initialised. That works because it is called
        // from the event loop later, never during construction.
        ProgressWatch progress([&](RestoreProgress*) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorWhenShown = cursor ? int(cursor->shape()) : -1;
            textWhenShown = progress.lastText;
            // The copy is let go only after the helper has arrived at the gate and the window's
            // state has been noted, so what was noted belongs to a copy still under way.
            QVERIFY(gate.AwaitReached());
            gate.Open();
        });
        int barWhenCopied = -1;
        // The report of SetAttributes marks the end of the copying, and the bar must be full by
        // then. Its scale is 1000 parts, not bytes: 16,777,216 of 16,777,216 bytes gives 1000.
        // Progress() can be null, so it is tested first.
        connect(Worker(), &RestoreWorker::Reported, this, [&](const REPLACE_REPORT& soFar) {
            if (soFar.step == ReplaceStep::SetAttributes && Worker()->Progress())
                barWhenCopied = Worker()->Progress()->value();
        });
        ModalDialogWatcher watcher;
        UseFaults({gate.Fault("copy_file_range").c_str(), "slow-copy=10"});
        form->Button1Click(nullptr);

        QVERIFY(progress.shownAfter >= 0);
        QCOMPARE(progress.font, desktop);
        QCOMPARE(cursorAtOnce, -2);
        QCOMPARE(cursorWhenShown, int(Qt::BusyCursor));
        // The busy pointer is an override that has to be taken back; left in place it would stay
        // over the whole application.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(textWhenShown.endsWith(" of " + QLocale().formattedDataSize(Size)),
                 qPrintable(textWhenShown));
        QCOMPARE(barWhenCopied, 1000);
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
        FifoGate gate;
        // The first key goes to the window, where it would set off a default button, and the
        // second straight to Cancel. The gate is still shut for both, so the copy cannot have
        // finished before they arrive.
        ProgressWatch progress([&](RestoreProgress* window) {
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window->CancelButton(), Qt::Key_Return);
            QVERIFY(gate.AwaitReached());
            gate.Open();
        });
        ModalDialogWatcher watcher;
        UseFaults({gate.Fault("copy_file_range").c_str()});
        form->Button1Click(nullptr);
        QVERIFY(progress.shownAfter >= 0);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().text, Restored);
    }

    // Cancel in the progress window, Escape, "Quit" and a close request each
    // stop the copy with nothing changed and say so; the last two then close.
    // The copy waits at a gate until the stop has been made.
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
        FifoGate gate;
        // Cancel and Escape need the window, so they are done when it first shows. The gate opens
        // only afterwards: were it opened first, the copy could finish and there would be nothing
        // left to stop.
        ProgressWatch progress([&](RestoreProgress* window) {
            if (how == "Cancel")
                window->CancelButton()->click();
            if (how == "Escape")
                QTest::keyClick(window, Qt::Key_Escape);
            gate.Open();
        });
        // Quit and the close request act on the main form and are tied to the report of the copy
        // step. AwaitReached is asked only for that step and makes sure that the helper is really
        // inside the copy when the stop arrives.
        connect(Worker(), &RestoreWorker::Reported, this, [&](const REPLACE_REPORT& soFar) {
            if (soFar.step != ReplaceStep::Copy || !gate.AwaitReached())
                return;
            if (how == "Quit")
                form->Button2->click();
            if (how == "close")
                form->close();
            if (how == "Quit" || how == "close")
                gate.Open();
        });
        ModalDialogWatcher watcher;
        StandardError standardError;
        UseFaults({gate.Fault("copy_file_range").c_str()});
        form->Button1Click(nullptr);
        standardError.Restore();

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
        QCOMPARE(watcher.seen.constFirst().text,
                 "The restore was cancelled; System Files were not restored.\n\nNothing was "
                 "changed. The start-up file is as it was:\n" +
                     StartupWindows);
        // Cancel and Escape end the restore and leave the program open; Quit and the close request
        // go through once the dialog has been answered.
        QCOMPARE(form->isVisible(), windowStays);
        QCOMPARE(StateOf(system32), before);
        QCOMPARE(standardError.Lines().size(), 1);
        QVERIFY(standardError.Lines().front().contains(": not restored "));
    }

    // A copy whose read never returns (the gate stays shut until the dialog
    // is over): the stop ends the wait, says truly that nothing was changed,
    // and once the copy does return it publishes nothing, removes its stage
    // and its end is recorded: by the window while it lives, else by the
    // copy itself.
    void stalledCopyLeftBehind_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("namedStage");
        QTest::addColumn<QString>("ending"); // of the dialog's text
        QTest::newRow("Cancel, nameless stage")
            << "Cancel" << false
            << "The restore was cancelled; System Files were not restored.\n\nThe copy did not go "
               "on, so the tool stopped waiting for it:\n" +
                   RepairWindows + "\n\nNothing was changed. The start-up file is as it was:\n" +
                   StartupWindows;
        QTest::newRow("Quit, named stage")
            << "Quit" << true
            << "The copy still holds a temporary file, which it removes as soon as the drive "
               "answers:\n%S";
    }
    void stalledCopyLeftBehind()
    {
        QFETCH(QString, how);
        QFETCH(bool, namedStage);
        QFETCH(QString, ending);
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);
        FifoGate gate;
        // Set up before the click so that the helper inherits the redirected descriptor. It stays
        // in force past the dialog, because the second line comes only after the gate opens.
        StandardError standardError;
        ProgressWatch progress([&](RestoreProgress* window) {
            if (how == "Cancel")
                window->CancelButton()->click();
        });
        // For Quit the stop waits until the helper is at the gate; a stage with a name already
        // exists then, which the dialog's ending must mention.
        connect(Worker(), &RestoreWorker::Reported, this, [&](const REPLACE_REPORT& soFar) {
            if (how == "Quit" && soFar.step == ReplaceStep::Copy && gate.AwaitReached())
                form->Button2->click();
        });
        ModalDialogWatcher watcher;
        QStringList faults{gate.Fault("copy_file_range").c_str()};
        // Without this fault the stage has no name and cannot be seen in the folder, so the dialog
        // has no leftover to tell of.
        if (namedStage)
            faults << "tmpfile-refused=EOPNOTSUPP";
        UseFaults(faults);
        form->Button1Click(nullptr);

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Warning"));
        const QStringList stages =
            QDir(system32).entryList({".~qdr-*.tmp"}, QDir::Files | QDir::Hidden);
        QCOMPARE(stages.size(), namedStage ? 1 : 0);
        const QString text = watcher.seen.constFirst().text;
        // Only the ending is compared. %S is filled from the folder itself, so the dialog has to
        // name the very file that is still there.
        QVERIFY2(text.endsWith(QString(ending).replace(
                     "%S", stages.isEmpty() ? QString() : system32 + '/' + stages.front())),
                 qPrintable(text));
        QCOMPARE(form->isVisible(), how == "Cancel");
        if (how == "Quit") {
            // Deleting the form takes the worker with it, leaving no one in this process to record
            // the end. The pointer is cleared so that cleanup does not delete it again.
            delete form; // the program ends: the copy is on its own now
            form = nullptr;
        }
        gate.Open();
        // The first line was written when the tool stopped waiting, the second when the copy
        // really ended. Polling is needed, as the helper goes on by itself once the gate is open.
        QTRY_COMPARE_WITH_TIMEOUT(standardError.Lines().size(), 2, 30000);
        // Hidden files are part of the state, so this also waits for a named stage to be gone.
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(system32), before, 30000);
        standardError.Restore();
        QVERIFY2(standardError.Lines().back().contains(": not restored ") &&
                     standardError.Lines().back().contains("The restore was cancelled"),
                 qPrintable(standardError.Lines().back()));
    }

    // A stop once the rename is under way (the helper waits in it): the
    // rename finishes and the outcome is what happened on disk.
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
        FifoGate gate;
        QString shownWhenStopped;
        // With the helper held inside renameat, the window shows during the rename, and the stop
        // lands when it is too late to undo anything. The label is read before the gate opens, so
        // it is the text a user would see while waiting.
        ProgressWatch progress([&](RestoreProgress* window) {
            QVERIFY(gate.AwaitReached());
            if (how == "Cancel")
                window->CancelButton()->click();
            else
                form->Button2->click();
            shownWhenStopped = window->labelText();
            gate.Open();
        });
        ModalDialogWatcher watcher;
        StandardError standardError;
        UseFaults({gate.Fault("renameat").c_str()});
        form->Button1Click(nullptr);
        standardError.Restore();
        QVERIFY(progress.shownAfter >= 0);
        QCOMPARE(shownWhenStopped,
                 QStringLiteral("Finishing: the new start-up file is taking its place…"));
        QCOMPARE(watcher.seen.size(), 1);
        // Although a stop was asked for, the message is the one for success, because the new file
        // did take its place.
        QCOMPARE(watcher.seen.constFirst().text, Restored);
        QCOMPARE(StateOf(system32), QStringList{RestoredState()});
        QVERIFY(standardError.Lines().front().contains(": restored "));
    }

    // A rename that does not come back within the bound: the outcome is not
    // known yet, and said so; the true line follows when it returns.
    void renameStallsPastTheBound()
    {
        WriteFile(startupFile(), OldBytes);
        FifoGate gate;
        // The gate is deliberately left shut here. The click returns because the tool gives up
        // waiting, not because the rename has finished.
        ProgressWatch progress([&](RestoreProgress* window) {
            QVERIFY(gate.AwaitReached());
            window->CancelButton()->click();
        });
        ModalDialogWatcher watcher;
        StandardError standardError;
        UseFaults({gate.Fault("renameat").c_str()});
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
        // Read while the redirection is still on: at this point there must be just the provisional
        // line, and the final one may come only after the gate opens.
        QCOMPARE(standardError.Lines().size(), 1);
        QVERIFY(standardError.Lines().front().contains(": not known yet "));
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(standardError.Lines().size(), 2, 30000);
        standardError.Restore();
        QVERIFY2(standardError.Lines().back().contains(": restored "),
                 qPrintable(standardError.Lines().back()));
        // The held rename does take effect in the end, even though Cancel was pressed, and the
        // second line has to agree with that.
        QCOMPARE(StateOf(system32), QStringList{RestoredState()});
    }

public:
    // The host path in small letters. The row with the capital spelling builds its own path from
    // system32.
    QString startupFile() const { return system32 + "/autoexec.nt"; }
    QString repairCopy() const { return windows + "/repair/autoexec.nt"; }
    QString windows;
    QString system32;

private:
    // Looked up anew at each call and found only while the form lives. Tests connect to it before
    // the click, so the worker has to exist from the form's construction on.
    RestoreWorker* Worker() const { return form->findChild<RestoreWorker*>(); }

    // The next restore's helper: its test build with these faults (%R: the
    // repair copy's path).
    // "helper=PATH" (%P: the prefix) puts that program in the helper's place.
    void UseFaults(const QStringList& faults)
    {
        // Call it after the fixture's files are in place and before the click. The loops copy each
        // fault because replace changes the string itself.
        std::vector<std::string> named;
        for (QString fault : faults)
            named.push_back(fault.replace("%R", repairCopy()).toStdString());
        UseBuiltHelpers(named);
        // Done after UseBuiltHelpers, so that the substituted program is the one that stays in
        // force. "helper=" has 7 characters, hence mid(7); for "helper=%P/restore" what remains
        // becomes the restore file in this row's prefix.
        for (QString fault : faults)
            if (fault.startsWith("helper="))
                HelperProcess::SetCommandForTests(
                    HelperProcess::Kind::Restore,
                    {fault.mid(7).replace("%P", prefix->path()).toStdString()});
    }

    // Reset by init and cleanup; releasing it removes the folder from disk, so nothing may use the
    // prefix after that.
    QScopedPointer<QTemporaryDir> prefix;
    TForm1* form = nullptr;
};

// Written out instead of using QTEST_MAIN because the forms need a TApplication, which has to
// exist before any widget is made. The exit status comes from qExec: zero when no test failed.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TestRestore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restore.moc"
