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

// Each installation as last found: one found again, with a name more, keeps its place.
void Keep(std::vector<WindowsInstallation>& found, const WindowsInstallation& installation)
{
    // The folder alone identifies an installation. Comparing whole values would miss one found
    // again, because its name has grown in the meantime.
    const auto known = std::find_if(found.begin(), found.end(), [&](const auto& earlier) {
        return earlier.folder == installation.folder;
    });
    // Overwriting in place keeps the order of first finding. In the q4wine row `~/.wine` is found
    // first under its own name and later gains "Wine"; it must still be listed first, as "Default
    // Wine installation, Wine".
    if (known == found.end())
        found.push_back(installation);
    else
        *known = installation;
}

// The installations a search finds, in order.
std::vector<WindowsInstallation> FindWindowsInstallations(const SearchRoots& roots,
                                                          const SearchOptions& options = {})
{
    struct Collector final : SearchObserver {
        // Answering true to every path means that nothing is passed over.
        bool Look(const std::string&) override { return true; }
        void Found(const WindowsInstallation& installation) override { Keep(found, installation); }
        std::vector<WindowsInstallation> found;
    } collector;
    SearchInstallations(roots, collector, options);
    // `found` is a member of a local object, not a local variable, so without the move the return
    // would copy the vector.
    return std::move(collector.found);
}

// Lays out a fixture below root, one item each ("~/" is root/home):
//   "a/b/"        a folder           "a/b=text"       a file with that text (UTF-8)
//   "a/b->target" a symbolic link    "a/b:=bytes"     a file with those bytes, one a character
//   "a/b|"        a FIFO             "a/b=sqlite:SQL" an SQLite database made by SQL
//   "a/b*"        an installation with a repair copy
bool Lay(const QString& root, const QStringList& items)
{
    // Each item is a copy, since the branches cut their mark off it. The order of the branches
    // matters: the marks at the end and the arrow are looked for before any equals sign, so a
    // file's text must not end in one of `!`, `|`, `/` or `*`, nor contain an arrow. A text that
    // needs such an ending can be closed with a line break.
    for (QString item : items) {
        // A file made read-only once written: "path=bytes!".
        if (item.endsWith('!')) {
            // The item without its mark is laid by a second call, and only then made read-only, as
            // it could not be written afterwards. "~/" has to be replaced here as well, because
            // that call changes a copy of its own. For "~/Games/x=REM!" the file `home/Games/x`
            // gets the text REM and mode 0444.
            item.chop(1);
            const QString path =
                QString(item.left(item.indexOf('='))).replace(QRegularExpression("^~/"), "home/");
            if (!Lay(root, {item}) || ::chmod(QFile::encodeName(root + '/' + path), 0444) != 0)
                return false;
            continue;
        }
        // Only a "~/" at the very start is replaced. One inside a file's text stays as it is, so
        // that the search has to expand it, as in a launcher's own file.
        item.replace(QRegularExpression("^~/"), "home/");
        // Makes the folders above an item, so items need not list them and may come in any order.
        // It succeeds where the folders already exist.
        const auto parentOf = [&](const QString& path) {
            return QDir().mkpath(QFileInfo(root + '/' + path).path());
        };
        // The target is stored as written and need not exist. A relative one counts from the
        // link's own folder: `../.local/share/Steam` in `home/.steam` leads to
        // `home/.local/share/Steam`.
        if (const int arrow = item.indexOf("->"); arrow >= 0) {
            if (!parentOf(item.left(arrow)) ||
                !QFile::link(item.mid(arrow + 2), root + '/' + item.left(arrow)))
                return false;
        } else if (item.endsWith('|')) {
            // Nobody ever opens the other end, so a search that opened the FIFO for reading in the
            // ordinary way would wait forever. That is what makes it a useful obstacle.
            item.chop(1);
            if (!parentOf(item) ||
                ::mkfifo(QFile::encodeName(root + '/' + item).constData(), 0644) != 0)
                return false;
        } else if (item.endsWith('/')) {
            if (!QDir().mkpath(root + '/' + item))
                return false;
        } else if (item.endsWith('*')) {
            // The repair copy is all that is laid. There is no system32, so the start-up file of
            // such an installation counts as missing.
            item.chop(1);
            if (!Lay(root, {item + "/drive_c/windows/repair/autoexec.nt=REM repair copy"}))
                return false;
        } else if (const int bytes = item.indexOf(":="); bytes >= 0) {
            // Latin-1 turns each character up to U+00FF into the one byte of the same value, which
            // binary files need; UTF-8 would make two bytes of everything from 0x80 up. This
            // branch has to come before the plain one, which would split the item at the same
            // equals sign and leave the colon in the file name.
            QFile file(root + '/' + item.left(bytes));
            if (!parentOf(item.left(bytes)) || !file.open(QIODevice::WriteOnly) ||
                file.write(item.mid(bytes + 2).toLatin1()) < 0)
                return false;
        } else if (const int sql = item.indexOf("=sqlite:"); sql >= 0) {
            // The handle is closed on failure too, since SQLite may hand one out even when opening
            // fails. The 8 added to the position is the length of "=sqlite:", and one call runs
            // all the statements that follow it.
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
            // The first equals sign divides path from text, so the text may hold more of them. An
            // item without any mark matches no form at all and fails the layout, rather than
            // leaving a fixture silently incomplete.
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
    // U+2068 and U+2069 are the invisible marks that isolate a name's writing direction. Written
    // as brackets, they show in the expected rows and prove that every name is wrapped in them.
    QString name = QString::fromStdString(VisibleName(installation.name));
    name.replace(QChar(0x2068), '[').replace(QChar(0x2069), ']');
    // `~/.wine` has no launcher, so its row carries no parentheses.
    if (!installation.launcher.empty())
        name += " (" + QString::fromStdString(installation.launcher) + ')';
    // One more than the length of `root` drops the slash too, which leaves "home/.wine".
    return name + " | " + QFile::decodeName(installation.folder.c_str()).mid(root.size() + 1);
}

// Builds the text of a library list with one numbered block for each folder, counted from 0. The
// block's path is on a line of its own, unlike the older format, where the number is followed
// directly by the path; a row below writes that one out by hand.
QString Vdf(const QStringList& libraries)
{
    QString text = "\"libraryfolders\"\n{\n";
    for (int i = 0; i < libraries.size(); ++i)
        text += QString("\t\"%1\"\n\t{\n\t\t\"path\"\t\t\"%2\"\n\t}\n").arg(i).arg(libraries[i]);
    return text + "}\n";
}

// Both values go into one `arg` call, which fills them in together, so a percent sign and digit
// within a name would not be taken for a placeholder.
QString Manifest(const QString& id, const QString& name)
{
    return QString("\"AppState\"\n{\n\t\"appid\"\t\t\"%1\"\n\t\"name\"\t\t\"%2\"\n}\n")
        .arg(id, name);
}

// Keeps everything the search tells its observer, for the tests that check more than the result:
// which paths it asked about, which files it could not use and how often it reported being at
// work. It can refuse one path, given at construction.
class Recorder final : public SearchObserver
{
public:
    explicit Recorder(std::string refused = {}) : refused(std::move(refused)) {}
    bool Look(const std::string& path) override
    {
        // Recorded before the answer is given, so the refused path is in the list as well.
        // `passesOverWhatItIsTold` counts on finding it there once.
        looked.push_back(path);
        // Only the exact path is refused, not those below it. If the search went on into a refused
        // folder, the deeper paths would be answered with true and show up in `looked`.
        return path != refused;
    }
    void Found(const WindowsInstallation& installation) override { Keep(found, installation); }
    void NotRead(const UnreadFile& file) override { notRead.push_back(file); }
    void Working() override { ++working; }
    // Empty by default, which refuses nothing but an empty path.
    std::string refused;
    std::vector<std::string> looked;
    std::vector<WindowsInstallation> found;
    std::vector<UnreadFile> notRead;
    int working = 0;
};

// A home below a fresh folder; its path, as the search takes it.
std::string HomeIn(const QTemporaryDir& root)
{
    // Only composes the path; the folder exists once `Lay` has put something into it. The search
    // takes bytes, hence the file name encoding.
    return QFile::encodeName(root.path() + "/home").toStdString();
}

// Returns an empty text when the file cannot be opened, so a caller has to check for that itself.
QString ReadSource(const QString& relative)
{
    QFile file(QStringLiteral(QDR_SOURCE_DIR) + '/' + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Most tests here build a home with `Lay`, run the search over it and compare what comes back. Qt
// calls `init` before every row, and each test makes its own temporary folder, so no row sees
// files or variables of another. A `_data` slot supplies the rows for the slot of the same name.
class TestInstallationSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each row says which base folders are set; none comes from outside.
    void init()
    {
        // `search` sets these for some rows and does not take them back. Without this, the row
        // after such a one would look in the wrong folders, and so would a run by a user who has
        // them set.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("WINE_PREFIXES");
    }

    // "/ROOT" in a layout is replaced by the temporary folder's path when the row is run, as it is
    // not known yet here. The expected rows are compared in order, so they also fix the order in
    // which the places are searched, not only what is found.
    void search_data()
    {
        QTest::addColumn<QStringList>("layout");      // below root; ~ is root/home
        QTest::addColumn<QStringList>("environment"); // VARIABLE=folder below root
        QTest::addColumn<QStringList>("expected");    // "name (launcher) | folder below root"

        const QString steam = "~/.local/share/Steam/steamapps";
        // An empty folder and an ordinary file must not be taken for an installation.
        QTest::newRow("nothing") << QStringList{"~/.config/", "~/Documents/x=y"} << QStringList{}
                                 << QStringList{};
        QTest::newRow("plain Wine") << QStringList{"~/.wine*"} << QStringList{}
                                    << QStringList{"[Default Wine installation] | home/.wine"};
        QTest::newRow("winetricks")
            << QStringList{"~/.local/share/wineprefixes/office*"} << QStringList{}
            << QStringList{"[office] (Wine prefix) | home/.local/share/wineprefixes/office"};
        // The YAML escape `\xE9` in a double-quoted name stands for é. The Flatpak's bottle has no
        // `bottle.yml` and is offered under the name of its folder.
        QTest::newRow("Bottles, native and Flatpak, names escaped in YAML")
            << QStringList{"~/.local/share/bottles/bottles/jeux*",
                           "~/.local/share/bottles/bottles/jeux/bottle.yml=Arch: win64\nName: "
                           "\"Jeux vid\\xE9o\"\n",
                           "~/.var/app/com.usebottles.bottles/data/bottles/bottles/Office*"}
            << QStringList{}
            << QStringList{"[Jeux vidéo] (Bottles) | home/.local/share/bottles/bottles/jeux",
                           "[Office] (Bottles) | "
                           "home/.var/app/com.usebottles.bottles/data/bottles/bottles/Office"};
        // The value is quoted and followed by a comment, neither of which belongs to the path.
        // Moved lies outside any bottles folder and is reached only through the placeholder's
        // `Path`; its name comes from the `bottle.yml` at the far end. Apps has no such file and
        // keeps its folder's name.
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
        // The game's manifest and its prefix lie in different libraries, so a prefix can be named
        // only once the manifests of every library are known. No manifest mentions 400, which
        // leaves "app 400". The same Steam folder is reachable by its real path and by a link, and
        // its prefix must be offered once, here by the link's path.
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
        // In this format a number leads straight to a library's path. `TimeNextStatsReport` sits
        // among the numbers with the value "1" and must not be taken for a library.
        QTest::newRow("Steam, the format before 2021 in config/, SteamApps spelt old")
            << QStringList{"~/.steam/root/config/libraryfolders.vdf=\"LibraryFolders\"\n{\n\t"
                           "\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"/ROOT/old\"\n}\n",
                           "~/.steam/root/steamapps/", "old/SteamApps/compatdata/10/pfx*",
                           "old/SteamApps/appmanifest_10.acf=" + Manifest("10", "Counter-Strike")}
            << QStringList{}
            << QStringList{"[Counter-Strike] (Steam) | old/SteamApps/compatdata/10/pfx"};
        // Neither has a manifest, so the names fall back to the numbers. The Flatpak's folder
        // comes before the Snap's, whatever the order of the layout.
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
        // A recorded prefix may be the Wine prefix itself or a folder with the prefix in `pfx`;
        // the row offered is the folder that holds `drive_c`. Recorded prefixes come before those
        // merely found in the default folders. In `Prefixes/default` the search goes one level
        // deeper, to Old Title, instead of offering `default` itself.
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
        // For Faugus the recorded game has its title, while a folder beside it that no record
        // mentions is still found and named after itself.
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
        // The folder in `.cache` lies too deep and `visible` is not hidden, so neither is offered.
        // `.wine` is hidden as well but must appear once, under its own name, and first.
        QTest::newRow("hidden prefixes made by hand in the home folder, to one level")
            << QStringList{"~/.wine*",   "~/.wine32*",  "~/.newprefix*",
                           "~/.config/", "~/.bashrc=x", "~/.cache/deeper/prefix*",
                           "~/visible*"}
            << QStringList{}
            << QStringList{"[Default Wine installation] | home/.wine",
                           "[.newprefix] (Wine prefix) | home/.newprefix",
                           "[.wine32] (Wine prefix) | home/.wine32"};
        // The folder from the variable is searched in addition to the default one, not instead of
        // it.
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
        // Both databases have a name for the same game file. Only the one that `lutris.conf`
        // points to may be used, or the row would read "Not this".
        QTest::newRow("Lutris, its database moved by lutris.conf")
            << QStringList{"~/.config/lutris/lutris.conf=[lutris]\npga_path = /ROOT/db/pga.db\n",
                           "db/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, configpath) VALUES ('Moved', 'm-1');",
                           "~/.local/share/lutris/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, configpath) VALUES ('Not this', 'm-1');",
                           "~/.config/lutris/games/m-1.yml=game:\n  prefix: /ROOT/m\n", "m*"}
            << QStringList{} << QStringList{"[Moved] (Lutris) | m"};
        // Titles are matched by `app_name`, from the store's cache for Quorvale and from the
        // sideloaded list for a1b2. The game called `shared` is in neither, so it adds no name to
        // the prefix it uses. The shared prefix's fixed name goes both to the `pfx` below the
        // folder set in `config.json` and to the folder `Prefixes/shared`.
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
        // The record lies in the Flatpak's data folder while the prefix lies in the ordinary home.
        // The title wins over the folder's name, "the-sims-3".
        QTest::newRow("faugus' Flatpak, its games.json's titles")
            << QStringList{"~/.var/app/io.github.Faugus.faugus-launcher/data/faugus-launcher/"
                           "games.json=[{\"gameid\": \"the-sims-3\", \"title\": \"The Sims "
                           "3\", \"path\": \"/x/Sims3.exe\", \"prefix\": "
                           "\"/ROOT/home/Faugus/the-sims-3\", \"runner\": \"GE-Proton\"}]",
                           "~/Faugus/the-sims-3*"}
            << QStringList{} << QStringList{"[The Sims 3] (Faugus) | home/Faugus/the-sims-3"};
        // Each configuration moves its own install folder. The default folder is searched as well,
        // after both, so games installed before the change are still offered.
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
        // PortProton at the folder chosen during its set-up, which the first
        // line of its PortProton.conf names; its Flatpak's own folder when
        // ~/PortProton is a folder of its own rather than the Flatpak's link.
        QTest::newRow("PortProton, its chosen folder and the Flatpak's own")
            << QStringList{"~/.config/PortProton.conf=/ROOT/drive/Jeux/PortProton\n",
                           "drive/Jeux/PortProton/data/prefixes/DEFAULT*",
                           "drive/Jeux/PortProton/data/prefixes/BATTLE_NET*",
                           "~/PortProton/data/scripts/",
                           "~/.var/app/ru.linux_gaming.PortProton/data/prefixes/DOTNET*"}
            << QStringList{}
            << QStringList{"[BATTLE_NET] (PortProton) | drive/Jeux/PortProton/data/prefixes/"
                           "BATTLE_NET",
                           "[DEFAULT] (PortProton) | drive/Jeux/PortProton/data/prefixes/DEFAULT",
                           "[DOTNET] (PortProton) | home/.var/app/ru.linux_gaming.PortProton/data/"
                           "prefixes/DOTNET"};
        // WineZGUI names a prefix <exe>-<hash> and keeps the program's name,
        // renamed or not, on the Name: line of its Info.yml; its folder is in
        // ~/.local/share whatever XDG_DATA_HOME says.
        const QString winezgui = "~/.local/share/winezgui/Prefixes/";
        // Both folders are fixed below the home. The row sets `XDG_DATA_HOME` to a folder where
        // nothing lies, so following the variable would find neither.
        const QString winezguiFlatpak =
            "~/.var/app/io.github.fastrizwaan.WineZGUI/data/winezgui/Prefixes/";
        // The name is all that follows the first colon, up to the line's end. It has no space
        // before it and holds a colon and a quote of its own, so a strict YAML reader would not
        // return it. The prefix without an `Info.yml` keeps its folder's name, hash included.
        QTest::newRow("WineZGUI, native and Flatpak")
            << QStringList{winezgui + "npp-1a2b3c4d5e*",
                           winezgui +
                               "npp-1a2b3c4d5e/Info.yml=Name:Notepad++: l'éditeur\nExe:/ROOT/"
                               "apps/npp.exe\nSha256sum:1a2b3c4d5e6f\nExe Path:/ROOT/apps\n"
                               "Prefix:npp-1a2b3c4d5e\nScript:/ROOT/home/.local/share/"
                               "winezgui/Prefixes/npp-1a2b3c4d5e/npp.sh\nWine:wine-9.0\n",
                           winezgui + "setup-0f0f0f0f0f*", winezguiFlatpak + "office-9a8b7c6d5e*",
                           winezguiFlatpak + "office-9a8b7c6d5e/Info.yml=Name:Office 2007\nExe:"
                                             "/ROOT/office.exe\nInstall:flatpak\nFlatpak:io."
                                             "github.fastrizwaan.WineZGUI\n"}
            << QStringList{"XDG_DATA_HOME=data"}
            << QStringList{
                   "[Notepad++: l'éditeur] (WineZGUI) | home/.local/share/winezgui/"
                   "Prefixes/npp-1a2b3c4d5e",
                   "[setup-0f0f0f0f0f] (WineZGUI) | home/.local/share/winezgui/Prefixes/"
                   "setup-0f0f0f0f0f",
                   "[Office 2007] (WineZGUI) | home/.var/app/io.github.fastrizwaan.WineZGUI/"
                   "data/winezgui/Prefixes/office-9a8b7c6d5e"};
        // WineCharm keeps a .charm file, YAML with every string quoted, for
        // each program in a prefix: the prefix is named after every one, in
        // the byte order of the files.
        const QString winecharm = "~/.var/app/io.github.fastrizwaan.WineCharm/data/winecharm/"
                                  "Prefixes/";
        // Both orders are by byte, where capitals precede small letters: the folder starting with
        // W comes before "office", though the alphabet has it the other way round.
        // `Office_Tool.charm` precedes `Viewer.charm`, so Office Tool is named first although
        // "Access Viewer" would sort before it.
        QTest::newRow("WineCharm")
            << QStringList{winecharm + "office-9a8b7c6d5e*",
                           winecharm + "office-9a8b7c6d5e/Office_Tool.charm='args': ''\n"
                                       "'env_vars': ''\n'exe_file': '~/Apps/office.exe'\n"
                                       "'progname': 'Office Tool'\n'runner': ''\n'sha256sum': "
                                       "'9a8b7c6d5e'\n'wineprefix': '~/.var/app/io.github."
                                       "fastrizwaan.WineCharm/data/winecharm/Prefixes/"
                                       "office-9a8b7c6d5e'\n",
                           winecharm + "office-9a8b7c6d5e/Viewer.charm='exe_file': "
                                       "'~/Apps/viewer.exe'\n'progname': 'Access Viewer'\n",
                           winecharm + "WineCharm-Single_win64*"}
            << QStringList{}
            << QStringList{"[WineCharm-Single_win64] (WineCharm) | home/.var/app/io.github."
                           "fastrizwaan.WineCharm/data/winecharm/Prefixes/WineCharm-Single_win64",
                           "[Office Tool, Access Viewer] (WineCharm) | home/.var/app/io.github."
                           "fastrizwaan.WineCharm/data/winecharm/Prefixes/office-9a8b7c6d5e"};
        // legendary's config.ini as configparser writes it, for legendary
        // and Rare (a Wine prefix set either way, a Proton game's compatdata);
        // the titles in installed.json as legendary dumps it. A folder of
        // Rare's compatdata that no game names is named after itself.
        QTest::newRow("legendary and Rare")
            << QStringList{"~/.config/legendary/config.ini=[Legendary]\nlog_level = info\n\n"
                           "[default.env]\nwineprefix = /ROOT/epic/default\n\n[Quorvale]\n"
                           "wine_prefix = /ROOT/epic/100%% Quorvale\n\n[Sims]\nwrapper = x\n\n"
                           "[Sims.env]\nwineprefix = ~/Games/epic/Sims\n\n[Fortnite.env]\n"
                           "steam_compat_data_path = /ROOT/home/.local/share/Rare/Rare/"
                           "compatdata/Fortnite\n\n",
                           "~/.config/legendary/installed.json={\n  \"Fortnite\": {\n    "
                           "\"app_name\": \"Fortnite\",\n    \"title\": \"Fortnite\"\n  },\n  "
                           "\"Quorvale\": {\n    \"app_name\": \"Quorvale\",\n    "
                           "\"install_path\": "
                           "\"/ROOT/epic/Quorvale\",\n    \"title\": \"Quorvale: "
                           "\\u00c9crivain\"\n  "
                           "}\n}",
                           "epic/default*",
                           "epic/100% Quorvale*",
                           "~/Games/epic/Sims*",
                           "~/.local/share/Rare/Rare/compatdata/Fortnite/pfx*",
                           "~/.local/share/Rare/Rare/compatdata/Other Game/pfx*"}
            << QStringList{}
            << QStringList{"[legendary default prefix] (legendary) | epic/default",
                           "[Quorvale: Écrivain] (legendary) | epic/100% Quorvale",
                           "[Sims] (legendary) | home/Games/epic/Sims",
                           "[Fortnite] (legendary) | home/.local/share/Rare/Rare/compatdata/"
                           "Fortnite/pfx",
                           "[Other Game] (Rare) | home/.local/share/Rare/Rare/compatdata/Other "
                           "Game/pfx"};
        // SteamTinkerLaunch's mod managers, each in a prefix of its own below
        // $XDG_CONFIG_HOME.
        QTest::newRow("SteamTinkerLaunch's mod managers")
            << QStringList{"cfg/steamtinkerlaunch/vortex/compatdata/pfx*",
                           "cfg/steamtinkerlaunch/mo2/compatdata/pfx*",
                           "cfg/steamtinkerlaunch/HedgeModManager/compatdata/pfx*"}
            << QStringList{"XDG_CONFIG_HOME=cfg"}
            << QStringList{"[Vortex] (SteamTinkerLaunch) | cfg/steamtinkerlaunch/vortex/"
                           "compatdata/pfx",
                           "[MO2] (SteamTinkerLaunch) | cfg/steamtinkerlaunch/mo2/compatdata/pfx",
                           "[HedgeModManager] (SteamTinkerLaunch) | cfg/steamtinkerlaunch/"
                           "HedgeModManager/compatdata/pfx"};
        // q4wine's list, in its order, in ~/.config whatever XDG_CONFIG_HOME
        // says; its Default prefix before q4wine set its folder has none, and
        // ~/.wine, found first as itself, also bears the name q4wine gives it.
        QTest::newRow("q4wine")
            << QStringList{"~/.config/q4wine/db/generic.dat=sqlite:" + QString(kQ4WinePrefixes) +
                               "INSERT INTO prefix(id, name, path) VALUES(NULL, 'Office 2007', "
                               "'/ROOT/drive/q4wine/office'), (NULL, 'Jeux vidéo', "
                               "'/ROOT/drive/q4wine/jeux'), (NULL, 'Wine', '/ROOT/home/.wine');",
                           "drive/q4wine/office*", "drive/q4wine/jeux*", "~/.wine*"}
            << QStringList{"XDG_CONFIG_HOME=cfg"}
            << QStringList{"[Default Wine installation, Wine] | home/.wine",
                           "[Office 2007] (q4wine) | drive/q4wine/office",
                           "[Jeux vidéo] (q4wine) | drive/q4wine/jeux"};
        // The `playonlinux.cfg` inside the prefix holds no name, and the folder's own is used.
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
        // Once the variable is set, the default data folder is no longer searched, so the prefix
        // laid there must not appear.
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
            << QStringList{"[l] (Lutris) | l", "[h] (Heroic) | h",
                           "[w] (Wine prefix) | data/wineprefixes/w"};
        QTest::newRow("a name that would turn its line around")
            << QStringList{"~/Games/\u202eLutris*"} << QStringList{}
            << QStringList{"[\\u202eLutris] (Games) | home/Games/\u202eLutris"};
        // 70 characters are cut to 60, with an ellipsis to say so. The folder is not shortened.
        const QString longName(70, 'n');
        QTest::newRow("a long name is cut")
            << QStringList{"~/Games/" + longName + '*'} << QStringList{}
            << QStringList{"[" + longName.left(60) + "…] (Games) | home/Games/" + longName};
        // A Linux file system tells these names apart, but Windows programs do not, so the search
        // has to find the repair copy by comparing without regard to case.
        QTest::newRow("names matched regardless of case")
            << QStringList{"~/Games/q/drive_c/WINDOWS/Repair/AUTOEXEC.NT=x"} << QStringList{}
            << QStringList{"[q] (Games) | home/Games/q"};
        // A launcher's file that is not what the launcher writes names
        // nothing, and a prefix whose own file names nothing is named after
        // its folder.
        QTest::newRow("launchers' files that are not the launchers'")
            << QStringList{"~/.config/PortProton.conf=\n/ROOT/pp\n",
                           "pp/data/prefixes/P*",
                           "~/.config/legendary/config.ini=wine_prefix = /ROOT/before/any/section\n"
                           "[Q]\nwine_prefix = /ROOT/q\n",
                           "q*",
                           "~/.config/q4wine/db/generic.dat=not a database",
                           "~/.local/share/winezgui/Prefixes/w*",
                           "~/.local/share/winezgui/Prefixes/w/Info.yml=Exe:/ROOT/w.exe\n",
                           "~/.var/app/io.github.fastrizwaan.WineCharm/data/winecharm/Prefixes/c*",
                           "~/.var/app/io.github.fastrizwaan.WineCharm/data/winecharm/Prefixes/c/"
                           "c.charm='progname': [unclosed\n"}
            << QStringList{}
            << QStringList{"[w] (WineZGUI) | home/.local/share/winezgui/Prefixes/w",
                           "[c] (WineCharm) | home/.var/app/io.github.fastrizwaan.WineCharm/data/"
                           "winecharm/Prefixes/c"};
        // In turn: a file for a folder, a link to nothing, two FIFOs where files are expected, and
        // a folder where the repair copy should be. Only the last item is usable. A search that
        // opened a FIFO and waited for a writer would never finish this row.
        QTest::newRow("unusable places are passed over")
            << QStringList{"~/.local/share/wineprefixes=a file where a folder belongs",
                           "~/Games/gone->/nonexistent/prefix",
                           "~/.config/lutris/games/fifo.yml|",
                           "~/.local/share/faugus-launcher/games.json|",
                           "~/.wine/drive_c/windows/repair/autoexec.nt/",
                           "~/.cxoffice/b*"}
            << QStringList{} << QStringList{"[b] (CrossOver) | home/.cxoffice/b"};
        // Every Battle.net game Lutris installs gets a copy of the client's game file, its
        // prefix included, and its name in the database only; one prefix, every game named,
        // in the order of the game files, those that do not fit counted.
        const QString bnet = "game:\n  args: --exec=\"launch %1\"\n  exe: drive_c/Program Files "
                             "(x86)/Battle.net/Battle.net Launcher.exe\n  prefix: "
                             "/ROOT/home/Games/battlenet\nwine:\n  version: lutris-7\n";
        // A line has room for 60 characters. The first three names take 47 and " and 2 more"
        // another 11, which makes 58. A fourth, Overwatch 2, would bring the names alone to 60 and
        // leave no room for the count. Writer stands before Sheets because `a-1.yml` is read
        // before `b-1.yml`; the names are not sorted.
        QTest::newRow("Lutris, Battle.net's games in the client's prefix")
            << QStringList{"~/.local/share/lutris/pga.db=sqlite:" + QString(kLutrisGames) +
                               "INSERT INTO games (name, slug, configpath) VALUES "
                               "('Battle.net', 'battlenet', 'battlenet-1600000000'), "
                               "('Diablo II: Resurrected', 'diablo-ii-resurrected', "
                               "'diablo-ii-resurrected-battlenet-1700000001'), "
                               "('Hearthstone', 'hearthstone', "
                               "'hearthstone-battlenet-1700000002'), "
                               "('Overwatch 2', 'overwatch-2', "
                               "'overwatch-2-battlenet-1700000003'), "
                               "('StarCraft II', 'starcraft-ii', "
                               "'starcraft-ii-battlenet-1700000004');",
                           "~/.local/share/lutris/games/battlenet-1600000000.yml=game:\n  exe: "
                           "drive_c/Program Files (x86)/Battle.net/Battle.net Launcher.exe\n  "
                           "prefix: /ROOT/home/Games/battlenet\nname: Battle.net\n",
                           "~/.local/share/lutris/games/"
                           "diablo-ii-resurrected-battlenet-1700000001.yml=" +
                               bnet.arg("OSI"),
                           "~/.local/share/lutris/games/hearthstone-battlenet-1700000002.yml=" +
                               bnet.arg("WTCG"),
                           "~/.local/share/lutris/games/overwatch-2-battlenet-1700000003.yml=" +
                               bnet.arg("Pro"),
                           "~/.local/share/lutris/games/starcraft-ii-battlenet-1700000004.yml=" +
                               bnet.arg("S2"),
                           "~/Games/battlenet*",
                           "~/.config/lutris/games/a-1.yml=game:\n  prefix: /ROOT/home/Games/two\n"
                           "name: Writer\n",
                           "~/.config/lutris/games/b-1.yml=game:\n  prefix: /ROOT/home/Games/two\n"
                           "name: Sheets\n",
                           "~/Games/two*"}
            << QStringList{}
            << QStringList{
                   "[Writer, Sheets] (Lutris) | home/Games/two",
                   "[Battle.net, Diablo II: Resurrected, Hearthstone and 2 more] (Lutris) | "
                   "home/Games/battlenet"};
        // A record names an installation wherever it lies, before the plain folders: a Lutris
        // game in winetricks' folder or in a bottle, the bottle named after its games; Heroic's
        // shared prefix after each game Heroic runs in it.
        QTest::newRow("launchers' records before plain folders, every record's name")
            << QStringList{"~/.local/share/wineprefixes/office*",
                           "~/.local/share/lutris/games/ecrivain-1.yml=game:\n  prefix: "
                           "~/.local/share/wineprefixes/office\nname: Écrivain\n",
                           "~/.local/share/bottles/bottles/Jeux*",
                           "~/.local/share/bottles/bottles/Jeux/bottle.yml=Name: Jeux\n",
                           "~/.local/share/lutris/games/gothic-1.yml=game:\n  prefix: "
                           "/ROOT/home/.local/share/bottles/bottles/Jeux\nname: Gothic\n",
                           "~/.local/share/lutris/games/risen-1.yml=game:\n  prefix: "
                           "/ROOT/home/.local/share/bottles/bottles/Jeux\nname: Risen\n",
                           "~/.config/heroic/config.json={\"defaultSettings\": {\"winePrefix\": "
                           "\"~/Games/Heroic/Prefixes/shared\"}, \"version\": \"v0\"}",
                           "~/Games/Heroic/Prefixes/shared/pfx*",
                           "~/.config/heroic/GamesConfig/Fortnite.json={\"Fortnite\": "
                           "{\"winePrefix\": \"~/Games/Heroic/Prefixes/shared\"}, \"version\": "
                           "\"v0\"}",
                           "~/.config/heroic/GamesConfig/Sugar.json={\"Sugar\": {\"winePrefix\": "
                           "\"~/Games/Heroic/Prefixes/shared\"}, \"version\": \"v0\"}",
                           "~/.config/heroic/store_cache/legendary_library.json={\"library\": "
                           "[{\"app_name\": \"Sugar\", \"title\": \"Sugar Rush\"}, {\"app_name\": "
                           "\"Fortnite\", \"title\": \"Fortnite\"}]}"}
            << QStringList{}
            << QStringList{
                   "[Écrivain] (Lutris) | home/.local/share/wineprefixes/office",
                   "[Gothic, Risen, Jeux] (Lutris) | home/.local/share/bottles/bottles/Jeux",
                   "[Heroic shared prefix, Fortnite, Sugar Rush] (Heroic) | "
                   "home/Games/Heroic/Prefixes/shared/pfx"};
        // Minigalaxy's library names a Windows game by the goggame-<id>.info GOG's installer
        // leaves in its folder (one with something to start); the folder, stripped of what
        // is not a letter or digit, only without one.
        QTest::newRow("Minigalaxy, GOG's titles")
            << QStringList{"~/GOG Games/Baldurs Gate Enhanced Edition/prefix*",
                           "~/GOG Games/Baldurs Gate Enhanced "
                           "Edition/goggame-1207658890.info:=\u00EF"
                           "\u00BB\u00BF{\r\n\t\"gameId\": \"1207658890\",\r\n\t\"name\": "
                           "\"Baldur's "
                           "Gate: Enhanced Edition\",\r\n\t\"playTasks\": [{\"category\": "
                           "\"game\", \"isPrimary\": true, \"path\": \"Baldur.exe\", \"type\": "
                           "\"FileTask\"}],\r\n\t\"rootGameId\": \"1207658890\"\r\n}",
                           "~/GOG Games/Baldurs Gate Enhanced Edition/goggame-1000000001.info={"
                           "\"gameId\": \"1000000001\", \"name\": \"A soundtrack\"}",
                           "~/GOG Games/Gothic/prefix*"}
            << QStringList{}
            << QStringList{"[Baldur's Gate: Enhanced Edition] (Minigalaxy) | home/GOG Games/"
                           "Baldurs Gate Enhanced Edition/prefix",
                           "[Gothic] (Minigalaxy) | home/GOG Games/Gothic/prefix"};
        // A ROM manager on a Steam Deck writes a shortcut for each game: 2,501 of them are
        // 1.5 MB, read like any other.
        QByteArray manyShortcuts;
        // The ids start at 2147483648, where the top bit is set, so as signed 32-bit numbers they
        // are all negative. Each must be read back as unsigned to match its folder. The long runs
        // of r and i only bring every entry to a realistic size.
        for (int i = 0; i < 2501; ++i)
            manyShortcuts += VdfShortcut(
                QByteArray::number(i),
                VdfInt32("appid", qint32(0x80000000u + quint32(i))) +
                    VdfString("AppName", "Game " + QByteArray::number(i)) +
                    VdfString("Exe", "\"/usr/bin/flatpak\" run org.emulator.Emulator \"/home/deck/"
                                     "Emulation/roms/" +
                                         QByteArray(400, 'r') + "\"") +
                    VdfString("icon", "/home/deck/.steam/steam/userdata/1/config/grid/" +
                                          QByteArray(200, 'i') + ".png"));
        // The prefix belongs to the last entry, 2147486148, so its name is found only if the whole
        // file is read. A reader that stopped early would offer "app 2147486148".
        QTest::newRow("Steam, 2,501 shortcuts")
            << QStringList{steam + "/compatdata/" + QString::number(0x80000000u + 2500u) + "/pfx*",
                           "~/.local/share/Steam/userdata/1/config/shortcuts.vdf:=" +
                               QString::fromLatin1(VdfShortcuts(manyShortcuts))}
            << QStringList{}
            << QStringList{"[Game 2500] (Steam) | home/.local/share/Steam/steamapps/compatdata/" +
                           QString::number(0x80000000u + 2500u) + "/pfx"};
    }
    // Lays out the row's home, sets its variables, searches and compares the rows as a user would
    // read them. The steps depend on each other: the real path must be in the layout before it is
    // written, and the variables must be set before the roots are made.
    void search()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        // Replaces the mark inside file texts and link targets too, so that the launchers' files
        // hold absolute paths that exist.
        for (QString& item : layout)
            item.replace("/ROOT", root.path());
        QVERIFY(Lay(root.path(), layout));
        // Everything after the first equals sign is a folder below the temporary one:
        // "XDG_DATA_HOME=data" sets the variable to `data` in there, beside `home` and not in it.
        for (const QString& variable : environment)
            qputenv(variable.section('=', 0, 0).toLatin1(),
                    QFile::encodeName(root.path() + '/' + variable.section('=', 1)));

        const std::string home = HomeIn(root);
        QStringList offered;
        for (const WindowsInstallation& installation :
             FindWindowsInstallations(SearchRoots::ForHome(home)))
            offered << Row(installation, root.path());
        // Compares the whole lists, so an installation too many, one offered twice or a changed
        // order fails as surely as a missing one.
        QCOMPARE(offered, expected);
    }

    // A path passed over is never looked into, and the search goes on.
    void passesOverWhatItIsTold()
    {
        QTemporaryDir root;
        // One folder sorts before the refused one and one after it, so the result shows that the
        // search was not merely cut short there.
        QVERIFY(Lay(root.path(), {"~/Games/a*", "~/Games/stalled*", "~/Games/z*"}));
        const std::string home = HomeIn(root);
        Recorder recorder(home + "/Games/stalled");
        SearchInstallations(SearchRoots::ForHome(home), recorder);
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        QCOMPARE(found, QStringList({"a", "z"}));
        // The one match is the refused folder itself, asked about a single time. A second would
        // mean that the search asked again or looked at something below it.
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
        // Ends in a Windows line break, so that rows with the same text are the same byte for
        // byte.
        const QString copy = windows + "repair/autoexec.nt=REM repair copy\r\n";
        QTest::newRow("same") << QStringList{copy,
                                             windows + "system32/autoexec.nt=REM repair copy\r\n"}
                              << "same";
        // An empty system32 and, in the next row, none at all lead to the same state: there is
        // nothing at the place the file belongs.
        QTest::newRow("missing") << QStringList{copy, windows + "system32/"} << "missing";
        QTest::newRow("no system32 at all") << QStringList{copy} << "missing";
        // Both files have the same length and differ only in one letter's case, so the sizes
        // cannot settle it and the contents must be compared.
        QTest::newRow("one byte differs")
            << QStringList{copy, windows + "system32/autoexec.nt=REM repair cOpy\r\n"} << "differs";
        QTest::newRow("another size")
            << QStringList{copy, windows + "system32/autoexec.nt=REM"} << "differs";
        // What the restore would refuse to replace is not offered as a difference.
        QTest::newRow("a folder in its place")
            << QStringList{copy, windows + "system32/autoexec.nt/"} << "cannot be replaced";
        // The mark at the end makes the file read-only. That outweighs the difference in content,
        // because the state says what a restore could do.
        QTest::newRow("read-only, differs")
            << QStringList{copy, windows + "system32/autoexec.nt=REM!"} << "cannot be replaced";
        // Even an identical file is reported this way, so the check for being replaceable comes
        // before the contents count. An installation already restored once therefore shows this
        // state and not "same".
        QTest::newRow("read-only, the same, as a restore leaves it")
            << QStringList{copy, windows + "system32/autoexec.nt=REM repair copy\r\n!"}
            << "cannot be replaced";
        // It can be told apart by its kind alone. Opening it to compare the contents would wait
        // for a writer that never comes.
        QTest::newRow("a FIFO in its place, never opened")
            << QStringList{copy, windows + "system32/autoexec.nt|"} << "differs";
        // Both files hold the single letter x, so they are the same once they are found. The path
        // check in `startupFile` ignores case for the sake of this row.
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
        // The copy in system32 is identical, yet it must not count: this prefix is marked as
        // 64-bit, and its syswow64 is empty.
        QTest::newRow("64-bit, only system32")
            << QStringList{copy, "~/Games/q/system.reg=#arch=win64\n",
                           windows + "system32/autoexec.nt=REM repair copy\r\n",
                           windows + "syswow64/"}
            << "missing";
        // Listed only when every installation is asked for. There is nothing to restore from, so
        // the ordinary search leaves it out.
        QTest::newRow("no repair copy")
            << QStringList{windows + "system32/autoexec.nt=x"} << "no repair copy";
        // What cannot be looked at is said as such (as an ordinary user, another user's file or
        // folder; here, a link that leads to itself), not taken for a difference or for none.
        QTest::newRow("the start-up file a loop of links")
            << QStringList{copy, windows + "system32/autoexec.nt->autoexec.nt"} << "cannot be read";
        // The link leads to itself, so resolving it fails with an error rather than with "not
        // there". Whether a repair copy exists is then unknown, which is not the same as there
        // being none.
        QTest::newRow("the repair folder a loop of links")
            << QStringList{windows + "repair->repair", windows + "system32/autoexec.nt=x"}
            << "cannot be read";
        // The name is taken even though nothing is behind it, so the file is not "missing".
        QTest::newRow("the start-up file a link to nothing")
            << QStringList{copy, windows + "system32/autoexec.nt->nowhere"} << "differs";
        // There is no `drive_c` here. The drive is found through the link Wine keeps for C:, which
        // in this row leads to a folder outside the prefix.
        QTest::newRow("drive C: through dosdevices")
            << QStringList{"disk/windows/system32/", "disk/windows/repair/autoexec.nt=x",
                           "~/Games/q/dosdevices/c:->/ROOT/disk"}
            << "missing";
        // A drive without a Windows folder is no installation. The empty expectation stands for an
        // empty list.
        QTest::newRow("no Windows folder") << QStringList{"~/Games/q/drive_c/"} << "";
    }
    // Searches the same home twice: first for every installation, to compare the state and the
    // path of the start-up file, then with the default options, to see whether this one would be
    // offered.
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
        // Read from the row's own layout: only the rows whose `system.reg` says win64 expect the
        // path to be in syswow64. A new 64-bit row needs that word in its layout.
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
        // One installation gives just its state and none gives an empty text. A second one found
        // by mistake would add another word and fail.
        QCOMPARE(states.join(' '), expected);
        const std::vector<WindowsInstallation> offered = FindWindowsInstallations(roots);
        // Each of the other states counts as one offered, "same" and "cannot be read" included.
        // Only without an installation or without a repair copy is the list empty.
        QCOMPARE(offered.size(),
                 std::size_t(expected.isEmpty() || expected == "no repair copy" ? 0 : 1));
    }

    // A launcher's file whose parse outlasts its budget is given up and told
    // as not read in time, the search going on past it; while files are
    // parsed, the search says it is working.
    void givesUpAFileNotReadInTime()
    {
        QTemporaryDir root;
        // "/ROOT" is not replaced in this test, so the game file names a folder that does not
        // exist. That does no harm, as only the parsing of the file matters here.
        QVERIFY(Lay(root.path(),
                    {"~/.config/lutris/games/q-1.yml=game:\n  prefix: /ROOT/q\n",
                     "~/.local/share/bottles/bottles/b*",
                     "~/.local/share/bottles/bottles/b/bottle.yml=Name: Bottle\n", "~/Games/g*"}));
        const std::string home = HomeIn(root);
        Recorder recorder;
        // The first value leaves the search at its ordinary selection. The second is the time
        // allowed for parsing a file: with none at all, every parse is over its budget, whatever
        // the speed of the machine.
        SearchInstallations(SearchRoots::ForHome(home), recorder,
                            {false, std::chrono::nanoseconds(0)});
        QStringList given;
        // Keeps only the files given up for want of time, and cuts the home off their paths, which
        // is different in each run.
        for (const UnreadFile& file : recorder.notRead)
            if (file.why == UnreadFile::Why::NotInTime)
                given << QString::fromStdString(file.path.substr(home.size()));
        // The order is that of the search: the Lutris record is read before the bottle's own file.
        QCOMPARE(given, QStringList({"/.config/lutris/games/q-1.yml",
                                     "/.local/share/bottles/bottles/b/bottle.yml"}));
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        // The bottle is still offered, but as "b", after its folder. "Bottle" would mean that the
        // name had been taken from a file said not to have been read.
        QCOMPARE(found, QStringList({"b", "g"}));

        Recorder busy;
        // The same home with the default budget: both files can now be read, and nothing is
        // reported as passed over.
        SearchInstallations(SearchRoots::ForHome(home), busy);
        QVERIFY(busy.notRead.empty());
        QVERIFY(busy.working >= 2); // at least once for each of the two files parsed
    }

    // A launcher's file passed over for any reason is told, with why; one that is not there
    // is not. The search goes on past it.
    void saysWhichFilesItPassedOver()
    {
        QTemporaryDir root;
        // Files read and not what their launchers write, databases included,
        // beside well-formed ones that name no prefix (not passed over).
        QVERIFY(Lay(
            root.path(),
            {"~/.local/share/faugus-launcher/games.json|", "~/.local/share/bottles/bottles/b*",
             "~/.local/share/bottles/bottles/b/bottle.yml->bottle.yml",
             "~/.config/heroic/GamesConfig/", "~/Games/g*",
             "~/.config/heroic/GamesConfig/broken.json={\"q\": {\"winePrefix\": ",
             "~/.config/heroic/GamesConfig/none.json={\"q\": {}}",
             "~/.config/lutris/games/q-1.yml=game:\n  prefix: " + root.path() + "/home/Games/g\n",
             "~/.config/lutris/games/r-1.yml=game: [unclosed\n",
             "~/.local/share/lutris/pga.db=sqlite:CREATE TABLE notes (text TEXT);",
             "~/.config/q4wine/db/generic.dat=not a database"}));
        // Larger than a launcher's file may be, and sparse: nothing written, nothing read.
        QFile huge(root.path() + "/home/.config/heroic/GamesConfig/huge.json");
        // One byte over the limit, the smallest size that has to be refused, so the bound is
        // tested exactly. Being valid JSON would not help the file, as the size is judged first.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxLauncherFile + 1));
        huge.close();
        const std::string home = HomeIn(root);
        Recorder recorder;
        SearchInstallations(SearchRoots::ForHome(home), recorder);
        // Each line joins the path below the home to the reason in the words a user sees, so a
        // changed wording fails here too.
        QStringList passedOver;
        for (const UnreadFile& file : recorder.notRead)
            passedOver << QString::fromStdString(file.path.substr(home.size()) + ": " +
                                                 UnreadFileReason(file));
        // In the order of the search. `none.json` and `q-1.yml` are missing from the list on
        // purpose: the one is well-formed and names no prefix, the other is read and used. The
        // bottle's file is a link to itself, and its line ends with the system's own message for
        // that.
        QCOMPARE(passedOver,
                 QStringList({"/.local/share/lutris/pga.db: not in its launcher's format",
                              "/.config/lutris/games/r-1.yml: not in its launcher's format",
                              "/.local/share/bottles/bottles/b/bottle.yml: cannot be "
                              "read: Too many levels of symbolic links",
                              "/.config/heroic/GamesConfig/broken.json: not in its launcher's "
                              "format",
                              "/.config/heroic/GamesConfig/huge.json: larger than 64 MiB",
                              "/.local/share/faugus-launcher/games.json: not a file",
                              "/.config/q4wine/db/generic.dat: not in its launcher's format"}));
        QStringList found;
        for (const WindowsInstallation& installation : recorder.found)
            found << QString::fromStdString(installation.name);
        // The folder `g` is offered as "q", after the game file that names it, which shows that
        // the broken record beside that file did not stop the reading. The bottle falls back on
        // its folder's name.
        QCOMPARE(found, QStringList({"q", "b"}));
    }

    // Names that share a prefix in one line: those that fit, then how many more; a first
    // name too long for the count beside it is cut, never the count.
    void namesInOneLine_data()
    {
        // The widths below are chosen around a limit of 60 characters, so that each row lies just
        // on one side of it.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("line");
        const QString sixty(60, 'x');
        // A single name of 61 characters comes back uncut: only a name with a count beside it is
        // shortened here. Cutting a long single name is tested by the search's own row.
        QTest::newRow("one, however long") << QStringList{sixty + "y"} << sixty + "y";
        QTest::newRow("all fit") << QStringList{"Writer", "Sheets"} << "Writer, Sheets";
        // With " and 3 more" the first name takes 51 of the 60 characters. The second would need
        // 12 more with its comma, which leaves no room for a count, so it is counted with the
        // rest.
        QTest::newRow("the rest counted")
            << QStringList{QString(40, 'a'), QString(10, 'b'), "c", "d"}
            << QString(40, 'a') + " and 3 more";
        // 40 characters, then 3 for ", b" and 17 for the last name with its comma, make exactly
        // 60. Nothing is left to count after the last name, so no room may be held back for it.
        QTest::newRow("the last fits without a count")
            << QStringList{QString(40, 'a'), "b", QString(15, 'c')}
            << QString(40, 'a') + ", b, " + QString(15, 'c');
        // 48 letters, the ellipsis and the 11 characters of " and 1 more" make 60. Each é is two
        // bytes in UTF-8, so a limit counted in bytes would cut much sooner, and possibly in the
        // middle of a letter.
        QTest::newRow("a first name too long, in characters not bytes")
            << QStringList{QString(70, QChar(0x00e9)), "b"}
            << QString(48, QChar(0x00e9)) + QChar(0x2026) + " and 1 more";
    }
    // Passes the names on as UTF-8, the form in which installations hold them, and compares the
    // line as text.
    void namesInOneLine()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        std::vector<std::string> bytes;
        for (const QString& name : names)
            bytes.push_back(name.toStdString());
        QCOMPARE(QString::fromStdString(NamesInOneLine(bytes)), line);
    }

    // A home of / is no special case: its places are written with one slash.
    void aHomeOfRoot()
    {
        // Joining "/" and a place with another slash would give "//.wine". `init` has cleared the
        // XDG variables, so both base folders come from the home alone.
        const SearchRoots roots = SearchRoots::ForHome("/");
        QCOMPARE(QString::fromStdString(roots.dataHome), "/.local/share");
        QCOMPARE(QString::fromStdString(roots.configHome), "/.config");
        const std::vector<std::string> places = PlacesSearched(roots);
        // The first and the last place also fix the ends of the order: the default prefix first,
        // the sweep over hidden folders last.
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
        // No field is left at its default, so one that is not carried across shows as a
        // difference. The byte 0xFF is not valid UTF-8 and the name ends in a line break: a path
        // or name must arrive as bytes, without passing through a text conversion that would
        // change it.
        const WindowsInstallation sent{"/home/ann/.wine\xff",
                                       "Écrivain\n",
                                       "Lutris",
                                       StartupFile::CannotBeRead,
                                       "/home/ann/.wine\xff/drive_c/windows/repair/autoexec.nt",
                                       {EACCES, std::generic_category()},
                                       {"Écrivain\n", "Sheets"},
                                       "/home/ann/.wine\xff/drive_c/windows/syswow64/autoexec.nt"};
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << sent;
        // The same value is written a second time, and this is where it begins. The damage done
        // below goes into the second copy, so the first can show that a sound record ahead of a
        // corrupt one is still read.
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
        // Checks the computed place before anything is written there: 12 bytes of lengths, then
        // 16, 10 and 6 bytes of text put the state at offset 44. If the order of the fields
        // changed, this would fail here instead of damaging some other field.
        QCOMPARE(quint8(bytes[second + qsizetype(state)]), quint8(StartupFile::CannotBeRead));
        // The number of states is the first value after the last one, the nearest that must be
        // refused.
        bytes[second + qsizetype(state)] = char(kStartupFileStates.size());
        QDataStream corrupt(bytes);
        // The first read takes the intact copy and the second meets the damaged state. The status
        // of a stream stays at the first error, so it can be asked once at the end.
        corrupt >> received >> received;
        QCOMPARE(corrupt.status(), QDataStream::ReadCorruptData);

        const UnreadFile file{
            "/home/ann/x.vdf", UnreadFile::Why::CannotBeRead, {EIO, std::generic_category()}};
        const UnreadFile notTheLaunchers{
            "/home/ann/.config/lutris/games/q-1.yml", UnreadFile::Why::NotTheLaunchers, {}};
        QByteArray fileBytes;
        QDataStream fileOut(&fileBytes, QIODevice::WriteOnly);
        // The second record goes last so that its reason can be found by counting back from the
        // end of the bytes.
        fileOut << file << notTheLaunchers;
        QDataStream fileIn(fileBytes);
        UnreadFile fileReceived, notTheLaunchersReceived;
        fileIn >> fileReceived >> notTheLaunchersReceived;
        QCOMPARE(fileIn.status(), QDataStream::Ok);
        QVERIFY(fileReceived == file);
        QVERIFY(notTheLaunchersReceived == notTheLaunchers);
        // The reason follows the path, a length and its bytes; one past the last is corrupt.
        const qsizetype why = fileBytes.size() - qsizetype(sizeof(qint32) + 1);
        QCOMPARE(quint8(fileBytes[why]), quint8(UnreadFile::Why::NotTheLaunchers));
        // One more than this reason is a value without a meaning only while it is the last of the
        // enumeration. A reason added after it has to take its place here.
        fileBytes[why] = char(quint8(UnreadFile::Why::NotTheLaunchers) + 1);
        QDataStream corruptFile(fileBytes);
        corruptFile >> fileReceived >> notTheLaunchersReceived;
        QCOMPARE(corruptFile.status(), QDataStream::ReadCorruptData);
    }

    // The man page lists every place of the table and the common places not
    // searched, gives the bound after which a place counts as not answering,
    // the size up to which a launcher's file is read and the words for one
    // not in its launcher's format,
    // and names each state of a start-up file (--help is made from the
    // table: its test is the command line's). The README names no place.
    void documentationFollowsTheTable()
    {
        const QString whole = ReadSource("packaging/quorvale-dos-repair.1");
        // Takes the section from its heading to the next one. The search for the end looks for a
        // line break before the heading, so the section's own cannot match, and a section that is
        // the last of the page is kept whole.
        QString page = whole.mid(whole.indexOf(".SH \"WHICH INSTALLATION\""));
        page = page.left(page.indexOf("\n.SH ", 1));
        // Undoes the page's markup, the escaped hyphen and backslash and the changes of font,
        // because the table holds the places as plain text. A place with a hyphen would otherwise
        // never be found.
        page.replace("\\-", "-").replace("\\(rs", "\\").replace("\\fB", "").replace("\\fR", "");
        // Also catches a page that could not be opened, for which `ReadSource` returns an empty
        // text.
        QVERIFY(!page.isEmpty());
        // Gathers everything that is missing, so one failed run names all that has to be written
        // and not just the first.
        QStringList missing;
        for (const std::string& place : DocumentedPlaces())
            if (!page.contains(QString::fromStdString(place)))
                missing << QString::fromStdString(place);
        // These are places the search does not visit. The page has to name them too, so that a
        // user knows to look there by hand.
        for (const char* place : kNotSearched)
            if (!page.contains(QString::fromUtf8(place)))
                missing << QString::fromUtf8(place);
        // The number is taken from the constant the program uses, so changing the bound without
        // the page fails here. The same holds for the size below.
        if (!page.contains(QStringLiteral("within %1 seconds").arg(kSilenceBound.count())))
            missing << QStringLiteral("within %1 seconds").arg(kSilenceBound.count());
        // Divides bytes down to whole MiB; the limit is 64 MiB, which gives "up to 64 MiB".
        const QString largest =
            QStringLiteral("up to %1 MiB").arg(kMaxLauncherFile / (1024 * 1024));
        if (!page.contains(largest))
            missing << largest;
        // Asks the program for its own words instead of repeating them here. The path plays no
        // part in the reason, so it may be empty.
        const QString notTheLaunchers =
            QString::fromStdString(UnreadFileReason({"", UnreadFile::Why::NotTheLaunchers, {}}));
        if (!page.contains(notTheLaunchers))
            missing << notTheLaunchers;
        // Looks through the whole page, not just the section, as the states may be described
        // elsewhere. A word such as "same" or "missing" also occurs in ordinary sentences, so it
        // counts only at the start of a line set in bold, with or without an opening bracket: ".B
        // same" matches, "the same file" does not.
        for (StartupFile state : kStartupFileStates) {
            const std::string_view shown = StartupFileWord(state);
            // A view need not end in a zero byte, so the length is passed along with the pointer.
            const QString word = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
            const QRegularExpression inBold(
                QStringLiteral(R"(^\.[BR]+ (\( )?%1\b)").arg(QRegularExpression::escape(word)),
                QRegularExpression::MultilineOption);
            if (!whole.contains(inBold))
                missing << word;
        }
        // The joined list is the failure's message, one missing entry to a line.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        QVERIFY(page.contains("WINEPREFIX"));
    }
};

// The search and its tests need no window, so this runs without a display.
QTEST_GUILESS_MAIN(TestInstallationSearch)
#include "tst_installation_search.moc"
