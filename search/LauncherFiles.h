// What the launchers' own files say about their Windows installations, read
// with real parsers: YAML (Bottles, Lutris) with libyaml, as the launchers'
// own PyYAML does, through its event parser so that nesting is bounded; JSON
// (Heroic, faugus-launcher, Minigalaxy, GOG's installers, legendary) with
// Qt's; Steam's KeyValues, text and binary, with KeyValues.h; Python's
// configparser INI (lutris.conf, legendary's config.ini) with a small reader
// of its own, since QSettings reads another INI (it splits values at commas
// and takes backslashes for escapes); Lutris' and q4wine's databases with
// SQLite. Every parse
// spends from a ParseBudget; a text that is not what the launcher writes
// (malformed, or not the launcher's kind of file) yields nothing and is
// marked on the budget (FoundNotTheLaunchers), one whose budget ran out
// yields nothing too (Spent). A well-formed text that names nothing is
// neither: the file is the launcher's, and holds nothing to find.
#pragma once

#include "search/ParseBudget.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Bottles' bottle.yml: the bottle's Name.
std::optional<std::string> BottleName(std::string_view yaml, ParseBudget& budget);
// Bottles' placeholder.yml, left where a bottle kept elsewhere is listed: its Path.
std::optional<std::string> BottlePlaceholderPath(std::string_view yaml, ParseBudget& budget);
// Bottles' data.yml: the custom_bottles_path chosen in its preferences.
std::optional<std::string> BottlesCustomPath(std::string_view yaml, ParseBudget& budget);

// A Lutris game file: the game's top-level name, and the prefix and exe of
// its game: section ("~" as written); each empty when none.
struct LutrisGame {
    std::string name;
    std::string prefix;
    std::string exe;
};
std::optional<LutrisGame> ReadLutrisGame(std::string_view yaml, ParseBudget& budget);

// lutris.conf (Python's configparser format): the pga_path of its [lutris]
// section, where Lutris' game database was moved to; none when not set.
std::optional<std::string> LutrisDatabasePath(std::string_view conf, ParseBudget& budget);

// What Lutris' database keeps of one game: the name it shows (set by hand or
// renamed there, never written back to the game file) and its folder (the
// base of a relative exe).
struct LutrisRecord {
    std::string name;
    std::string directory;
};

// Lutris' pga.db, opened read-only and immutable: SQLite neither locks it nor
// looks at its journal, so a running Lutris is never touched or waited on.
class LutrisDatabase
{
public:
    // Opens nothing yet: the file is first read by the first Game().
    explicit LutrisDatabase(const std::string& file);
    ~LutrisDatabase();
    LutrisDatabase(const LutrisDatabase&) = delete;
    LutrisDatabase& operator=(const LutrisDatabase&) = delete;

    // The row of games whose configpath is that of the game file
    // <configpath>.yml; none when there is none or the file is not a
    // database of Lutris' (marked on the budget).
    std::optional<LutrisRecord> Game(std::string_view configpath, ParseBudget& budget);

private:
    bool Open();

    std::string file;
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    bool failed = false;
};

// Heroic's GamesConfig/<appName>.json: the winePrefix of each game in it,
// by the game's app_name.
struct HeroicPrefix {
    std::string appName;
    std::string prefix;
};
std::vector<HeroicPrefix> HeroicPrefixes(std::string_view json, ParseBudget& budget);

// Heroic's store caches (store_cache/*_library.json) and its sideloaded
// apps' sideload_apps/library.json: each game's title by its app_name.
struct HeroicTitle {
    std::string appName;
    std::string title;
};
std::vector<HeroicTitle> HeroicTitles(std::string_view json, ParseBudget& budget);

// Heroic's config.json: the shared prefix, the winePrefix of its default settings.
std::optional<std::string> HeroicSharedPrefix(std::string_view json, ParseBudget& budget);

// faugus-launcher's games.json: each game's title and prefix.
struct FaugusGame {
    std::string title;
    std::string prefix;
};
std::vector<FaugusGame> FaugusGames(std::string_view json, ParseBudget& budget);

// Minigalaxy's config.json: the install_dir chosen in its preferences.
std::optional<std::string> MinigalaxyInstallFolder(std::string_view json, ParseBudget& budget);
// A GOG installer's goggame-<id>.info, in a Windows game's folder: the game's
// name, as Minigalaxy shows it; none when it names nothing to start (no
// playTasks), as Minigalaxy then passes it over.
std::optional<std::string> GogGameName(std::string_view json, ParseBudget& budget);

// Steam's libraryfolders.vdf: the path of every library it lists, in the
// format since 2021 ("libraryfolders" { "0" { "path" "..." } }) or before it
// ("LibraryFolders" { "1" "..." }).
std::vector<std::string> SteamLibraries(std::string_view vdf, ParseBudget& budget);
// Steam's appmanifest_<id>.acf: the game's name.
std::optional<std::string> SteamAppName(std::string_view acf, ParseBudget& budget);

// Steam's binary userdata/<user>/config/shortcuts.vdf: each non-Steam
// shortcut's name and the id of its compatdata folder (decimal).
struct SteamShortcut {
    std::string id;
    std::string name;
};
std::vector<SteamShortcut> SteamShortcuts(std::string_view vdf, ParseBudget& budget);

// PortProton's ~/.config/PortProton.conf: the folder chosen for PortProton
// during its set-up, its first line.
std::optional<std::string> PortProtonFolder(std::string_view conf, ParseBudget& budget);

// WineZGUI's Info.yml in each prefix (written line by line, "Name:" and the
// program's name without a blank, so not YAML): the program's name.
std::optional<std::string> WineZguiName(std::string_view info, ParseBudget& budget);

// WineCharm's <program>.charm in each prefix (YAML): the program's name, its progname.
std::optional<std::string> WineCharmName(std::string_view charm, ParseBudget& budget);

// legendary's config.ini: the Windows installations each game is set to run
// in, as legendary and Rare prefer them: its [<app>] wine_prefix, its
// [<app>.env] WINEPREFIX, the pfx of its [<app>.env] STEAM_COMPAT_DATA_PATH
// (where Rare keeps a Proton game's); keys in any case, as configparser takes
// them. By the game's app name ("default" for the prefix of every game
// without one of its own), in the order of the file. None when the text is
// not configparser's.
struct LegendaryPrefix {
    std::string appName;
    std::string prefix;
};
std::optional<std::vector<LegendaryPrefix>> LegendaryPrefixes(std::string_view ini,
                                                              ParseBudget& budget);
// legendary's installed.json: each installed game's title by its app name;
// none when the text is not what legendary writes.
std::optional<std::map<std::string, std::string>> LegendaryTitles(std::string_view json,
                                                                  ParseBudget& budget);

// q4wine's generic.dat, opened read-only and immutable as Lutris' database
// is: the name and folder of each prefix of its table prefix, in q4wine's
// order; a prefix without a folder (q4wine's Default before it is set up) is
// left out. None when the file is not a database of q4wine's, or could not
// be read in time.
struct Q4WinePrefix {
    std::string name;
    std::string path;
};
std::optional<std::vector<Q4WinePrefix>> Q4WinePrefixes(const std::string& file,
                                                        ParseBudget& budget);
