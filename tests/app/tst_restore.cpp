// "Restore Files" against real folders: which dialog the user sees and the
// exact state both files and the system directory are left in.
#include "ModalDialogWatcher.h"
#include "SysUtils.h"
#include "TApplication.h"
#include "Unit1.h"
#include "WinApi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

class TestRestore;
using Setup = std::function<void(TestRestore*)>;
Q_DECLARE_METATYPE(Setup)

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
        })) << false << "denied";
        QTest::newRow("repair copy empty")
            << Setup(repairCopy([](const QString& path) { WriteFile(path, {}); })) << true << "";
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

    // A write fault part-way through staging must leave the old file whole.
    void writeFaultKeepsTheOldFile()
    {
        WriteFile(windows + "/repair/autoexec.nt", QByteArray(256 * 1024, 'x'));
        WriteFile(startupFile(), OldBytes);
        const QStringList before = StateOf(system32);

        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit small = original;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.constFirst().title, QStringLiteral("Error"));
        QVERIFY(watcher.seen.constFirst().text.contains("into the system directory failed"));
        QCOMPARE(StateOf(system32), before);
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
