// The launchers' own files, read as the launchers write them: YAML as PyYAML
// dumps it (escapes, folded lines, quotes, comments), JSON, configparser's
// INI, Steam's KeyValues in both formats of libraryfolders.vdf, with Valve's
// escapes, and in the binary form of shortcuts.vdf; Lutris' and q4wine's
// databases as they create them. Then the bounds every parse keeps.
#include "search/LauncherFiles.h"
#include "tests/search/LauncherFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sqlite3.h>

namespace
{

using Reader = std::function<QStringList(const std::string&, ParseBudget&)>;

// What a row expects after what the parser found when the text is not what
// its launcher writes, and so the file is passed over.
const QString kNotTheLaunchers = QStringLiteral("(not the launcher's)");

// A missing value gives an empty list, while a value that is present but empty gives a list of one
// empty string. A row that expects QStringList{} therefore asserts that the parser returned
// nothing, not that it returned "".
QStringList Listed(const std::optional<std::string>& value)
{
    return value ? QStringList{QString::fromStdString(*value)} : QStringList{};
}

// Keeps the parser's order, so the order in which libraries are found is part of what a row
// checks.
QStringList Listed(const std::vector<std::string>& values)
{
    QStringList list;
    for (const std::string& value : values)
        list << QString::fromStdString(value);
    return list;
}

// Maps the "file" column of read_data() to the parser for that kind of file, with each parser's
// own result type flattened to strings so that one test body can compare them all. The keys are
// labels and not paths: "heroic config.json" and "minigalaxy config.json" stand apart although
// both end in config.json. read() looks them up with at(), which throws on a label that is not
// here, so a new kind of file needs an entry before its rows.
const std::map<QString, Reader>& Readers()
{
    static const std::map<QString, Reader> readers = {
        {"bottle.yml",
         [](const std::string& t, ParseBudget& b) { return Listed(BottleName(t, b)); }},
        {"placeholder.yml",
         [](const std::string& t, ParseBudget& b) { return Listed(BottlePlaceholderPath(t, b)); }},
        {"data.yml",
         [](const std::string& t, ParseBudget& b) { return Listed(BottlesCustomPath(t, b)); }},
        {"lutris.yml",
         [](const std::string& t, ParseBudget& b) {
             // A game gives three strings in a fixed order, name, prefix, exe, whatever their
             // order in the text, with "" for one that is missing. No game at all gives an empty
             // list, so the two cases stay apart.
             const std::optional<LutrisGame> game = ReadLutrisGame(t, b);
             return game ? QStringList{QString::fromStdString(game->name),
                                       QString::fromStdString(game->prefix),
                                       QString::fromStdString(game->exe)}
                         : QStringList{};
         }},
        {"lutris.conf",
         [](const std::string& t, ParseBudget& b) { return Listed(LutrisDatabasePath(t, b)); }},
        {"heroic.json",
         [](const std::string& t, ParseBudget& b) {
             // Each pair becomes one "appName | prefix" string, so a name matched with another
             // game's prefix fails the comparison.
             QStringList list;
             for (const HeroicPrefix& game : HeroicPrefixes(t, b))
                 list << QString::fromStdString(game.appName) + " | " +
                             QString::fromStdString(game.prefix);
             return list;
         }},
        {"store_cache.json",
         [](const std::string& t, ParseBudget& b) {
             QStringList list;
             for (const HeroicTitle& game : HeroicTitles(t, b))
                 list << QString::fromStdString(game.appName) + " | " +
                             QString::fromStdString(game.title);
             return list;
         }},
        {"heroic config.json",
         [](const std::string& t, ParseBudget& b) { return Listed(HeroicSharedPrefix(t, b)); }},
        {"games.json",
         [](const std::string& t, ParseBudget& b) {
             QStringList list;
             for (const FaugusGame& game : FaugusGames(t, b))
                 list << QString::fromStdString(game.title) + " | " +
                             QString::fromStdString(game.prefix);
             return list;
         }},
        {"minigalaxy config.json",
         [](const std::string& t, ParseBudget& b) {
             return Listed(MinigalaxyInstallFolder(t, b));
         }},
        {"libraryfolders.vdf",
         [](const std::string& t, ParseBudget& b) { return Listed(SteamLibraries(t, b)); }},
        {"appmanifest.acf",
         [](const std::string& t, ParseBudget& b) { return Listed(SteamAppName(t, b)); }},
        {"PortProton.conf",
         [](const std::string& t, ParseBudget& b) { return Listed(PortProtonFolder(t, b)); }},
        {"Info.yml",
         [](const std::string& t, ParseBudget& b) { return Listed(WineZguiName(t, b)); }},
        {"program.charm",
         [](const std::string& t, ParseBudget& b) { return Listed(WineCharmName(t, b)); }},
        {"config.ini",
         [](const std::string& t, ParseBudget& b) {
             QStringList list;
             // No value and an empty vector both end as an empty list here; read() tells them
             // apart by the budget's flag. value_or() hands back the vector itself and not a
             // reference into the temporary it is called on, so the loop may safely walk it.
             for (const LegendaryPrefix& game :
                  LegendaryPrefixes(t, b).value_or(std::vector<LegendaryPrefix>()))
                 list << QString::fromStdString(game.appName) + " | " +
                             QString::fromStdString(game.prefix);
             return list;
         }},
        {"installed.json",
         [](const std::string& t, ParseBudget& b) {
             QStringList list;
             // The titles come from a std::map, so they are listed in the order of the app names
             // and not in that of the file. A row with several titles has to expect them sorted.
             for (const auto& [app, title] :
                  LegendaryTitles(t, b).value_or(std::map<std::string, std::string>()))
                 list << QString::fromStdString(app) + " | " + QString::fromStdString(title);
             return list;
         }},
        {"shortcuts.vdf",
         [](const std::string& t, ParseBudget& b) {
             QStringList list;
             for (const SteamShortcut& shortcut : SteamShortcuts(t, b))
                 list << QString::fromStdString(shortcut.id) + " | " +
                             QString::fromStdString(shortcut.name);
             return list;
         }},
    };
    return readers;
}

// Runs each statement in sql in turn and stops at the first that fails, so one call can both open
// a transaction and write in it. The message is dropped: callers learn just that something failed.
bool Execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

// Qt Test calls each private slot as a test, except read_data(), which it runs first to fill the
// table that read() goes through row by row. The databases have slots of their own, since they
// need files on disk and a second connection.
class TestLauncherFiles : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the parser's label, the file's text and the expected list. Rows often come in
    // pairs: a file that is the launcher's and holds nothing expects an empty list, one that is
    // not the launcher's expects kNotTheLaunchers.
    void read_data()
    {
        QTest::addColumn<QString>("file");
        // The rows wrap their text in QByteArray because a bare literal would be streamed as a
        // QString, which does not fit this column.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");

        // Bottles and Lutris write with PyYAML: non-ASCII in escapes, long
        // values folded, quotes doubled inside single quotes.
        QTest::newRow("bottle name, \\x escape")
            << "bottle.yml" << QByteArray("Arch: win64\nName: \"Jeux vid\\xE9o\"\nPath: Jeux\n")
            << QStringList{"Jeux vidéo"};
        // The doubled quote stands for one, and the comment after the closing quote is no part of
        // the value.
        QTest::newRow("bottle name, '' inside single quotes")
            << "bottle.yml" << QByteArray("Name: 'it''s mine' # the name\n")
            << QStringList{"it's mine"};
        // ">" folds the line break between the two lines into a space and "-" drops the last one:
        // "Office", "2007" become "Office 2007" with nothing after it.
        QTest::newRow("bottle name, >- block")
            << "bottle.yml" << QByteArray("Name: >-\n  Office\n  2007\nRunner: x\n")
            << QStringList{"Office 2007"};
        // The key belongs to the mapping under Environment, and the bottle's name is looked for at
        // the top level. The file is still a well-formed mapping, so it is not marked as foreign.
        QTest::newRow("an indented Name is not the bottle's")
            << "bottle.yml" << QByteArray("Environment:\n  Name: other\n") << QStringList{};
        QTest::newRow("not YAML") << "bottle.yml" << QByteArray("Name: [unclosed\n")
                                  << QStringList{kNotTheLaunchers};
        // A lone word is valid YAML, so this is refused for its shape and not for a syntax error
        // as in the row above.
        QTest::newRow("bottle.yml, a word and no mapping")
            << "bottle.yml" << QByteArray("Office\n") << QStringList{kNotTheLaunchers};
        QTest::newRow("placeholder")
            << "placeholder.yml" << QByteArray("Path: /mnt/games/bottles/Office\n")
            << QStringList{"/mnt/games/bottles/Office"};
        QTest::newRow("custom bottles path")
            << "data.yml"
            << QByteArray("custom_bottles_path: /media/ann/Second Drive/bottles\nnotes: {}\n")
            << QStringList{"/media/ann/Second Drive/bottles"};
        // The file has exe, prefix, name and the expected list name, prefix, exe: the reader goes
        // by key and not by position. The four escapes are the letters of "Игры".
        QTest::newRow("Lutris, \\u escapes")
            << "lutris.yml"
            << QByteArray("game:\n  exe: x.exe\n  prefix: \"/home/ann/\\u0418\\u0433\\u0440\\u044B/"
                          "x\"\nname: Quorvale\n")
            << QStringList{"Quorvale", "/home/ann/Игры/x", "x.exe"};
        // Neither name nor exe is there, yet the game is returned with both empty. The "~" comes
        // back as written; expanding it is not the parser's part.
        QTest::newRow("Lutris, quoted prefix and a comment")
            << "lutris.yml" << QByteArray("game:\n  prefix: '~/Games/q' # moved\n")
            << QStringList{"", "~/Games/q", ""};
        // The deeper indented line continues the plain value, and the break with its indentation
        // becomes a single space: "folds" and "onto a second line" join as "folds onto a second
        // line".
        QTest::newRow("Lutris, a value folded past 80 columns")
            << "lutris.yml"
            << QByteArray("game:\n  prefix: /home/ann/Games/a folder with a rather long name that "
                          "PyYAML folds\n    onto a second line\nname: Long\n")
            << QStringList{"Long",
                           "/home/ann/Games/a folder with a rather long name that PyYAML "
                           "folds onto a second line",
                           ""};
        // A bare ~ is YAML's null and must not come back as the text "~", which would look like a
        // home folder. A ~ that begins a longer value, as in "~/Apps/w/drive_c/w.exe" below, is
        // ordinary text.
        QTest::newRow("Lutris, a null prefix")
            << "lutris.yml" << QByteArray("game:\n  prefix: ~\nname: Q\n")
            << QStringList{"Q", "", ""};
        // The path script, game, prefix ends in the same two keys as the one wanted. A reader that
        // matched "game" at any depth would return "$GAMEDIR".
        QTest::newRow("Lutris, only the installer's script names a prefix")
            << "lutris.yml"
            << QByteArray("game:\n  exe: x.exe\nname: Q\nscript:\n  game:\n    prefix: $GAMEDIR\n")
            << QStringList{"Q", "", "x.exe"};
        // "version" and "explicit" sit beside the games but hold no object, so they are passed
        // over without spoiling the file.
        QTest::newRow("Heroic")
            << "heroic.json"
            << QByteArray("{\n  \"Quorvale\": {\n    \"winePrefix\": \"~/Games/Heroic/Prefixes/"
                          "Quorvale\",\n    \"wineVersion\": {}\n  },\n  \"version\": \"v0\",\n"
                          "  \"explicit\": true\n}\n")
            << QStringList{"Quorvale | ~/Games/Heroic/Prefixes/Quorvale"};
        QTest::newRow("Heroic, not JSON")
            << "heroic.json" << QByteArray("{\"a\": ") << QStringList{kNotTheLaunchers};
        QTest::newRow("Heroic, JSON and not an object")
            << "heroic.json" << QByteArray("[\"Quorvale\"]") << QStringList{kNotTheLaunchers};
        // An object is the right shape, and a game without winePrefix is no error: the list is
        // empty and no mark is set, unlike the array above.
        QTest::newRow("Heroic, an object without prefixes")
            << "heroic.json" << QByteArray("{\"Quorvale\": {\"wineVersion\": {}}}")
            << QStringList{};
        // The entry without a prefix is left out, and the one before it is still listed.
        QTest::newRow("faugus")
            << "games.json"
            << QByteArray("[{\"title\": \"Quorvale \\u00e9\", \"prefix\": \"/home/ann/Faugus/q\"},"
                          " {\"title\": \"no prefix\"}]")
            << QStringList{"Quorvale é | /home/ann/Faugus/q"};
        QTest::newRow("faugus, not a list")
            << "games.json" << QByteArray("{\"title\": \"Quorvale\"}")
            << QStringList{kNotTheLaunchers};
        QTest::newRow("faugus, no games") << "games.json" << QByteArray("[]") << QStringList{};
        // Steam: libraries in both formats, keys in any case.
        QTest::newRow("libraries since 2021")
            << "libraryfolders.vdf"
            << QByteArray(
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/ann/.local/"
                   "share/Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"220\"\t"
                   "\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/Second "
                   "\\\"SSD\\\"\"\n\t}\n}\n")
            << QStringList{"/home/ann/.local/share/Steam", "/mnt/Second \"SSD\""};
        // Here a numbered key holds the path itself instead of a block with "path". The values
        // "1600000000" and "-123" must not be listed as libraries, so the key decides which
        // entries count.
        QTest::newRow("libraries before 2021")
            << "libraryfolders.vdf"
            << QByteArray(
                   "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1600000000\"\n\t"
                   "\"ContentStatsID\"\t\t\"-123\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}"
                   "\n")
            << QStringList{"/mnt/games/SteamLibrary"};
        // "/x" is complete before the text breaks off, yet it is not expected: what was read from
        // a file that turns out broken is thrown away.
        QTest::newRow("libraries, unclosed")
            << "libraryfolders.vdf" << QByteArray("\"libraryfolders\" { \"1\" { \"path\" \"/x\" ")
            << QStringList{kNotTheLaunchers};
        // The entry inside looks just like a library in the older format. It is the name of the
        // outer block that rules the file out.
        QTest::newRow("libraries, another file of Steam's")
            << "libraryfolders.vdf" << QByteArray("\"InstallConfigStore\" { \"1\" \"/x\" }")
            << QStringList{kNotTheLaunchers};
        QTest::newRow("libraries, none")
            << "libraryfolders.vdf" << QByteArray("\"libraryfolders\" { }") << QStringList{};
        QTest::newRow("manifest, escapes and a comment")
            << "appmanifest.acf"
            << QByteArray(
                   "// written by Steam\n\"AppState\"\n{\n\t\"appid\"\t\t\"220\"\n\t\"Name\"\t"
                   "\t\"Half-Life 2: \\\"Episode\\\" \\\\ One\"\n}\n")
            << QStringList{"Half-Life 2: \"Episode\" \\ One"};
        // The name is one level deeper, inside UserConfig, and is taken from there when AppState
        // has none of its own.
        QTest::newRow("manifest, very old") << "appmanifest.acf"
                                            << QByteArray("\"AppState\" { \"UserConfig\" { "
                                                          "\"name\" \"Old Game\" } }")
                                            << QStringList{"Old Game"};
        QTest::newRow("manifest, no AppState")
            << "appmanifest.acf" << QByteArray("\"UserLocalConfigStore\" { }")
            << QStringList{kNotTheLaunchers};
        // AppState is there, so the manifest is Steam's; it merely has no name to give, and no
        // mark is set.
        QTest::newRow("manifest, no name")
            << "appmanifest.acf" << QByteArray("\"AppState\" { \"appid\" \"220\" }")
            << QStringList{};
        QTest::newRow("Lutris, no prefix, an exe with ~")
            << "lutris.yml" << QByteArray("game:\n  exe: ~/Apps/w/drive_c/w.exe\nname: W\n")
            << QStringList{"W", "", "~/Apps/w/drive_c/w.exe"};
        QTest::newRow("Lutris, a document that is not a mapping")
            << "lutris.yml" << QByteArray("- game\n- prefix\n") << QStringList{kNotTheLaunchers};
        // The sequence used as a key and the whole mapping that is its value have to be skipped
        // together. Otherwise keys and values would fall out of step, or "/x" would be taken for
        // the prefix. The anchor &n is no part of the name, and the alias *n does no harm.
        QTest::newRow("Lutris, a key that is not a scalar is passed over")
            << "lutris.yml"
            << QByteArray("? [a, b]\n: {prefix: /x}\ngame: {prefix: /y}\nname: &n N\nother: *n\n")
            << QStringList{"N", "/y", ""};
        // Reading on into the second document would replace "One" with "Two".
        QTest::newRow("Lutris, only the first document")
            << "lutris.yml" << QByteArray("name: One\n---\nname: Two\n")
            << QStringList{"One", "", ""};
        // Deep nesting is no game file, and is passed over at once (libyaml's
        // document loader took minutes over this); 64 levels are.
        QTest::newRow("Lutris, 256 KiB of [")
            << "lutris.yml" << QByteArray(256 * 1024, '[') << QStringList{kNotTheLaunchers};
        // 62 sequences inside the outer mapping make 63 nested levels, just under the limit. The
        // value of x is of no use but must be skipped in full, and the prefix read before it kept.
        QTest::newRow("Lutris, nesting within the limit")
            << "lutris.yml"
            << QByteArray("game: {prefix: /p}\nx: ") + QByteArray(62, '[') + QByteArray(62, ']') +
                   "\n"
            << QStringList{"", "/p", ""};
        // The same key under [services] does not count. Under [lutris] it is found in another case
        // and with ":" for "=", and "100%%" is read as "100%".
        QTest::newRow("lutris.conf, the database moved")
            << "lutris.conf"
            << QByteArray("[services]\npga_path = /elsewhere\n\n[lutris]\n# a comment\n"
                          "PGA_Path: /mnt/data/100%% lutris/pga.db\nwidth = 800\n")
            << QStringList{"/mnt/data/100% lutris/pga.db"};
        QTest::newRow("lutris.conf, not moved")
            << "lutris.conf" << QByteArray("[lutris]\nwidth = 800\n") << QStringList{};
        // Both arrays are read, "library" and then "games", and the entry without a title is left
        // out. The "library" inside "__timestamp" is a string one level down and is not taken for
        // the list of games.
        QTest::newRow("Heroic store cache and sideloaded apps")
            << "store_cache.json"
            << QByteArray("{\n  \"library\": [\n    {\"app_name\": \"Quorvale\", \"title\": "
                          "\"Quorvale: \\u00c9crivain\", \"runner\": \"legendary\"},\n    "
                          "{\"app_name\": \"no title\"}\n  ],\n  \"games\": [{\"app_name\": "
                          "\"abc\", \"title\": \"Office Tool\"}],\n  \"__timestamp\": "
                          "{\"library\": \"Mon Jan 01 2024\"}\n}\n")
            << QStringList{"Quorvale | Quorvale: Écrivain", "abc | Office Tool"};
        // Two keys of defaultSettings are alike: winePrefix is the one returned, while
        // defaultWinePrefix, the folder above it, is not.
        QTest::newRow("Heroic's shared prefix")
            << "heroic config.json"
            << QByteArray("{\n  \"defaultSettings\": {\n    \"winePrefix\": "
                          "\"~/Games/Heroic/Prefixes/default\",\n    \"defaultWinePrefix\": "
                          "\"~/Games/Heroic/Prefixes\"\n  },\n  \"version\": \"v0\"\n}\n")
            << QStringList{"~/Games/Heroic/Prefixes/default"};
        QTest::newRow("Minigalaxy's install folder")
            << "minigalaxy config.json"
            << QByteArray("{\"locale\": \"\", \"install_dir\": \"/mnt/Jeux GOG\", \"view\": "
                          "\"grid\"}")
            << QStringList{"/mnt/Jeux GOG"};
        // The first line is the whole answer; what follows is ignored.
        QTest::newRow("PortProton's folder")
            << "PortProton.conf" << QByteArray("/media/ann/Jeux/PortProton\nsecond line\n")
            << QStringList{"/media/ann/Jeux/PortProton"};
        // An empty first line means no folder. The parser does not go on to the next line, and it
        // returns no value, not an empty path.
        QTest::newRow("PortProton's folder, an empty first line")
            << "PortProton.conf" << QByteArray("\n/elsewhere\n") << QStringList{};
        // These lines are not YAML, which wants a space after the colon. The line is cut at its
        // first colon, so the one in "Notepad++: l'éditeur" stays in the name, and the carriage
        // return at the end is removed.
        QTest::newRow("WineZGUI, renamed")
            << "Info.yml"
            << QByteArray(
                   "Name:Notepad++: l'éditeur\r\nExe:/home/ann/npp.exe\r\nExe Path:/home/ann\n")
            << QStringList{"Notepad++: l'éditeur"};
        // A key with nothing after it counts as no name, so callers need not test for an empty
        // one.
        QTest::newRow("WineZGUI, no name")
            << "Info.yml" << QByteArray("Exe:/home/ann/npp.exe\nName:\n") << QStringList{};
        // Inside the quotes each '' is one quote, so the three at the end are a quote of the name
        // and then the closing one: 'Office ''Tool''' gives Office 'Tool'.
        QTest::newRow("WineCharm")
            << "program.charm"
            << QByteArray(
                   "'args': ''\n'exe_file': '~/Apps/office.exe'\n'progname': 'Office ''Tool'''"
                   "\n'runner': ''\n")
            << QStringList{"Office 'Tool'"};
        // configparser as legendary reads it: keys in any case (it writes
        // them in lower case), "%%" for a percent sign, comments, a value
        // continued on an indented line; the prefixes of a game in the order
        // legendary and Rare prefer them.
        QTest::newRow("legendary's config.ini")
            << "config.ini"
            << QByteArray("[Legendary]\nlog_level = debug\n; Disables the update check\n\n"
                          "[default]\nwine_prefix = ~/.wine-epic\n\n/ a comment\n[Quorvale.env]\n"
                          "wineprefix = /mnt/100%% Quorvale\n\n[Quorvale]\nwine_prefix: /mnt/q\n"
                          "launch_params = -a\n  -b\n\n[Odd.env]\nWinePrefix = /mnt/50% odd\n"
                          "STEAM_COMPAT_DATA_PATH = /home/ann/.local/share/Rare/Rare/compatdata/"
                          "Odd/\n")
            << QStringList{"default | ~/.wine-epic", "Quorvale | /mnt/q",
                           "Quorvale | /mnt/100% Quorvale",
                           "Odd | /home/ann/.local/share/Rare/Rare/compatdata/Odd/pfx"};
        // configparser refuses such a file altogether, so the prefix under [Q] is not returned
        // either, although that section alone would be valid.
        QTest::newRow("legendary's config.ini, a key before any section")
            << "config.ini" << QByteArray("wine_prefix = /x\n[Q]\nwine_prefix = /q\n")
            << QStringList{kNotTheLaunchers};
        QTest::newRow("lutris.conf, a key before any section")
            << "lutris.conf" << QByteArray("pga_path = /x\n[lutris]\n")
            << QStringList{kNotTheLaunchers};
        // "NoTitle" is installed but has no title to show, so it is left out and the rest is kept.
        QTest::newRow("legendary's installed.json")
            << "installed.json"
            << QByteArray(
                   "{\n  \"Quorvale\": {\n    \"app_name\": \"Quorvale\",\n    \"is_dlc\": "
                   "false,\n    \"title\": \"Quorvale: \\u00c9crivain\"\n  },\n  \"NoTitle\": "
                   "{}\n}")
            << QStringList{"Quorvale | Quorvale: Écrivain"};
        QTest::newRow("legendary's installed.json, not an object")
            << "installed.json" << QByteArray("[\"Quorvale\"]") << QStringList{kNotTheLaunchers};
        // An empty object is what is left when no game is installed, so it must not be marked as
        // foreign.
        QTest::newRow("legendary's installed.json, nothing installed")
            << "installed.json" << QByteArray("{}") << QStringList{};
        // Steam's shortcuts: the appid as Steam keeps it (signed), its key in
        // any case; without one, the id Steam derives from Exe and AppName.
        QTest::newRow("shortcuts")
            << "shortcuts.vdf"
            << VdfShortcuts(VdfShortcut("0", VdfInt32("appid", qint32(3141592653u)) +
                                                 VdfString("AppName", "Office Tool") +
                                                 VdfString("Exe", "\"/opt/office/office.exe\"")) +
                            VdfShortcut("1", VdfString("appname", "Writer") +
                                                 VdfString("exe", "\"/opt/writer/writer.exe\"")) +
                            VdfShortcut("2", VdfString("Exe", "\"/opt/writer/writer.exe\"") +
                                                 VdfString("AppName", "Écrivain")) +
                            VdfShortcut("3", VdfInt32("appid", 5)))
            << QStringList{"3141592653 | Office Tool", "3643282687 | Writer",
                           "2149675524 | Écrivain"};
        // With its last three bytes gone the file does not end properly, and the shortcut in it is
        // not reported, as with the unclosed libraryfolders.vdf.
        QTest::newRow("shortcuts, cut short")
            << "shortcuts.vdf"
            << VdfBlock("shortcuts", VdfShortcut("0", VdfString("AppName", "Office Tool")))
                   .chopped(3)
            << QStringList{kNotTheLaunchers};
        // The two bytes are taken off the entry before VdfBlock wraps it, so the damage lies
        // inside the block and not at the end of the file as above.
        QTest::newRow("shortcuts, an integer cut short")
            << "shortcuts.vdf" << VdfBlock("shortcuts", VdfInt32("appid", 1).chopped(2))
            << QStringList{kNotTheLaunchers};
        // In the binary form the type byte tells how long a value is. After a type it does not
        // know, the parser cannot find where the next entry starts, so it gives up the file and
        // does not guess its way to AppName.
        QTest::newRow("shortcuts, a type Steam does not write there")
            << "shortcuts.vdf"
            << VdfBlock("shortcuts", VdfBlock("0", VdfEntry('\x07', "LastPlayTime", "12345678") +
                                                       VdfString("AppName", "Office Tool")))
            << QStringList{kNotTheLaunchers};
        // Forty blocks, each wrapped in the next. read() also requires that the budget is not
        // spent, so it is the depth that must stop the parser and not the clock.
        QTest::newRow("shortcuts, nesting too deep") << "shortcuts.vdf" << [] {
            QByteArray deep = VdfString("AppName", "x");
            // Every level bears the name "shortcuts", so the outermost block is named as it should
            // be and the nesting alone can be the reason for refusing it.
            for (int i = 0; i < 40; ++i)
                deep = VdfBlock("shortcuts", deep);
            return deep;
        }() << QStringList{kNotTheLaunchers};
        QTest::newRow("shortcuts, none")
            << "shortcuts.vdf" << VdfShortcuts(QByteArray()) << QStringList{};
    }

    // Runs once for each row, and parses its text twice: with an ordinary budget for the result,
    // then with none at all to see that the parser stops.
    void read()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        // The budget carries two answers back from a parse, whether time ran out and whether the
        // text was foreign, so each parse gets a fresh one.
        ParseBudget budget;
        QStringList read = Readers().at(file)(text.toStdString(), budget);
        // The mark goes after whatever the parser returned. A row that expects just the mark thus
        // also proves that nothing else came back, and a row without it proves that the file was
        // accepted.
        if (budget.FoundNotTheLaunchers())
            read << kNotTheLaunchers;
        QCOMPARE(read, expected);
        QVERIFY(!budget.Spent());
        // Without processor time to spend, each parser gives up, and says so;
        // what the text is stays unknown.
        ParseBudget none(std::chrono::nanoseconds(0));
        // This holds for the shortest texts too, such as "[]": a parser must look at its budget
        // before it returns anything, not just after a certain amount of work.
        QCOMPARE(Readers().at(file)(text.toStdString(), none), QStringList{});
        QVERIFY(none.Spent());
        QVERIFY(!none.FoundNotTheLaunchers());
    }

    // Lutris' database as it is while Lutris writes to it: another connection
    // in the middle of a transaction holds it locked. It is read without
    // waiting, as last committed, and nothing is left beside it; the folder's
    // name holds what a URI would take for its own.
    void lutrisDatabase()
    {
        QTemporaryDir dir;
        // In a URI "%" begins an escape, "?" the query and "#" the fragment. Put into one
        // unescaped, this path would be cut short or misread, and the database not found.
        const QString folder = dir.path() + "/100% sure?#";
        QVERIFY(QDir().mkpath(folder));
        const std::string file = QFile::encodeName(folder + "/pga.db").toStdString();
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
        // A failed QVERIFY returns from the function, so the connection is closed by its owner and
        // not by a call at the end. It is declared after dir and therefore closed before the
        // folder is removed.
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(writer, &sqlite3_close);
        QVERIFY(Execute(writer, kLutrisGames));
        // Outside a transaction SQLite commits each statement by itself, so this row is the
        // committed state that the reader has to return.
        QVERIFY(Execute(writer, "INSERT INTO games (name, slug, runner, directory, configpath) "
                                "VALUES ('Écrivain Pro', 'ecrivain-pro', 'wine', "
                                "'/home/ann/Games/ecrivain-pro', 'ecrivain-pro-1700000000');"));
        // The exclusive lock would make an ordinary reader fail as busy or wait. The new name
        // tells which state was read: "not committed" would mean that the open transaction had
        // leaked through.
        QVERIFY(Execute(writer, "BEGIN EXCLUSIVE; UPDATE games SET name = 'not committed';"));
        // Listed while the transaction is open, so that a journal made by the writer counts as
        // already there. A further file, hidden or not, must then come from the reader.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        LutrisDatabase database(file);
        ParseBudget budget;
        // The key is the configpath column, slug and number together; the slug alone is
        // "ecrivain-pro".
        const std::optional<LutrisRecord> record = database.Game("ecrivain-pro-1700000000", budget);
        QVERIFY(record);
        QCOMPARE(QString::fromStdString(record->name), QStringLiteral("Écrivain Pro"));
        QCOMPARE(QString::fromStdString(record->directory), "/home/ann/Games/ecrivain-pro");
        // An unknown game is no fault of the database: nothing is returned, and the checks below
        // see the same budget still unspent and unmarked.
        QVERIFY(!database.Game("other-1600000000", budget));
        QVERIFY(!budget.Spent());
        QVERIFY(!budget.FoundNotTheLaunchers());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

        ParseBudget none(std::chrono::nanoseconds(0));
        // A new LutrisDatabase, so that nothing read by the first one can answer in place of a
        // query.
        QVERIFY(!LutrisDatabase(file).Game("ecrivain-pro-1700000000", none));
        QVERIFY(none.Spent());
        // Succeeds just when the transaction is still open, which shows that reading did not
        // disturb the writer.
        QVERIFY(Execute(writer, "ROLLBACK;"));
    }

    // q4wine's database, read as Lutris' is: its prefixes with a folder, in
    // q4wine's order; nothing from a file that is not its database.
    void q4wineDatabase()
    {
        QTemporaryDir dir;
        const std::string file = QFile::encodeName(dir.filePath("generic.dat")).toStdString();
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(writer, &sqlite3_close);
        QVERIFY(Execute(writer, kQ4WinePrefixes));
        // "Vide" has an empty path and must be left out. The other two keep their order, "Office"
        // before "Écrivain".
        QVERIFY(Execute(writer, "INSERT INTO prefix(id, name, path) VALUES(NULL, 'Office', "
                                "'/home/ann/q4/office'), (NULL, 'Vide', ''), (NULL, 'Écrivain', "
                                "'/home/ann/q4/ecrivain');"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        ParseBudget budget;
        QStringList prefixes;
        // Should the read fail, the loop runs over an empty list and the comparison below reports
        // it, instead of the test using a value that is not there.
        for (const Q4WinePrefix& prefix :
             Q4WinePrefixes(file, budget).value_or(std::vector<Q4WinePrefix>()))
            prefixes << QString::fromStdString(prefix.name) + " | " +
                            QString::fromStdString(prefix.path);
        QCOMPARE(prefixes,
                 QStringList({"Office | /home/ann/q4/office", "Écrivain | /home/ann/q4/ecrivain"}));
        QVERIFY(!budget.Spent());
        QVERIFY(!budget.FoundNotTheLaunchers());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);

        ParseBudget none(std::chrono::nanoseconds(0));
        // Running out of time gives no value, which a caller can tell from an empty list of
        // prefixes.
        QVERIFY(!Q4WinePrefixes(file, none));
        QVERIFY(none.Spent());
        // A file that does not exist gives no value either, but it is not marked as foreign, for
        // there is nothing to judge.
        ParseBudget missing;
        QVERIFY(
            !Q4WinePrefixes(QFile::encodeName(dir.filePath("none.dat")).toStdString(), missing));
        QVERIFY(!missing.FoundNotTheLaunchers());
        // SQLite creates a missing database when opened with its default flags, so the reader has
        // to open it without leave to create.
        QVERIFY(!QFile::exists(dir.filePath("none.dat")));
        // A database without q4wine's table is not q4wine's.
        QVERIFY(Execute(writer, "DROP TABLE prefix;"));
        // The same budget as in the first read, where it was seen to be unmarked, so the mark
        // found next comes from this call.
        QVERIFY(!Q4WinePrefixes(file, budget));
        QVERIFY(budget.FoundNotTheLaunchers());
    }

    // A file that is not SQLite's, or a database without Lutris' table.
    void lutrisDatabaseNotLutris()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath("pga.db"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("name: not a database\n") > 0);
        // Closing writes out what QFile still buffers, so the reader meets the whole text and not
        // an empty file.
        text.close();
        ParseBudget budget;
        // SQLite does not look at a file's header on opening but on the first read, so the refusal
        // may come as late as the query and must still set the mark.
        QVERIFY(
            !LutrisDatabase(QFile::encodeName(text.fileName()).toStdString()).Game("x-1", budget));
        QVERIFY(!budget.Spent());
        QVERIFY(budget.FoundNotTheLaunchers());

        const std::string other = QFile::encodeName(dir.filePath("other.db")).toStdString();
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(other.c_str(), &writer), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(writer, &sqlite3_close);
        // Creating a table makes this a real SQLite file. It differs from the text file above in
        // that it can be read, and lacks only the table asked for.
        QVERIFY(Execute(writer, "CREATE TABLE notes (text TEXT);"));
        // A budget of its own, since the one above is already marked and would hide a missing mark
        // here.
        ParseBudget withoutTable;
        QVERIFY(!LutrisDatabase(other).Game("x-1", withoutTable));
        QVERIFY(withoutTable.FoundNotTheLaunchers());

        ParseBudget missing;
        // As with q4wine: a missing database gives no game and no mark, and looking for it must
        // not create it.
        QVERIFY(!LutrisDatabase(QFile::encodeName(dir.filePath("none.db")).toStdString())
                     .Game("x-1", missing));
        QVERIFY(!missing.FoundNotTheLaunchers());
        QVERIFY(!QFile::exists(dir.filePath("none.db")));
    }
};

// Needs no display, as nothing here shows a window. The class is declared in this source file, so
// moc's output has to be included below it.
QTEST_GUILESS_MAIN(TestLauncherFiles)
#include "tst_launcher_files.moc"
