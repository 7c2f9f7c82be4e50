// The search for installations in fixture homes, one per launcher layout,
// written as the launchers write them; each row lists what the chooser would
// offer. Then the state of each installation's start-up file, a search that
// passes over a place or gives a file up, the installation across a stream,
// and the documentation against the table of places.
#include "search-protocol/Places.h"
#include "search/Installations.h"
#include "tests/search/LauncherFixtures.h"
#include "text/VisibleText.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sqlite3.h>
#include <sys/stat.h>

namespace
{

// The installations a search finds, in order.
std::vector<WindowsInstallation> FindWindowsInstallations(const SearchRoots& roots,
                                                          const SearchOptions& options = {})
{
    struct Collector final : SearchObserver {
        bool Look(const std::string&) override { return true; }
        void Found(const WindowsInstallation& installation) override
        {
            found.push_back(installation);
        }
        std::vector<WindowsInstallation> found;
    } collector;
    SearchInstallations(roots, collector, options);
    return std::move(collector.found);
}

// Lays out a fixture below root, one item each ("~/" is root/home):
//   "a/b/"        a folder           "a/b=text"       a file with that text (UTF-8)
//   "a/b->target" a symbolic link    "a/b:=bytes"     a file with those bytes, one a character
//   "a/b|"        a FIFO             "a/b=sqlite:SQL" an SQLite database made by SQL
//   "a/b*"        an installation with a repair copy
bool Lay(const QString& root, const QStringList& items)
{
    for (QString item : items) {
        // A file made read-only once written: "path=bytes!".
        if (item.endsWith('!')) {
            item.chop(1);
            const QString path =
                QString(item.left(item.indexOf('='))).replace(QRegularExpression("^~/"), "home/");
            if (!Lay(root, {item}) || ::chmod(QFile::encodeName(root + '/' + path), 0444) != 0)
                return false;
            continue;
        }
        item.replace(QRegularExpression("^~/"), "home/");
        const auto parentOf = [&](const QString& path) {
            return QDir().mkpath(QFileInfo(root + '/' + path).path());
        };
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
            item.chop(1);
            if (!Lay(root, {item + "/drive_c/windows/repair/autoexec.nt=REM repair copy"}))
                return false;
        } else if (const int bytes = item.indexOf(":="); bytes >= 0) {
            QFile file(root + '/' + item.left(bytes));
            if (!parentOf(item.left(bytes)) || !file.open(QIODevice::WriteOnly) ||
                file.write(item.mid(bytes + 2).toLatin1()) < 0)
                return false;
        } else if (const int sql = item.indexOf("=sqlite:"); sql >= 0) {
            sqlite3* db = nullptr;
            if (!parentOf(item.left(sql)) ||
                sqlite3_open(QFile::encodeName(root + '/' + item.left(sql)).constData(), &db) !=
                    SQLITE_OK ||
                sqlite3_exec(db, item.mid(sql + 8).toUtf8().constData(), nullptr, nullptr,
                             nullptr) != SQLITE_OK) {
                sqlite3_close(db);
                return false;
            }
            sqlite3_close(db);
        } else {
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

// The name as a user reads it, with the isolating marks written [ and ], the
// launcher after it; the folder below root.
QString Row(const WindowsInstallation& installation, const QString& root)
{
    QString name = QString::fromStdString(VisibleName(installation.name));
    name.replace(QChar(0x2068), '[').replace(QChar(0x2069), ']');
    if (!installation.launcher.empty())
        name += " (" + QString::fromStdString(installation.launcher) + ')';
    return name + " | " + QFile::decodeName(installation.folder.c_str()).mid(root.size() + 1);
}

QString Vdf(const QStringList& libraries)
{
    QString text = "\"libraryfolders\"\n{\n";
    for (int i = 0; i < libraries.size(); ++i)
        text += QString("\t\"%1\"\n\t{\n\t\t\"path\"\t\t\"%2\"\n\t}\n").arg(i).arg(libraries[i]);
    return text + "}\n";
}

QString Manifest(const QString& id, const QString& name)
{
    return QString("\"AppState\"\n{\n\t\"appid\"\t\t\"%1\"\n\t\"name\"\t\t\"%2\"\n}\n")
        .arg(id, name);
}

class Recorder final : public SearchObserver
{
public:
    explicit Recorder(std::string refused = {}) : refused(std::move(refused)) {}
    bool Look(const std::string& path) override
    {
        looked.push_back(path);
        return path != refused;
    }
    void Found(const WindowsInstallation& installation) override { found.push_back(installation); }
    void NotReadInTime(const std::string& file) override { notReadInTime.push_back(file); }
    void Working() override { ++working; }
    std::string refused;
    std::vector<std::string> looked;
    std::vector<WindowsInstallation> found;
    std::vector<std::string> notReadInTime;
    int working = 0;
};

// A home below a fresh folder; its path, as the search takes it.
std::string HomeIn(const QTemporaryDir& root)
{
    return QFile::encodeName(root.path() + "/home").toStdString();
}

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
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("WINE_PREFIXES");
    }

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
        QTest::newRow("Bottles, native and Flatpak, names escaped in YAML")
            << QStringList{"~/.local/share/bottles/bottles/jeux*",
                           "~/.local/share/bottles/bottles/jeux/bottle.yml=Arch: win64\nName: "
                           "\"Jeux vid\\xE9o\"\n",
                           "~/.var/app/com.usebottles.bottles/data/bottles/bottles/Office*"}
            << QStringList{}
            << QStringList{"[Jeux vidéo] (Bottles) | home/.local/share/bottles/bottles/jeux",
                           "[Office] (Bottles) | "
                           "home/.var/app/com.usebottles.bottles/data/bottles/bottles/Office"};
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
        QTest::newRow("hidden prefixes made by hand in the home folder, to one level")
            << QStringList{"~/.wine*",   "~/.wine32*",  "~/.newprefix*",
                           "~/.config/", "~/.bashrc=x", "~/.cache/deeper/prefix*",
                           "~/visible*"}
            << QStringList{}
            << QStringList{"[Default Wine installation] | home/.wine",
                           "[.newprefix] (Wine prefix) | home/.newprefix",
                           "[.wine32] (Wine prefix) | home/.wine32"};
        QTest::newRow("winetricks' WINE_PREFIXES, before its default folder")
            << QStringList{"prefixes/office*", "~/.local/share/wineprefixes/old*"}
            << QStringList{"WINE_PREFIXES=prefixes"}
            << QStringList{"[office] (Wine prefix) | prefixes/office",
                           "[old] (Wine prefix) | home/.local/share/wineprefixes/old"};
        // Steam's shortcuts: Office Tool's appid is kept signed; Writer has
        // none, and Steam derives its id from Exe and AppName.
        QTest::newRow("Steam, non-Steam shortcuts named as Steam shows them")
            << QStringList{steam + "/compatdata/3141592653/pfx*",
                           steam + "/compatdata/3643282687/pfx*",
                           steam + "/compatdata/2718281828/pfx*",
                           "~/.local/share/Steam/userdata/12345678/config/shortcuts.vdf:=" +
                               QString::fromLatin1(VdfShortcuts(
                                   VdfShortcut("0", VdfInt32("appid", qint32(3141592653u)) +
                                                        VdfString("AppName", "Office Tool") +
                                                        VdfString("Exe", "\"/opt/o.exe\"")) +
                                   VdfShortcut(
                                       "1", VdfString("appname", "Writer") +
                                                VdfString("exe", "\"/opt/writer/writer.exe\""))))}
            << QStringList{}
            << QStringList{"[app 2718281828] (Steam) | home/.local/share/Steam/steamapps/"
                           "compatdata/2718281828/pfx",
                           "[Office Tool] (Steam) | home/.local/share/Steam/steamapps/compatdata/"
                           "3141592653/pfx",
                           "[Writer] (Steam) | home/.local/share/Steam/steamapps/compatdata/"
                           "3643282687/pfx"};
        // Lutris: the name its database shows, for a game added by hand and
        // for one renamed since its game file was written; a game without a
        // prefix: runs in the prefix its exe lies in, or in that folder's
        // prefix or pfx, wherever that is.
        QTest::newRow("Lutris, names from its database, prefixes from the exe")
            << QStringList{"~/.local/share/lutris/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, slug, runner, directory, configpath) "
                               "VALUES ('Écrivain Pro', 'ecrivain-pro', 'wine', '', "
                               "'ecrivain-pro-1700000000'), ('New Name', 'old', 'wine', "
                               "'/ROOT/drive/old', 'old-1600000000');",
                           "~/.local/share/lutris/games/ecrivain-pro-1700000000.yml=game:\n  exe: "
                           "/ROOT/drive/Apps/ecrivain/drive_c/Program Files/E/e.exe\nwine:\n  "
                           "version: lutris-7\n",
                           "drive/Apps/ecrivain*",
                           "drive/Apps/ecrivain/user.reg=WINE REGISTRY",
                           "~/.local/share/lutris/games/old-1600000000.yml=game:\n  exe: "
                           "game/old.exe\nname: Old Name\n",
                           "drive/old/pfx*",
                           "drive/old/pfx/user.reg=WINE REGISTRY",
                           "~/.local/share/lutris/games/gone-1.yml=game:\n  exe: "
                           "/ROOT/nowhere/x.exe\n",
                           "nowhere/drive_c/"}
            << QStringList{}
            << QStringList{"[Écrivain Pro] (Lutris) | drive/Apps/ecrivain",
                           "[New Name] (Lutris) | drive/old/pfx"};
        QTest::newRow("Lutris, its database moved by lutris.conf")
            << QStringList{"~/.config/lutris/lutris.conf=[lutris]\npga_path = /ROOT/db/pga.db\n",
                           "db/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, configpath) VALUES ('Moved', 'm-1');",
                           "~/.local/share/lutris/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, configpath) VALUES ('Not this', 'm-1');",
                           "~/.config/lutris/games/m-1.yml=game:\n  prefix: /ROOT/m\n", "m*"}
            << QStringList{} << QStringList{"[Moved] (Lutris) | m"};
        QTest::newRow("Heroic, titles from its store caches, its shared prefix")
            << QStringList{"~/.config/heroic/config.json={\"defaultSettings\": {\"winePrefix\": "
                           "\"~/Games/Heroic/Prefixes/default\"}, \"version\": \"v0\"}",
                           "~/Games/Heroic/Prefixes/default/pfx*",
                           "~/.config/heroic/GamesConfig/Quorvale.json={\"Quorvale\": "
                           "{\"winePrefix\": \"~/Games/Heroic/Prefixes/default/Quorvale "
                           "Ecrivain\"}, \"version\": \"v0\"}",
                           "~/Games/Heroic/Prefixes/default/Quorvale Ecrivain*",
                           "~/.config/heroic/store_cache/legendary_library.json={\"library\": "
                           "[{\"app_name\": \"Quorvale\", \"title\": \"Quorvale: "
                           "\\u00c9crivain\"}], \"__timestamp\": {\"library\": \"x\"}}",
                           "~/.config/heroic/GamesConfig/a1b2.json={\"a1b2\": {\"winePrefix\": "
                           "\"/ROOT/apps/tool\"}}",
                           "apps/tool*",
                           "~/.config/heroic/sideload_apps/library.json={\"games\": "
                           "[{\"app_name\": \"a1b2\", \"title\": \"Office Tool\"}]}",
                           "~/.config/heroic/GamesConfig/shared.json={\"shared\": "
                           "{\"winePrefix\": \"~/Games/Heroic/Prefixes/default\"}}",
                           "~/Games/Heroic/Prefixes/shared*"}
            << QStringList{}
            << QStringList{"[Heroic shared prefix] (Heroic) | home/Games/Heroic/Prefixes/"
                           "default/pfx",
                           "[Quorvale: Écrivain] (Heroic) | home/Games/Heroic/Prefixes/default/"
                           "Quorvale Ecrivain",
                           "[Office Tool] (Heroic) | apps/tool",
                           "[Heroic shared prefix] (Heroic) | home/Games/Heroic/Prefixes/shared"};
        QTest::newRow("faugus' Flatpak, its games.json's titles")
            << QStringList{"~/.var/app/io.github.Faugus.faugus-launcher/data/faugus-launcher/"
                           "games.json=[{\"gameid\": \"the-sims-3\", \"title\": \"The Sims "
                           "3\", \"path\": \"/x/Sims3.exe\", \"prefix\": "
                           "\"/ROOT/home/Faugus/the-sims-3\", \"runner\": \"GE-Proton\"}]",
                           "~/Faugus/the-sims-3*"}
            << QStringList{} << QStringList{"[The Sims 3] (Faugus) | home/Faugus/the-sims-3"};
        QTest::newRow("Minigalaxy, its install folder changed, native and Flatpak")
            << QStringList{"~/.config/minigalaxy/config.json={\"locale\": \"\", \"install_dir\": "
                           "\"/ROOT/games/GOG\"}",
                           "games/GOG/Gothic/prefix*",
                           "~/.var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/"
                           "config.json={\"install_dir\": \"/ROOT/flat/GOG\"}",
                           "flat/GOG/Baldurs Gate/prefix*", "~/GOG Games/Default/prefix*"}
            << QStringList{}
            << QStringList{"[Gothic] (Minigalaxy) | games/GOG/Gothic/prefix",
                           "[Baldurs Gate] (Minigalaxy) | flat/GOG/Baldurs Gate/prefix",
                           "[Default] (Minigalaxy) | home/GOG Games/Default/prefix"};
        // PortProton: in its data folder, in the older ~/PortWINE, and the
        // Flatpak's through the ~/PortProton link it makes.
        QTest::newRow("PortProton, native, older and Flatpak")
            << QStringList{"~/.local/share/PortWINE/PortProton/data/prefixes/DEFAULT*",
                           "~/PortWINE/PortProton/data/prefixes/DOTNET*",
                           "~/.var/app/ru.linux_gaming.PortProton/data/PortProton/data/prefixes/"
                           "PROGRAMS*",
                           "~/PortProton->.var/app/ru.linux_gaming.PortProton/data/PortProton"}
            << QStringList{}
            << QStringList{"[DEFAULT] (PortProton) | home/.local/share/PortWINE/PortProton/data/"
                           "prefixes/DEFAULT",
                           "[DOTNET] (PortProton) | home/PortWINE/PortProton/data/prefixes/DOTNET",
                           "[PROGRAMS] (PortProton) | home/PortProton/data/prefixes/PROGRAMS"};
        QTest::newRow("Phoenicis and PlayOnLinux 4 Flatpaks")
            << QStringList{"~/.var/app/org.phoenicis.playonlinux/.Phoenicis/containers/wineprefix/"
                           "Notepad*",
                           "~/.var/app/com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix/"
                           "Office*",
                           "~/.var/app/com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix/"
                           "Office/playonlinux.cfg=ARCH=x86\n"}
            << QStringList{}
            << QStringList{"[Notepad] (Phoenicis) | home/.var/app/org.phoenicis.playonlinux/"
                           ".Phoenicis/containers/wineprefix/Notepad",
                           "[Office] (PlayOnLinux) | home/.var/app/com.playonlinux.PlayOnLinux4/"
                           "data/PlayOnLinux/wineprefix/Office"};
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
        const QString longName(70, 'n');
        QTest::newRow("a long name is cut")
            << QStringList{"~/Games/" + longName + '*'} << QStringList{}
            << QStringList{"[" + longName.left(60) + "…] (Games) | home/Games/" + longName};
        QTest::newRow("names matched regardless of case")
            << QStringList{"~/Games/q/drive_c/WINDOWS/Repair/AUTOEXEC.NT=x"} << QStringList{}
            << QStringList{"[q] (Games) | home/Games/q"};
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
        for (QString& item : layout)
            item.replace("/ROOT", root.path());
        QVERIFY(Lay(root.path(), layout));
        for (const QString& variable : environment)
            qputenv(variable.section('=', 0, 0).toLatin1(),
                    QFile::encodeName(root.path() + '/' + variable.section('=', 1)));

        const std::string home = HomeIn(root);
        QStringList offered;
        for (const WindowsInstallation& installation :
             FindWindowsInstallations(SearchRoots::ForHome(home)))
            offered << Row(installation, root.path());
        QCOMPARE(offered, expected);
    }

    // A path passed over is never looked into, and the search goes on.
    void passesOverWhatItIsTold()
    {
        QTemporaryDir root;
        QVERIFY(Lay(root.path(), {"~/Games/a*", "~/Games/stalled*", "~/Games/z*"}));
        const std::string home = HomeIn(root);
        Recorder recorder(home + "/Games/stalled");
        SearchInstallations(SearchRoots::ForHome(home), recorder);
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        QCOMPARE(found, QStringList({"a", "z"}));
        QCOMPARE(std::count_if(
                     recorder.looked.begin(), recorder.looked.end(),
                     [&](const std::string& path) { return path.starts_with(recorder.refused); }),
                 1);
    }

    // With every installation asked for, each is listed with the state of
    // its start-up file as a 32-bit program finds it, and where that is: the
    // layout of one installation below ~/Games/q, and the state and the
    // folder expected; none when it is no installation. Without the option,
    // only those with a repair copy, or that cannot be read (shown, not
    // offered).
    void startupFile_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QString>("expected");
        const QString windows = "~/Games/q/drive_c/windows/";
        const QString copy = windows + "repair/autoexec.nt=REM repair copy\r\n";
        QTest::newRow("same") << QStringList{copy,
                                             windows + "system32/autoexec.nt=REM repair copy\r\n"}
                              << "same";
        QTest::newRow("missing") << QStringList{copy, windows + "system32/"} << "missing";
        QTest::newRow("no system32 at all") << QStringList{copy} << "missing";
        QTest::newRow("one byte differs")
            << QStringList{copy, windows + "system32/autoexec.nt=REM repair cOpy\r\n"} << "differs";
        QTest::newRow("another size")
            << QStringList{copy, windows + "system32/autoexec.nt=REM"} << "differs";
        // What the restore would refuse to replace is not offered as a difference.
        QTest::newRow("a folder in its place")
            << QStringList{copy, windows + "system32/autoexec.nt/"} << "cannot be replaced";
        QTest::newRow("read-only, differs")
            << QStringList{copy, windows + "system32/autoexec.nt=REM!"} << "cannot be replaced";
        QTest::newRow("read-only, the same, as a restore leaves it")
            << QStringList{copy, windows + "system32/autoexec.nt=REM repair copy\r\n!"}
            << "cannot be replaced";
        QTest::newRow("a FIFO in its place, never opened")
            << QStringList{copy, windows + "system32/autoexec.nt|"} << "differs";
        QTest::newRow("names in other cases")
            << QStringList{"~/Games/q/drive_c/WINDOWS/Repair/AUTOEXEC.NT=x",
                           "~/Games/q/drive_c/WINDOWS/System32/Autoexec.NT=x"}
            << "same";
        // A 32-bit program finds it in syswow64; the 64-bit system32 is not its.
        QTest::newRow("64-bit, syswow64")
            << QStringList{copy, "~/Games/q/system.reg=WINE REGISTRY Version 2\n#arch=win64\n",
                           windows + "system32/autoexec.nt=64-bit",
                           windows + "syswow64/autoexec.nt=REM repair copy\r\n"}
            << "same";
        QTest::newRow("64-bit, only system32")
            << QStringList{copy, "~/Games/q/system.reg=#arch=win64\n",
                           windows + "system32/autoexec.nt=REM repair copy\r\n",
                           windows + "syswow64/"}
            << "missing";
        QTest::newRow("no repair copy")
            << QStringList{windows + "system32/autoexec.nt=x"} << "no repair copy";
        // What cannot be looked at is said as such (as an ordinary user, another user's file or
        // folder; here, a link that leads to itself), not taken for a difference or for none.
        QTest::newRow("the start-up file a loop of links")
            << QStringList{copy, windows + "system32/autoexec.nt->autoexec.nt"} << "cannot be read";
        QTest::newRow("the repair folder a loop of links")
            << QStringList{windows + "repair->repair", windows + "system32/autoexec.nt=x"}
            << "cannot be read";
        QTest::newRow("the start-up file a link to nothing")
            << QStringList{copy, windows + "system32/autoexec.nt->nowhere"} << "differs";
        QTest::newRow("drive C: through dosdevices")
            << QStringList{"disk/windows/system32/", "disk/windows/repair/autoexec.nt=x",
                           "~/Games/q/dosdevices/c:->/ROOT/disk"}
            << "missing";
        QTest::newRow("no Windows folder") << QStringList{"~/Games/q/drive_c/"} << "";
    }
    void startupFile()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (QString& item : layout)
            item.replace("/ROOT", root.path());
        QVERIFY(Lay(root.path(), layout));
        const SearchRoots roots = SearchRoots::ForHome(HomeIn(root));
        QStringList states;
        const bool is64Bit = layout.join(' ').contains("win64");
        for (const WindowsInstallation& installation : FindWindowsInstallations(roots, {true})) {
            states << QString::fromUtf8(StartupFileWord(installation.startupFile));
            // Where the restore would put it, whatever the state.
            const QString at = QString::fromStdString(installation.startupFilePath);
            QVERIFY2(at.startsWith(root.path()) &&
                         at.endsWith(is64Bit ? "/syswow64/autoexec.nt" : "/system32/autoexec.nt",
                                     Qt::CaseInsensitive),
                     qPrintable(at));
        }
        QCOMPARE(states.join(' '), expected);
        const std::vector<WindowsInstallation> offered = FindWindowsInstallations(roots);
        QCOMPARE(offered.size(),
                 std::size_t(expected.isEmpty() || expected == "no repair copy" ? 0 : 1));
    }

    // A launcher's file whose parse outlasts its budget is given up and told
    // as not read in time, the search going on past it; while files are
    // parsed, the search says it is working.
    void givesUpAFileNotReadInTime()
    {
        QTemporaryDir root;
        QVERIFY(Lay(root.path(),
                    {"~/.config/lutris/games/q-1.yml=game:\n  prefix: /ROOT/q\n",
                     "~/.local/share/bottles/bottles/b*",
                     "~/.local/share/bottles/bottles/b/bottle.yml=Name: Bottle\n", "~/Games/g*"}));
        const std::string home = HomeIn(root);
        Recorder recorder;
        SearchInstallations(SearchRoots::ForHome(home), recorder,
                            {false, std::chrono::nanoseconds(0)});
        QStringList given;
        for (const std::string& file : recorder.notReadInTime)
            given << QString::fromStdString(file.substr(home.size()));
        QCOMPARE(given, QStringList({"/.local/share/bottles/bottles/b/bottle.yml",
                                     "/.config/lutris/games/q-1.yml"}));
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        QCOMPARE(found, QStringList({"b", "g"}));

        Recorder busy;
        SearchInstallations(SearchRoots::ForHome(home), busy);
        QVERIFY(busy.notReadInTime.empty());
        QVERIFY(busy.working >= 2); // at least once for each of the two files parsed
    }

    // A home of / is no special case: its places are written with one slash.
    void aHomeOfRoot()
    {
        const SearchRoots roots = SearchRoots::ForHome("/");
        QCOMPARE(QString::fromStdString(roots.dataHome), "/.local/share");
        QCOMPARE(QString::fromStdString(roots.configHome), "/.config");
        const std::vector<std::string> places = PlacesSearched(roots);
        QCOMPARE(QString::fromStdString(places.front()), "/.wine");
        QCOMPARE(QString::fromStdString(places.back()), "/.*");
        for (const std::string& place : places)
            QVERIFY2(place.find("//") == std::string::npos, place.c_str());
    }

    // An installation crosses the process boundary whole: a field dropped
    // from the stream fails the comparison; a state no program wrote is
    // corrupt data.
    void streamsEveryField()
    {
        const WindowsInstallation sent{"/home/ann/.wine\xff",
                                       "Écrivain\n",
                                       "Lutris",
                                       StartupFile::CannotBeRead,
                                       "/home/ann/.wine\xff/drive_c/windows/repair/autoexec.nt",
                                       {EACCES, std::generic_category()},
                                       "/home/ann/.wine\xff/drive_c/windows/syswow64/autoexec.nt"};
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << sent;
        const qsizetype second = bytes.size();
        out << sent;
        QDataStream in(bytes);
        WindowsInstallation received;
        in >> received;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(received == sent);
        // The state follows the folder, the name and the launcher, each a length and its bytes.
        const std::size_t state =
            3 * sizeof(quint32) + sent.folder.size() + sent.name.size() + sent.launcher.size();
        QCOMPARE(quint8(bytes[second + qsizetype(state)]), quint8(StartupFile::CannotBeRead));
        bytes[second + qsizetype(state)] = char(kStartupFileStates.size());
        QDataStream corrupt(bytes);
        corrupt >> received >> received;
        QCOMPARE(corrupt.status(), QDataStream::ReadCorruptData);
    }

    // The man page lists every place of the table and the common places not
    // searched, gives the bound after which a place counts as not answering,
    // and names each state of a start-up file (--help is made from the
    // table: its test is the command line's). The README names no place.
    void documentationFollowsTheTable()
    {
        const QString whole = ReadSource("packaging/quorvale-dos-repair.1");
        QString page = whole.mid(whole.indexOf(".SH \"WHICH INSTALLATION\""));
        page = page.left(page.indexOf("\n.SH ", 1));
        page.replace("\\-", "-").replace("\\(rs", "\\").replace("\\fB", "").replace("\\fR", "");
        QVERIFY(!page.isEmpty());
        QStringList missing;
        for (const std::string& place : DocumentedPlaces())
            if (!page.contains(QString::fromStdString(place)))
                missing << QString::fromStdString(place);
        for (const char* place : kNotSearched)
            if (!page.contains(QString::fromUtf8(place)))
                missing << QString::fromUtf8(place);
        if (!page.contains(QStringLiteral("within %1 seconds").arg(kSilenceBound.count())))
            missing << QStringLiteral("within %1 seconds").arg(kSilenceBound.count());
        for (StartupFile state : kStartupFileStates) {
            const std::string_view shown = StartupFileWord(state);
            const QString word = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
            const QRegularExpression inBold(
                QStringLiteral(R"(^\.[BR]+ (\( )?%1\b)").arg(QRegularExpression::escape(word)),
                QRegularExpression::MultilineOption);
            if (!whole.contains(inBold))
                missing << word;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        QVERIFY(page.contains("WINEPREFIX"));
    }
};

QTEST_GUILESS_MAIN(TestInstallationSearch)
#include "tst_installation_search.moc"
