// What the launchers' own files say about their Windows installations, read
// from the files' text with real parsers: YAML (Bottles, Lutris) with libyaml,
// as the launchers' own PyYAML does, JSON (Heroic, faugus-launcher) with Qt's,
// Steam's KeyValues with KeyValues.h. A text that is not what the launcher
// writes yields nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bottles' bottle.yml: the bottle's Name.
std::optional<std::string> BottleName(std::string_view yaml);
// Bottles' placeholder.yml, left where a bottle kept elsewhere is listed: its Path.
std::optional<std::string> BottlePlaceholderPath(std::string_view yaml);
// Bottles' data.yml: the custom_bottles_path chosen in its preferences.
std::optional<std::string> BottlesCustomPath(std::string_view yaml);

// A Lutris game file: the game's top-level name (empty when none) and the
// prefix of its game: section (empty when none; "~" as written).
struct LutrisGame {
    std::string name;
    std::string prefix;
};
std::optional<LutrisGame> ReadLutrisGame(std::string_view yaml);

// Heroic's GamesConfig/<appName>.json: the winePrefix of each game in it.
std::vector<std::string> HeroicPrefixes(std::string_view json);

// faugus-launcher's games.json: each game's title and prefix.
struct FaugusGame {
    std::string title;
    std::string prefix;
};
std::vector<FaugusGame> FaugusGames(std::string_view json);

// Steam's libraryfolders.vdf: the path of every library it lists, in the
// format since 2021 ("libraryfolders" { "0" { "path" "..." } }) or before it
// ("LibraryFolders" { "1" "..." }).
std::vector<std::string> SteamLibraries(std::string_view vdf);
// Steam's appmanifest_<id>.acf: the game's name.
std::optional<std::string> SteamAppName(std::string_view acf);
