// Which installation the layer works on and where it looks: the 32-bit view
// of 64-bit installations, and the search of a home folder for installations
// with a repair copy. Real folders in a QTemporaryDir.
#include "winfile/Installations.h"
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

const QString Repair = "drive_c/windows/repair/autoexec.nt";

} // namespace

class TestInstallations : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { UseWindowsInstallation({}); }

    // What a home folder offers: the candidates, as "name | folder below home".
    void search_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QStringList>("expected");

        const auto prefix = [](const QString& folder) { return folder + '/' + Repair; };
        QTest::newRow("none") << QStringList{".config/", "Documents/x.txt"} << QStringList{};
        QTest::newRow("one") << QStringList{prefix(".local/share/wineprefixes/office")}
                             << QStringList{
                                    "office (Wine prefix) | .local/share/wineprefixes/office"};
        QTest::newRow("~/.wine without a repair copy, one prefix with it")
            << QStringList{".wine/drive_c/windows/system32/autoexec.nt",
                           prefix(".PlayOnLinux/wineprefix/Quorvale")}
            << QStringList{"Quorvale (PlayOnLinux) | .PlayOnLinux/wineprefix/Quorvale"};
        QTest::newRow("two, in search order, named by their managers")
            << QStringList{prefix(".local/share/Steam/steamapps/compatdata/220/pfx"),
                           ".local/share/Steam/steamapps/appmanifest_220.acf="
                           "\"AppState\"\n{\n\t\"appid\"\t\t\"220\"\n\t\"name\"\t\t\"Half-Life "
                           "2\"\n}\n",
                           prefix(".local/share/bottles/bottles/Office-2"),
                           ".local/share/bottles/bottles/Office-2/bottle.yml="
                           "Arch: win64\nName: Office 2007\n"}
            << QStringList{"Office 2007 (Bottles) | .local/share/bottles/bottles/Office-2",
                           "Half-Life 2 (Steam) | .local/share/Steam/steamapps/compatdata/220/pfx"};
        QTest::newRow("one folder reached twice is one candidate")
            << QStringList{prefix(".local/share/Steam/steamapps/compatdata/400/pfx"),
                           ".steam/steam->../.local/share/Steam"}
            << QStringList{"app 400 (Steam) | .steam/steam/steamapps/compatdata/400/pfx"};
        QTest::newRow("Lutris game file names its prefix")
            << QStringList{prefix("elsewhere/quorvale"),
                           ".config/lutris/games/quorvale-1700000000.yml=game:\n  exe: x.exe\n"
                           "  prefix: ~/elsewhere/quorvale\nwine:\n  version: x\n"}
            << QStringList{"quorvale (Lutris) | elsewhere/quorvale"};
        QTest::newRow("names matched regardless of case")
            << QStringList{"Games/q/drive_c/WINDOWS/Repair/AUTOEXEC.NT"}
            << QStringList{"q (Games) | Games/q"};
        QTest::newRow("unusable places are skipped")
            << QStringList{".local/share/wineprefixes=a file where a folder belongs",
                           "Games/gone->/nonexistent/prefix",
                           ".PlayOnLinux/wineprefix/broken/drive_c=not a folder",
                           ".config/lutris/games/fifo.yml|",
                           ".wine/drive_c/windows/repair/autoexec.nt/",
                           prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/b")}
            << QStringList{"b (Bottles) | .var/app/com.usebottles.bottles/data/bottles/bottles/b"};
    }
    void search()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        QVERIFY(Lay(home.path(), layout));

        const InstallationSearch found =
            FindWindowsInstallations(QFile::encodeName(home.path()).toStdString());
        QStringList candidates;
        for (const WindowsInstallation& installation : found.candidates)
            candidates
                << QString::fromStdString(installation.name) + " | " +
                       QString::fromStdString(installation.folder).mid(home.path().size() + 1);
        QCOMPARE(candidates, expected);
        QCOMPARE(found.placesSearched.size(), std::size_t(10));
        QCOMPARE(QString::fromStdString(found.placesSearched.front()), home.path() + "/.wine");
    }

    void missingHomeFindsNothing()
    {
        const InstallationSearch found = FindWindowsInstallations("/nonexistent/home");
        QVERIFY(found.candidates.empty());
    }
};

QTEST_GUILESS_MAIN(TestInstallations)
#include "tst_installations.moc"
