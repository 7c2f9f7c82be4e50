// The launchers' own files, read as the launchers write them: YAML as PyYAML
// dumps it (escapes, folded lines, quotes, comments), JSON, and Steam's
// KeyValues in both formats of libraryfolders.vdf, with Valve's escapes.
#include "search/LauncherFiles.h"

#include <QTest>

#include <functional>

namespace
{

using Reader = std::function<QStringList(const std::string&)>;

QStringList Listed(const std::optional<std::string>& value)
{
    return value ? QStringList{QString::fromStdString(*value)} : QStringList{};
}

QStringList Listed(const std::vector<std::string>& values)
{
    QStringList list;
    for (const std::string& value : values)
        list << QString::fromStdString(value);
    return list;
}

const std::map<QString, Reader>& Readers()
{
    static const std::map<QString, Reader> readers = {
        {"bottle.yml", [](const std::string& t) { return Listed(BottleName(t)); }},
        {"placeholder.yml", [](const std::string& t) { return Listed(BottlePlaceholderPath(t)); }},
        {"data.yml", [](const std::string& t) { return Listed(BottlesCustomPath(t)); }},
        {"lutris.yml",
         [](const std::string& t) {
             const std::optional<LutrisGame> game = ReadLutrisGame(t);
             return game ? QStringList{QString::fromStdString(game->name),
                                       QString::fromStdString(game->prefix)}
                         : QStringList{};
         }},
        {"heroic.json", [](const std::string& t) { return Listed(HeroicPrefixes(t)); }},
        {"games.json",
         [](const std::string& t) {
             QStringList list;
             for (const FaugusGame& game : FaugusGames(t))
                 list << QString::fromStdString(game.title) + " | " +
                             QString::fromStdString(game.prefix);
             return list;
         }},
        {"libraryfolders.vdf", [](const std::string& t) { return Listed(SteamLibraries(t)); }},
        {"appmanifest.acf", [](const std::string& t) { return Listed(SteamAppName(t)); }},
    };
    return readers;
}

} // namespace

class TestLauncherFiles : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");

        // Bottles and Lutris write with PyYAML: non-ASCII in escapes, long
        // values folded, quotes doubled inside single quotes.
        QTest::newRow("bottle name, \\x escape")
            << "bottle.yml" << QByteArray("Arch: win64\nName: \"Jeux vid\\xE9o\"\nPath: Jeux\n")
            << QStringList{"Jeux vidéo"};
        QTest::newRow("bottle name, '' inside single quotes")
            << "bottle.yml" << QByteArray("Name: 'it''s mine' # the name\n")
            << QStringList{"it's mine"};
        QTest::newRow("bottle name, >- block")
            << "bottle.yml" << QByteArray("Name: >-\n  Office\n  2007\nRunner: x\n")
            << QStringList{"Office 2007"};
        QTest::newRow("an indented Name is not the bottle's")
            << "bottle.yml" << QByteArray("Environment:\n  Name: other\n") << QStringList{};
        QTest::newRow("not YAML") << "bottle.yml" << QByteArray("Name: [unclosed\n")
                                  << QStringList{};
        QTest::newRow("placeholder")
            << "placeholder.yml" << QByteArray("Path: /mnt/games/bottles/Office\n")
            << QStringList{"/mnt/games/bottles/Office"};
        QTest::newRow("custom bottles path")
            << "data.yml"
            << QByteArray("custom_bottles_path: /media/ann/Second Drive/bottles\nnotes: {}\n")
            << QStringList{"/media/ann/Second Drive/bottles"};
        QTest::newRow("Lutris, \\u escapes")
            << "lutris.yml"
            << QByteArray("game:\n  exe: x.exe\n  prefix: \"/home/ann/\\u0418\\u0433\\u0440\\u044B/"
                          "x\"\nname: Quorvale\n")
            << QStringList{"Quorvale", "/home/ann/Игры/x"};
        QTest::newRow("Lutris, quoted prefix and a comment")
            << "lutris.yml" << QByteArray("game:\n  prefix: '~/Games/q' # moved\n")
            << QStringList{"", "~/Games/q"};
        QTest::newRow("Lutris, a value folded past 80 columns")
            << "lutris.yml"
            << QByteArray("game:\n  prefix: /home/ann/Games/a folder with a rather long name that "
                          "PyYAML folds\n    onto a second line\nname: Long\n")
            << QStringList{"Long", "/home/ann/Games/a folder with a rather long name that PyYAML "
                                   "folds onto a second line"};
        QTest::newRow("Lutris, a null prefix")
            << "lutris.yml" << QByteArray("game:\n  prefix: ~\nname: Q\n") << QStringList{"Q", ""};
        QTest::newRow("Lutris, only the installer's script names a prefix")
            << "lutris.yml"
            << QByteArray("game:\n  exe: x.exe\nname: Q\nscript:\n  game:\n    prefix: $GAMEDIR\n")
            << QStringList{"Q", ""};
        QTest::newRow("Heroic")
            << "heroic.json"
            << QByteArray("{\n  \"Quorvale\": {\n    \"winePrefix\": \"~/Games/Heroic/Prefixes/"
                          "Quorvale\",\n    \"wineVersion\": {}\n  },\n  \"version\": \"v0\",\n"
                          "  \"explicit\": true\n}\n")
            << QStringList{"~/Games/Heroic/Prefixes/Quorvale"};
        QTest::newRow("Heroic, not JSON")
            << "heroic.json" << QByteArray("{\"a\": ") << QStringList{};
        QTest::newRow("faugus")
            << "games.json"
            << QByteArray("[{\"title\": \"Quorvale \\u00e9\", \"prefix\": \"/home/ann/Faugus/q\"},"
                          " {\"title\": \"no prefix\"}]")
            << QStringList{"Quorvale é | /home/ann/Faugus/q"};
        // Steam: libraries in both formats, keys in any case.
        QTest::newRow("libraries since 2021")
            << "libraryfolders.vdf"
            << QByteArray(
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/ann/.local/"
                   "share/Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"220\"\t"
                   "\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/Second "
                   "\\\"SSD\\\"\"\n\t}\n}\n")
            << QStringList{"/home/ann/.local/share/Steam", "/mnt/Second \"SSD\""};
        QTest::newRow("libraries before 2021")
            << "libraryfolders.vdf"
            << QByteArray(
                   "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1600000000\"\n\t"
                   "\"ContentStatsID\"\t\t\"-123\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}"
                   "\n")
            << QStringList{"/mnt/games/SteamLibrary"};
        QTest::newRow("libraries, unclosed")
            << "libraryfolders.vdf" << QByteArray("\"libraryfolders\" { \"1\" { \"path\" \"/x\" ")
            << QStringList{};
        QTest::newRow("manifest, escapes and a comment")
            << "appmanifest.acf"
            << QByteArray(
                   "// written by Steam\n\"AppState\"\n{\n\t\"appid\"\t\t\"220\"\n\t\"Name\"\t"
                   "\t\"Half-Life 2: \\\"Episode\\\" \\\\ One\"\n}\n")
            << QStringList{"Half-Life 2: \"Episode\" \\ One"};
        QTest::newRow("manifest, very old") << "appmanifest.acf"
                                            << QByteArray("\"AppState\" { \"UserConfig\" { "
                                                          "\"name\" \"Old Game\" } }")
                                            << QStringList{"Old Game"};
    }
    void read()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        QCOMPARE(Readers().at(file)(text.toStdString()), expected);
    }
};

QTEST_GUILESS_MAIN(TestLauncherFiles)
#include "tst_launcher_files.moc"
