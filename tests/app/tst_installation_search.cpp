// The search for installations in fixture homes, one per launcher layout,
// written from the launchers' documented formats; each row lists what the
// chooser would offer. Then a search that passes over a place, and the
// documentation against the table of places.
#include "app/installations/InstallationChooser.h"
#include "search/Installations.h"
#include "search/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace
{

// Lays out a fixture below root, one item each ("~/" is root/home):
//   "a/b/"        a folder           "a/b=text"     a file with that text
//   "a/b->target" a symbolic link    "a/b|"         a FIFO
//   "a/b*"        an installation with a repair copy
bool Lay(const QString& root, const QStringList& items)
{
    // A copy of each item, since the marks are cut off it below. The first branch that fits wins,
    // so a file's text must not contain "->" nor end in "|", "/" or "*", or the item is laid out
    // as something else.
    for (QString item : items) {
        // Only a leading "~/" is replaced. One inside a file's text, as in "prefix: ~/Games/old",
        // is written as it stands and left for the search to expand.
        item.replace(QRegularExpression("^~/"), "home/");
        const auto parentOf = [&](const QString& path) {
            return QDir().mkpath(QFileInfo(root + '/' + path).path());
        };
        // The link is written with its target unchanged, so a relative target counts from the
        // folder holding the link: "~/.steam/steam->../.local/share/Steam" ends at
        // home/.local/share/Steam. The target need not exist, which is how a dangling link is laid
        // out.
        if (const int arrow = item.indexOf("->"); arrow >= 0) {
            if (!parentOf(item.left(arrow)) ||
                !QFile::link(item.mid(arrow + 2), root + '/' + item.left(arrow)))
                return false;
        } else if (item.endsWith('|')) {
            item.chop(1);
            if (!parentOf(item) ||
                ::mkfifo(QFile::encodeName(root + '/' + item).constData(), 0644) != 0)
                return false;
        } else if (item.endsWith('/')) {
            if (!QDir().mkpath(root + '/' + item))
                return false;
        } else if (item.endsWith('*')) {
            // The mark becomes a plain file item and goes through this function again:
            // "home/.wine*" turns into "home/.wine/drive_c/windows/repair/autoexec.nt=REM repair
            // copy", whose missing parent folders are then made.
            item.chop(1);
            if (!Lay(root, {item + "/drive_c/windows/repair/autoexec.nt=REM repair copy"}))
                return false;
        } else {
            // The first "=" divides path from text, so the text may hold more of them. An item
            // with no mark at all ends here with -1 and fails the fixture before anything is
            // created for it.
            const int equals = item.indexOf('=');
            const QString path = item.left(equals);
            QFile file(root + '/' + path);
            if (equals < 0 || !parentOf(path) || !file.open(QIODevice::WriteOnly) ||
                file.write(item.mid(equals + 1).toUtf8()) < 0)
                return false;
        }
    }
    return true;
}

// As the chooser shows it, with the isolating marks written [ and ]; the
// folder below root.
QString Row(const WindowsInstallation& installation, const QString& root)
{
    QString name = InstallationChooser::ShownName(installation);
    // U+2068 opens an isolate and U+2069 closes it. Both are invisible in a failure message, while
    // brackets can be read and typed in the expected rows.
    name.replace(QChar(0x2068), '[').replace(QChar(0x2069), ']');
    // The extra 1 drops the slash after root, so "<root>/home/.wine" gives "home/.wine" and the
    // rows do not depend on where the temporary folder lies.
    return name + " | " + QFile::decodeName(installation.folder.c_str()).mid(root.size() + 1);
}

// Writes the nested library list, a numbered block with a "path" for each folder: two libraries
// give the blocks "0" and "1". The older flat form is spelt out in the row that needs it.
QString Vdf(const QStringList& libraries)
{
    QString text = "\"libraryfolders\"\n{\n";
    for (int i = 0; i < libraries.size(); ++i)
        text += QString("\t\"%1\"\n\t{\n\t\t\"path\"\t\t\"%2\"\n\t}\n").arg(i).arg(libraries[i]);
    return text + "}\n";
}

QString Manifest(const QString& id, const QString& name)
{
    // Both values go in with a single arg() call, so a "%1" or "%2" inside a game's name would
    // stay as text.
    return QString("\"AppState\"\n{\n\t\"appid\"\t\t\"%1\"\n\t\"name\"\t\t\"%2\"\n}\n")
        .arg(id, name);
}

// Stands in for whoever watches the search: it refuses one exact path, lets the others through,
// and keeps what was asked and what was found in the order of the calls.
class Recorder final : public SearchObserver
{
public:
    explicit Recorder(std::string refused) : refused(std::move(refused)) {}
    bool Look(const std::string& path) override
    {
        // Noted before the answer is given, so the refused path is on the list too. Paths below it
        // are not refused, and would show up here if the search went on into that folder.
        looked.push_back(path);
        return path != refused;
    }
    void Found(const WindowsInstallation& installation) override { found.push_back(installation); }
    std::string refused;
    std::vector<std::string> looked;
    std::vector<WindowsInstallation> found;
};

// A file that cannot be opened gives an empty string, which documentationFollowsTheTable() turns
// into a failure of its own.
QString ReadSource(const QString& relative)
{
    QFile file(QStringLiteral(QDR_SOURCE_DIR) + '/' + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestInstallationSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each row says which base folders are set; none comes from outside.
    void init()
    {
        // Qt Test runs init() before each data row as well. search() sets these variables and does
        // not put them back, so without this the values of the XDG row would reach the rows after
        // it.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // "/ROOT" in a layout stands for the temporary folder, whose path is known only when search()
    // runs. The expected rows are in the order of the search, which need not be that of the
    // layout.
    void search_data()
    {
        QTest::addColumn<QStringList>("layout");      // below root; ~ is root/home
        QTest::addColumn<QStringList>("environment"); // VARIABLE=folder below root
        QTest::addColumn<QStringList>("expected");    // "name (launcher) | folder below root"

        const QString steam = "~/.local/share/Steam/steamapps";
        QTest::newRow("nothing") << QStringList{"~/.config/", "~/Documents/x=y"} << QStringList{}
                                 << QStringList{};
        QTest::newRow("plain Wine") << QStringList{"~/.wine*"} << QStringList{}
                                    << QStringList{"[Default Wine installation] | home/.wine"};
        QTest::newRow("winetricks")
            << QStringList{"~/.local/share/wineprefixes/office*"} << QStringList{}
            << QStringList{"[office] (Wine prefix) | home/.local/share/wineprefixes/office"};
        // The doubled backslash puts the four characters \xE9 into the file, so the é must come
        // from reading the YAML escape. The second bottle has no bottle.yml and goes by its
        // folder's name.
        QTest::newRow("Bottles, native and Flatpak, names escaped in YAML")
            << QStringList{"~/.local/share/bottles/bottles/jeux*",
                           "~/.local/share/bottles/bottles/jeux/bottle.yml=Arch: win64\nName: "
                           "\"Jeux vid\\xE9o\"\n",
                           "~/.var/app/com.usebottles.bottles/data/bottles/bottles/Office*"}
            << QStringList{}
            << QStringList{"[Jeux vidéo] (Bottles) | home/.local/share/bottles/bottles/jeux",
                           "[Office] (Bottles) | "
                           "home/.var/app/com.usebottles.bottles/data/bottles/bottles/Office"};
        // The custom path has to lose its quotes and the comment behind it. The placeholder leads
        // to other/Moved, whose own bottle.yml supplies the name instead of the folder.
        QTest::newRow("Bottles, a custom bottles folder and a bottle kept elsewhere")
            << QStringList{"~/.local/share/bottles/data.yml=custom_bottles_path: '/ROOT/drive/"
                           "bottles' # chosen in the preferences\n",
                           "drive/bottles/Apps*",
                           "~/.local/share/bottles/bottles/Moved/placeholder.yml=Path: "
                           "/ROOT/other/Moved\n",
                           "other/Moved*", "other/Moved/bottle.yml=Name: Moved Apps\n"}
            << QStringList{}
            << QStringList{"[Moved Apps] (Bottles) | other/Moved",
                           "[Apps] (Bottles) | drive/bottles/Apps"};
        // The prefix of 220 lies in one library and its manifest in another, so names must be
        // looked up across libraries. App 400 has no manifest and shows its number. The root can
        // be reached by the link, by its real path and by the library list, yet is offered once,
        // under the link's path.
        QTest::newRow("Steam, a library since 2021 holds the game, the root its prefix")
            << QStringList{steam + "/compatdata/220/pfx*",
                           steam + "/libraryfolders.vdf=" +
                               Vdf({"/ROOT/home/.local/share/Steam", "/ROOT/ssd/SteamLibrary"}),
                           "ssd/SteamLibrary/steamapps/appmanifest_220.acf=" +
                               Manifest("220", "Half-Life 2"),
                           "ssd/SteamLibrary/steamapps/compatdata/400/pfx*",
                           "~/.steam/steam->../.local/share/Steam"}
            << QStringList{}
            << QStringList{"[Half-Life 2] (Steam) | home/.steam/steam/steamapps/compatdata/"
                           "220/pfx",
                           "[app 400] (Steam) | ssd/SteamLibrary/steamapps/compatdata/400/pfx"};
        // Here a numbered key holds the path itself, without a block. "TimeNextStatsReport" also
        // has a value but is no library.
        QTest::newRow("Steam, the format before 2021 in config/, SteamApps spelt old")
            << QStringList{"~/.steam/root/config/libraryfolders.vdf=\"LibraryFolders\"\n{\n\t"
                           "\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"/ROOT/old\"\n}\n",
                           "~/.steam/root/steamapps/", "old/SteamApps/compatdata/10/pfx*",
                           "old/SteamApps/appmanifest_10.acf=" + Manifest("10", "Counter-Strike")}
            << QStringList{}
            << QStringList{"[Counter-Strike] (Steam) | old/SteamApps/compatdata/10/pfx"};
        QTest::newRow("Steam, Snap and Flatpak")
            << QStringList{"~/snap/steam/common/.local/share/Steam/steamapps/compatdata/1/pfx*",
                           "~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/"
                           "compatdata/2/pfx*"}
            << QStringList{}
            << QStringList{"[app 2] (Steam) | home/.var/app/com.valvesoftware.Steam/.local/share/"
                           "Steam/steamapps/compatdata/2/pfx",
                           "[app 1] (Steam) | home/snap/steam/common/.local/share/Steam/steamapps/"
                           "compatdata/1/pfx"};
        QTest::newRow("Lutris, old and new folder, Flatpak; the game file names it")
            << QStringList{"~/.config/lutris/games/old-1600000000.yml=game:\n  prefix: ~/Games/"
                           "old\n",
                           "~/Games/old*",
                           "~/.local/share/lutris/games/quorvale-1700000000.yml=game:\n  exe: "
                           "x.exe\n  prefix: \"/ROOT/home/Games/gog/\\u0418\\u0433\\u0440\\u044B/"
                           "pfx\" # GOG\nname: Quorvale\n",
                           "~/Games/gog/Игры/pfx*",
                           "~/.var/app/net.lutris.Lutris/data/lutris/games/flat-1.yml=game:\n  "
                           "prefix: /ROOT/flat\nname: 'Flat''s'\n",
                           "flat*"}
            << QStringList{}
            << QStringList{"[old] (Lutris) | home/Games/old",
                           "[Quorvale] (Lutris) | home/Games/gog/Игры/pfx",
                           "[Flat's] (Lutris) | flat"};
        // Where the recorded folder has a pfx below it, that is the folder offered, but the name
        // still comes from the level above. The "version" entry beside the game's record holds a
        // plain string and must not upset the reading.
        QTest::newRow("Heroic, its records with and without pfx, its default folders")
            << QStringList{"~/.config/heroic/GamesConfig/a.json={\"a\": {\"winePrefix\": "
                           "\"~/Prefixes/Proton Game\"}, \"version\": \"v0\"}",
                           "~/Prefixes/Proton Game/pfx*",
                           "~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/"
                           "b.json={\"b\": {\"winePrefix\": \"/ROOT/wine game\"}}",
                           "wine game*",
                           "~/Games/Heroic/Prefixes/default/Old Title/pfx*",
                           "~/Games/Heroic/Prefixes/New Title*"}
            << QStringList{}
            << QStringList{"[Proton Game] (Heroic) | home/Prefixes/Proton Game/pfx",
                           "[wine game] (Heroic) | wine game",
                           "[New Title] (Heroic) | home/Games/Heroic/Prefixes/New Title",
                           "[Old Title] (Heroic) | home/Games/Heroic/Prefixes/default/Old "
                           "Title/pfx"};
        // Only quorvale is in games.json. "other" is found because it lies beside it in ~/Faugus,
        // where quorvale must not be offered a second time. Gothic takes its name from the folder
        // above "prefix".
        QTest::newRow("faugus, umu, CrossOver, Minigalaxy, Phoenicis, PlayOnLinux")
            << QStringList{"~/.local/share/faugus-launcher/games.json=[{\"title\": \"Quorvale\", "
                           "\"prefix\": \"/ROOT/home/Faugus/quorvale\"}]",
                           "~/Faugus/quorvale*",
                           "~/Faugus/other*",
                           "~/Games/umu/umu-default*",
                           "~/.cxoffice/Office 2010*",
                           "~/GOG Games/Gothic/prefix*",
                           "~/.Phoenicis/containers/wineprefix/p*",
                           "~/.PlayOnLinux/wineprefix/pol*"}
            << QStringList{}
            << QStringList{"[Quorvale] (Faugus) | home/Faugus/quorvale",
                           "[other] (Faugus) | home/Faugus/other",
                           "[umu-default] (umu) | home/Games/umu/umu-default",
                           "[Office 2010] (CrossOver) | home/.cxoffice/Office 2010",
                           "[Gothic] (Minigalaxy) | home/GOG Games/Gothic/prefix",
                           "[p] (Phoenicis) | home/.Phoenicis/containers/wineprefix/p",
                           "[pol] (PlayOnLinux) | home/.PlayOnLinux/wineprefix/pol"};
        // A set XDG_DATA_HOME replaces ~/.local/share and is not added to it, so the prefix laid
        // out there must stay out of the list.
        QTest::newRow("XDG_DATA_HOME and XDG_CONFIG_HOME")
            << QStringList{"data/wineprefixes/w*",
                           "data/lutris/games/l-1.yml=game:\n  prefix: "
                           "/ROOT/l\n",
                           "l*",
                           "cfg/heroic/GamesConfig/h.json={\"h\": {\"winePrefix\": "
                           "\"/ROOT/h\"}}",
                           "h*",
                           "~/.local/share/wineprefixes/ignored*"}
            << QStringList{"XDG_DATA_HOME=data", "XDG_CONFIG_HOME=cfg"}
            << QStringList{"[w] (Wine prefix) | data/wineprefixes/w", "[l] (Lutris) | l",
                           "[h] (Heroic) | h"};
        QTest::newRow("a name that would turn its line around")
            << QStringList{"~/Games/\u202eLutris*"} << QStringList{}
            << QStringList{"[\\u202eLutris] (Games) | home/Games/\u202eLutris"};
        // Ten characters over the limit: 60 remain, followed by an ellipsis. Only the shown name
        // is cut, not the folder.
        const QString longName(70, 'n');
        QTest::newRow("a long name is cut")
            << QStringList{"~/Games/" + longName + '*'} << QStringList{}
            << QStringList{"[" + longName.left(60) + "…] (Games) | home/Games/" + longName};
        QTest::newRow("names matched regardless of case")
            << QStringList{"~/Games/q/drive_c/WINDOWS/Repair/AUTOEXEC.NT=x"} << QStringList{}
            << QStringList{"[q] (Games) | home/Games/q"};
        // Opening a FIFO for reading normally waits for a writer, so a search that simply opened
        // these two would hang here. In ~/.wine the repair copy is a folder, not a file, so even
        // the default prefix is not offered.
        QTest::newRow("unusable places are passed over")
            << QStringList{"~/.local/share/wineprefixes=a file where a folder belongs",
                           "~/Games/gone->/nonexistent/prefix",
                           "~/.config/lutris/games/fifo.yml|",
                           "~/.local/share/faugus-launcher/games.json|",
                           "~/.wine/drive_c/windows/repair/autoexec.nt/",
                           "~/.cxoffice/b*"}
            << QStringList{} << QStringList{"[b] (CrossOver) | home/.cxoffice/b"};
    }
    void search()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        // Done before Lay(), and on whole items, so that paths inside file texts get the real
        // folder as well.
        for (QString& item : layout)
            item.replace("/ROOT", root.path());
        QVERIFY(Lay(root.path(), layout));
        // Set before the roots are made and the search runs below, which have to see these values.
        // "XDG_DATA_HOME=data" becomes <root>/data.
        for (const QString& variable : environment)
            qputenv(variable.section('=', 0, 0).toLatin1(),
                    QFile::encodeName(root.path() + '/' + variable.section('=', 1)));

        const std::string home = QFile::encodeName(root.path() + "/home").toStdString();
        QStringList offered;
        for (const WindowsInstallation& installation :
             FindWindowsInstallations(SearchRoots::ForHome(home)))
            offered << Row(installation, root.path());
        // Compares the whole lists: a missing, additional, doubled or reordered installation fails
        // the row.
        QCOMPARE(offered, expected);
    }

    // A path passed over is never looked into, and the search goes on.
    void passesOverWhatItIsTold()
    {
        QTemporaryDir root;
        // Three neighbours with the refused one in the middle by name, so that finding z as well
        // as a shows the search did not stop there.
        QVERIFY(Lay(root.path(), {"~/Games/a*", "~/Games/stalled*", "~/Games/z*"}));
        const std::string home = QFile::encodeName(root.path() + "/home").toStdString();
        Recorder recorder(home + "/Games/stalled");
        SearchInstallations(SearchRoots::ForHome(home), recorder);
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        QCOMPARE(found, QStringList({"a", "z"}));
        // Exactly one path begins with the refused one: the question about the folder itself. None
        // would mean the observer was not asked, and two or more that the search asked again or
        // went inside.
        QCOMPARE(std::count_if(
                     recorder.looked.begin(), recorder.looked.end(),
                     [&](const std::string& path) { return path.starts_with(recorder.refused); }),
                 1);
    }

    // The man page and the README list every place of the table and the
    // common places not searched; --help is made from the table.
    void documentationFollowsTheTable_data()
    {
        QTest::addColumn<QString>("text");
        QString page = ReadSource("packaging/quorvale-dos-repair.1");
        // Keeps only the one section, so a place named elsewhere in the page does not count. If no
        // heading follows, indexOf() gives -1 and left() keeps the text to its end.
        page = page.mid(page.indexOf(".SH \"WHICH INSTALLATION\""));
        page = page.left(page.indexOf("\n.SH ", 1));
        // Undoes the roff escapes for hyphens, backslashes and bold, which would otherwise split a
        // path and keep it from matching the plain spelling in the table.
        page.replace("\\-", "-").replace("\\(rs", "\\").replace("\\fB", "").replace("\\fR", "");
        QString readme = ReadSource("README.md");
        readme = readme.mid(readme.indexOf("## Which installation"));
        readme = readme.left(readme.indexOf("\n## ", 1));
        QTest::newRow("man page") << page;
        QTest::newRow("README") << readme.remove('`');
        QTest::newRow("--help") << QString::fromStdString(InstallationHelp());
    }
    void documentationFollowsTheTable()
    {
        QFETCH(QString, text);
        // Stops here for a source that could not be read, rather than reporting each place as
        // missing from it.
        QVERIFY(!text.isEmpty());
        // Gathered over both lists before failing, so that one run names everything the text still
        // lacks.
        QStringList missing;
        for (const std::string& place : DocumentedPlaces())
            if (!text.contains(QString::fromStdString(place)))
                missing << QString::fromStdString(place);
        for (const char* place : kNotSearched)
            if (!text.contains(QString::fromUtf8(place)))
                missing << QString::fromUtf8(place);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        QVERIFY(text.contains("WINEPREFIX"));
    }
};

// Runs with a QCoreApplication, so no display is needed; ShownName() is called without creating a
// chooser.
QTEST_GUILESS_MAIN(TestInstallationSearch)
#include "tst_installation_search.moc"
