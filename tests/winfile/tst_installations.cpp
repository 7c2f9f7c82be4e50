// Which installation the layer works on: the 32-bit view of 64-bit
// installations. Real folders in a QTemporaryDir.
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace
{

// Lays out folders from a compact description, one entry per item:
//   "a/b/"        a folder
//   "a/b"         a file (its text: its own path)
//   "a/b=text"    a file with that text ("\n" allowed)
//   "a/b->target" a symlink
//   "a/b|"        a FIFO
bool Lay(const QString& root, const QStringList& items)
{
    for (const QString& item : items) {
        QString path = item;
        QString text = item;
        if (const int arrow = item.indexOf("->"); arrow >= 0) {
            path = item.left(arrow);
            if (!QDir().mkpath(QFileInfo(root + '/' + path).path()) ||
                !QFile::link(item.mid(arrow + 2), root + '/' + path))
                return false;
            continue;
        }
        if (item.endsWith('|')) {
            path.chop(1);
            if (!QDir().mkpath(QFileInfo(root + '/' + path).path()) ||
                ::mkfifo(QFile::encodeName(root + '/' + path).constData(), 0644) != 0)
                return false;
            continue;
        }
        if (item.endsWith('/')) {
            if (!QDir().mkpath(root + '/' + path))
                return false;
            continue;
        }
        if (const int equals = item.indexOf('='); equals >= 0) {
            path = item.left(equals);
            text = item.mid(equals + 1);
        }
        if (!QDir().mkpath(QFileInfo(root + '/' + path).path()))
            return false;
        QFile file(root + '/' + path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return false;
    }
    return true;
}

} // namespace

class TestInstallations : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { UseWindowsInstallation({}); }

    // Where C:\windows\system32\... resolves, by layout.
    void programView_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // below the installation

        const QString win64 = "system.reg=WINE REGISTRY Version 2\n;; All keys relative to "
                              "\\\\Machine\n\n#arch=win64\n\n[Software] 1\n";
        const QString win32 = "system.reg=WINE REGISTRY Version 2\n\n#arch=win32\n\n[Software] 1\n";
        const QStringList both = {"drive_c/windows/system32/autoexec.nt",
                                  "drive_c/windows/syswow64/autoexec.nt"};
        const QString startup = R"(C:\windows\system32\autoexec.nt)";

        QTest::newRow("32-bit") << QStringList{"drive_c/windows/system32/autoexec.nt"} << startup
                                << "drive_c/windows/system32/autoexec.nt";
        QTest::newRow("64-bit by system.reg")
            << both + QStringList{win64} << startup << "drive_c/windows/syswow64/autoexec.nt";
        QTest::newRow("64-bit by syswow64 alone")
            << both << startup << "drive_c/windows/syswow64/autoexec.nt";
        QTest::newRow("system.reg without #arch, syswow64")
            << both + QStringList{"system.reg=WINE REGISTRY Version 2\n\n[Software] 1\n"} << startup
            << "drive_c/windows/syswow64/autoexec.nt";
        QTest::newRow("#arch=win32 with a stray syswow64")
            << both + QStringList{win32} << startup << "drive_c/windows/system32/autoexec.nt";
        QTest::newRow("#arch after the first key does not count")
            << QStringList{"drive_c/windows/system32/autoexec.nt",
                           "system.reg=WINE REGISTRY Version 2\n[Software] 1\n#arch=win64\n"}
            << startup << "drive_c/windows/system32/autoexec.nt";
        QTest::newRow("exempt drivers\\etc")
            << QStringList{win64, "drive_c/windows/system32/drivers/etc/hosts",
                           "drive_c/windows/syswow64/drivers/"}
            << R"(C:\windows\system32\drivers\etc\hosts)"
            << "drive_c/windows/system32/drivers/etc/hosts";
        QTest::newRow("exempt spool")
            << QStringList{win64, "drive_c/windows/system32/spool/", "drive_c/windows/syswow64/"}
            << R"(C:\windows\system32\SPOOL\printers)"
            << "drive_c/windows/system32/spool/printers";
        QTest::newRow("drivers itself is redirected")
            << QStringList{win64, "drive_c/windows/system32/drivers/x.sys",
                           "drive_c/windows/syswow64/drivers/x.sys"}
            << R"(C:\windows\system32\drivers\x.sys)"
            << "drive_c/windows/syswow64/drivers/x.sys";
        QTest::newRow("the folder itself") << both + QStringList{win64} << R"(C:\windows\system32)"
                                           << "drive_c/windows/syswow64";
        QTest::newRow("sysnative is the real system32")
            << both + QStringList{win64} << R"(C:\windows\sysnative\autoexec.nt)"
            << "drive_c/windows/system32/autoexec.nt";
        QTest::newRow("mixed case") << QStringList{"drive_c/Windows/System32/AUTOEXEC.NT",
                                                   "drive_c/Windows/SysWOW64/AutoExec.nt"}
                                    << R"(c:\WINDOWS\system32\autoexec.NT)"
                                    << "drive_c/Windows/SysWOW64/AutoExec.nt";
        QTest::newRow("64-bit, through dosdevices/c:")
            << QStringList{"real-c/windows/system32/autoexec.nt",
                           "real-c/windows/syswow64/autoexec.nt", "dosdevices/c:->../real-c"}
            << startup << "dosdevices/c:/windows/syswow64/autoexec.nt";
    }
    void programView()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir prefix;
        QVERIFY(Lay(prefix.path(), layout));
        UseWindowsInstallation(QFile::encodeName(prefix.path()).toStdString());

        const std::string windowsPath = path.toStdString();
        QCOMPARE(QString::fromStdString(HostPathOf(windowsPath).value_or("<none>")),
                 prefix.path() + '/' + expected);
        if (QFileInfo::exists(prefix.path() + '/' + expected))
            QVERIFY(GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES);

        // A 32-bit program is still told the name system32.
        char buffer[MAX_PATH];
        QCOMPARE(GetSystemDirectoryA(buffer, MAX_PATH), 19u);
        QCOMPARE(QByteArray(buffer), QByteArray(R"(C:\windows\system32)"));
    }

    // The layer works on the installation it is given, never the environment.
    void installationIsExplicit()
    {
        QTemporaryDir prefix;
        QVERIFY(Lay(prefix.path(), {"drive_c/windows/system32/"}));
        qputenv("WINEPREFIX", QFile::encodeName(prefix.path()));
        char buffer[MAX_PATH];
        SetLastError(ERROR_SUCCESS);
        QCOMPARE(GetSystemDirectoryA(buffer, MAX_PATH), 0u);
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        QCOMPARE(WindowsInstallationFolder(), std::string());
        UseWindowsInstallation(QFile::encodeName(prefix.path()).toStdString());
        QCOMPARE(GetSystemDirectoryA(buffer, MAX_PATH), 19u);
        QCOMPARE(QString::fromStdString(WindowsInstallationFolder()), prefix.path());
        qunsetenv("WINEPREFIX");
    }
};

QTEST_GUILESS_MAIN(TestInstallations)
#include "tst_installations.moc"
