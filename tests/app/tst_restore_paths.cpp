// What the restore makes of the directories Windows reports. Each case
// chooses what the handler is told through the layer's directory hook.
#include "BuiltHelpers.h"
#include "ModalDialogWatcher.h"
#include "app/Unit1/Unit1.h"
#include "vcl/TApplication.h"
#include "winfile/DirectoryNames.h"
#include "winfile/WinApi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>

namespace
{

// Presses the form's button against a throwaway Wine prefix and checks both the dialogue and the
// files that result. For each row `init` builds a fresh `drive_c` and points `WINEPREFIX` at it,
// then the test fixes what the two directory look-ups report, lists the drive, clicks and lists
// again. The watcher has to exist before the click, since its record is read as soon as the click
// returns. `LookUpFails` stands in a row for a look-up that reports nothing; its angle brackets
// cannot occur in a Windows path.
const QString LookUpFails = "<fails>";

// The text a directory look-up reports, or nothing: the look-up fails.
std::optional<std::string> Reported(const QString& directory)
{
    if (directory == LookUpFails)
        return std::nullopt;
    return directory.toStdString();
}

} // namespace

class TestRestorePaths : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        prefix.reset(new QTemporaryDir);
        qputenv("WINEPREFIX", prefix->path().toLocal8Bit());
        driveC = prefix->path() + "/drive_c";
        QVERIFY(QDir().mkpath(driveC + "/windows/system32"));
        QVERIFY(QDir().mkpath(driveC + "/windows/repair"));
        QVERIFY(QDir().mkpath(driveC + "/repair"));
        // Each copy holds its own path, so the restored text tells which one was used: the roots
        // row must end with "repair copy at /repair/autoexec.nt", not the one below `windows`.
        for (const char* repair : {"/windows/repair/autoexec.nt", "/repair/autoexec.nt"}) {
            QFile file(driveC + repair);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("repair copy at ") + repair);
        }
    }
    void cleanup() { prefix.reset(); }

    void directories_data()
    {
        QTest::addColumn<QString>("systemDirectory");
        QTest::addColumn<QString>("windowsDirectory");
        QTest::addColumn<QString>("restoredFile"); // below drive_c; empty: the restore fails
        QTest::addColumn<QString>("repairCopy");
        QTest::addColumn<QString>("reason");
        QTest::newRow("capitals") << "C:\\WINDOWS\\system32"
                                  << "C:\\WINDOWS"
                                  << "/windows/system32/autoexec.nt"
                                  << "/windows/repair/autoexec.nt"
                                  << "";
        QTest::newRow("roots, doubled backslash") << "C:\\"
                                                  << "C:\\"
                                                  << "/autoexec.nt"
                                                  << "/repair/autoexec.nt"
                                                  << "";
        QTest::newRow("system look-up fails") << LookUpFails << "C:\\WINDOWS"
                                              << ""
                                              << ""
                                              << "Looking up the system directory failed";
        QTest::newRow("Windows look-up fails") << "C:\\WINDOWS\\system32" << LookUpFails << ""
                                               << ""
                                               << "Looking up the Windows directory failed";
        // "C:\" is 3 characters and the run of w's 300, which makes the 303 the reason must state.
        QTest::newRow("Windows directory too long for the buffer")
            << "C:\\WINDOWS\\system32"
            << "C:\\" + QString(300, 'w') << ""
            << ""
            << "needs 303 characters; at most 254 fit";
    }
    void directories()
    {
        QFETCH(QString, systemDirectory);
        QFETCH(QString, windowsDirectory);
        QFETCH(QString, restoredFile);
        QFETCH(QString, repairCopy);
        QFETCH(QString, reason);
        // Must stay in scope until the click has returned, as the handler asks for the directories
        // during it.
        const ScopedDirectoryNames told(Reported(systemDirectory), Reported(windowsDirectory));
        const QStringList before = Listing();

        TForm1 form;
        form.show();
        ModalDialogWatcher watcher;
        form.Button1Click(nullptr);

        QCOMPARE(watcher.seen.size(), 1);
        const ModalDialogWatcher::Seen& dialog = watcher.seen.constFirst();
        // An unchanged listing also shows that a failed restore leaves no half-written or
        // temporary file on the drive.
        if (restoredFile.isEmpty()) {
            QCOMPARE(dialog.title, QStringLiteral("Error"));
            QVERIFY2(dialog.text.contains(reason), qPrintable(dialog.text));
            QCOMPARE(Listing(), before);
            return;
        }
        QCOMPARE(dialog.title, QStringLiteral("Information"));
        QFile restored(driveC + restoredFile);
        QVERIFY(restored.open(QIODevice::ReadOnly));
        QCOMPARE(restored.readAll(), "repair copy at " + repairCopy.toLatin1());
        // Read-only: no write permission bit left.
        QCOMPARE(restored.permissions() &
                     (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Exactly one entry may be new, the restored file itself. Had it existed before, the count
        // would have to stay the same.
        QCOMPARE(Listing().size(), before.size() + (before.contains(restoredFile) ? 0 : 1));
    }

private:
    // Paths keep their leading slash, the form `restoredFile` has in the rows. They are sorted
    // because the iterator promises no order, and two listings are compared as lists.
    QStringList Listing() const
    {
        QStringList entries;
        QDirIterator it(driveC, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next().mid(driveC.size());
        entries.sort();
        return entries;
    }

    QScopedPointer<QTemporaryDir> prefix;
    QString driveC;
};

int main(int argc, char** argv)
{
    // The application object comes first because the test creates and shows a form.
    TApplication application(argc, argv);
    UseBuiltHelpers();
    TestRestorePaths test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restore_paths.moc"
