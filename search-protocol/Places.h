// The one table of places where the search looks for Windows installations,
// in search order: where a place is found first, its name is shown. The help
// text and the none-found message are made from it; the man page is tested
// against it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// How long one look at a folder or file may take before it counts as not
// answering (a stalled network or FUSE mount) and is passed over. A healthy
// disk or network answers in milliseconds; a person waits a second or two
// for a window that shows it is busy, not much longer. A disk that has spun
// down may need longer to wake: it is then named as not answering, and the
// next press of the button finds it awake.
inline constexpr std::chrono::seconds kSilenceBound{2};

// The folder a place is below.
enum class Base {
    Home,         // ~
    DataHome,     // $XDG_DATA_HOME, else ~/.local/share
    ConfigHome,   // $XDG_CONFIG_HOME, else ~/.config
    WinePrefixes, // $WINE_PREFIXES, winetricks' folder of prefixes; none when not set
};

// What is taken at a place, and where each installation's name comes from.
enum class Layout {
    Folder,           // the folder itself
    EachFolder,       // each folder in it; named after the folder
    EachHiddenFolder, // each folder in it whose name begins with a dot; after the folder
    EachGamesPrefix,  // the prefix folder of each game folder in it; the title in the game
                      // folder's goggame-<id>.info, else after the game folder
    MinigalaxyConfig, // EachGamesPrefix in the install_dir of this config.json
    Bottles,          // each bottle in it, or where its placeholder.yml says; its bottle.yml Name
    BottlesCustom,    // each bottle in the custom_bottles_path of this data.yml
    Steam,            // a Steam root: compatdata/*/pfx in each library; the manifest's or
                      // the shortcut's name
    Lutris,           // the prefix of each game file *.yml in it; the name in Lutris' database
    Heroic,           // the winePrefix of each GamesConfig/*.json, or its pfx; the store's title
    HeroicPrefixes,   // each folder in it, or its pfx (a Proton prefix); after the folder
    Faugus,           // the prefix of each game in this games.json; its title
    EachPfx,          // the pfx of each folder in it (Proton prefixes); after the folder
    PortProton,       // data/prefixes/* below the folder this PortProton.conf names; after
                      // the folder
    WineZgui,         // each folder in it; the Name: of its Info.yml
    WineCharm,        // each folder in it; the progname of its first *.charm
    Legendary,        // each prefix this config.ini sets; the title in installed.json beside it
    Q4Wine,           // the path of each prefix in this generic.dat; its name there
};

struct Place {
    const char* launcher; // shown after each name found there: "Office (Bottles)"
    Base base;
    const char* path; // below base; empty for the base itself
    Layout layout;
    // Where the launcher keeps the names of what it holds there, when that is
    // not beside it (Lutris' pga.db); below namesBase. For a Layout::Folder,
    // the name the launcher shows it under, which is fixed in its source;
    // none: kDefaultInstallationName.
    Base namesBase = Base::Home;
    const char* names = "";
};

// Search order: a launcher's own records (which name their installations)
// before the plain folders that may hold the same installations, winetricks'
// among them; a game's record before a bottle's, which may hold several. An
// installation found again is named by every record that names it, in this
// order.
inline constexpr Place kPlaces[] = {
    {"", Base::Home, ".wine", Layout::Folder},
    {"Lutris", Base::ConfigHome, "lutris/games", Layout::Lutris, Base::DataHome, "lutris/pga.db"},
    {"Lutris", Base::DataHome, "lutris/games", Layout::Lutris, Base::DataHome, "lutris/pga.db"},
    {"Lutris", Base::Home, ".var/app/net.lutris.Lutris/data/lutris/games", Layout::Lutris,
     Base::Home, ".var/app/net.lutris.Lutris/data/lutris/pga.db"},
    {"Lutris", Base::Home, ".var/app/net.lutris.Lutris/config/lutris/games", Layout::Lutris,
     Base::Home, ".var/app/net.lutris.Lutris/data/lutris/pga.db"},
    {"Bottles", Base::DataHome, "bottles/bottles", Layout::Bottles},
    {"Bottles", Base::Home, ".var/app/com.usebottles.bottles/data/bottles/bottles",
     Layout::Bottles},
    {"Bottles", Base::DataHome, "bottles/data.yml", Layout::BottlesCustom},
    {"Bottles", Base::Home, ".var/app/com.usebottles.bottles/data/bottles/data.yml",
     Layout::BottlesCustom},
    {"Steam", Base::Home, ".steam/steam", Layout::Steam},
    {"Steam", Base::Home, ".steam/root", Layout::Steam},
    {"Steam", Base::DataHome, "Steam", Layout::Steam},
    {"Steam", Base::Home, ".var/app/com.valvesoftware.Steam/.local/share/Steam", Layout::Steam},
    {"Steam", Base::Home, "snap/steam/common/.local/share/Steam", Layout::Steam},
    {"Steam", Base::Home, ".snap/data/steam/common/.local/share/Steam", Layout::Steam},
    {"Heroic", Base::ConfigHome, "heroic/GamesConfig", Layout::Heroic},
    {"Heroic", Base::Home, ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig",
     Layout::Heroic},
    {"Heroic", Base::Home, "Games/Heroic/Prefixes", Layout::HeroicPrefixes},
    {"Heroic", Base::Home, "Games/Heroic/Prefixes/default", Layout::HeroicPrefixes},
    {"Faugus", Base::DataHome, "faugus-launcher/games.json", Layout::Faugus},
    {"Faugus", Base::Home,
     ".var/app/io.github.Faugus.faugus-launcher/data/faugus-launcher/games.json", Layout::Faugus},
    {"legendary", Base::ConfigHome, "legendary/config.ini", Layout::Legendary},
    {"Rare", Base::DataHome, "Rare/Rare/compatdata", Layout::EachPfx},
    {"q4wine", Base::Home, ".config/q4wine/db/generic.dat", Layout::Q4Wine},
    {"WineZGUI", Base::Home, ".local/share/winezgui/Prefixes", Layout::WineZgui},
    {"WineZGUI", Base::Home, ".var/app/io.github.fastrizwaan.WineZGUI/data/winezgui/Prefixes",
     Layout::WineZgui},
    {"WineCharm", Base::Home, ".var/app/io.github.fastrizwaan.WineCharm/data/winecharm/Prefixes",
     Layout::WineCharm},
    {"SteamTinkerLaunch", Base::ConfigHome, "steamtinkerlaunch/vortex/compatdata/pfx",
     Layout::Folder, Base::Home, "Vortex"},
    {"SteamTinkerLaunch", Base::ConfigHome, "steamtinkerlaunch/mo2/compatdata/pfx", Layout::Folder,
     Base::Home, "MO2"},
    {"SteamTinkerLaunch", Base::ConfigHome, "steamtinkerlaunch/HedgeModManager/compatdata/pfx",
     Layout::Folder, Base::Home, "HedgeModManager"},
    {"Faugus", Base::Home, "Faugus", Layout::EachFolder},
    {"umu", Base::Home, "Games/umu", Layout::EachFolder},
    {"CrossOver", Base::Home, ".cxoffice", Layout::EachFolder},
    {"Minigalaxy", Base::ConfigHome, "minigalaxy/config.json", Layout::MinigalaxyConfig},
    {"Minigalaxy", Base::Home,
     ".var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy/config.json",
     Layout::MinigalaxyConfig},
    {"Minigalaxy", Base::Home, "GOG Games", Layout::EachGamesPrefix},
    {"PortProton", Base::Home, ".config/PortProton.conf", Layout::PortProton},
    {"PortProton", Base::DataHome, "PortWINE/PortProton/data/prefixes", Layout::EachFolder},
    {"PortProton", Base::Home, "PortWINE/PortProton/data/prefixes", Layout::EachFolder},
    {"PortProton", Base::Home, "PortProton/data/prefixes", Layout::EachFolder},
    {"PortProton", Base::Home, ".var/app/ru.linux_gaming.PortProton/data/prefixes",
     Layout::EachFolder},
    {"Phoenicis", Base::Home, ".Phoenicis/containers/wineprefix", Layout::EachFolder},
    {"Phoenicis", Base::Home, ".var/app/org.phoenicis.playonlinux/.Phoenicis/containers/wineprefix",
     Layout::EachFolder},
    {"PlayOnLinux", Base::Home, ".PlayOnLinux/wineprefix", Layout::EachFolder},
    {"PlayOnLinux", Base::Home, ".var/app/com.playonlinux.PlayOnLinux4/data/PlayOnLinux/wineprefix",
     Layout::EachFolder},
    {"Wine prefix", Base::WinePrefixes, "", Layout::EachFolder},
    {"Wine prefix", Base::DataHome, "wineprefixes", Layout::EachFolder},
    {"Games", Base::Home, "Games", Layout::EachFolder},
    {"Wine prefix", Base::Home, "", Layout::EachHiddenFolder},
};

// The name of the one installation in a Layout::Folder place.
inline constexpr const char* kDefaultInstallationName = "Default Wine installation";

// Common places the search does not cover, for the help, the none-found
// message and the man page, which point to WINEPREFIX for them.
inline constexpr const char* kNotSearched[] = {
    "a prefix made by hand anywhere but a hidden folder of the home folder (on another drive, "
    "say)",
};

// The name shown for Heroic's shared prefix, which holds no one game.
inline constexpr const char* kHeroicSharedPrefixName = "Heroic shared prefix";
// The name shown for legendary's default prefix ([default] in its config.ini),
// where every game without a prefix of its own runs.
inline constexpr const char* kLegendaryDefaultPrefixName = "legendary default prefix";

// The user's home folder: $HOME, else the password database's; empty when
// neither is known.
std::string HomeFolder();

// The folders the bases stand for.
struct SearchRoots {
    std::string home;
    std::string dataHome;
    std::string configHome;
    std::string winePrefixes; // empty when not set: its places are then not searched

    // For home, with $XDG_DATA_HOME, $XDG_CONFIG_HOME and $WINE_PREFIXES when
    // set to an absolute path, as the launchers take them.
    static SearchRoots ForHome(const std::string& home);
    std::string Of(Base base) const;
    std::string PathOf(const Place& place) const;
};

// folder/below, with one slash between them whatever folder ends with (a
// home of "/" gives "/.wine", not "//.wine"); folder alone when below is empty.
std::string Below(const std::string& folder, std::string_view below);

// Where a place is, as the documentation writes it: "~/.local/share/bottles/bottles",
// and "$HOME/.config/q4wine/db/generic.dat" for one that does not follow XDG_CONFIG_HOME.
std::string DocumentedPath(const Place& place);
// What is taken there, around a path: "~/Games/*", "the prefix: of ~/x/*.yml".
std::string DescribePlace(const Place& place, const std::string& path);

// The places as the documentation lists them, one a line.
std::vector<std::string> DocumentedPlaces();
// The places searched for roots, home written "~" (for the none-found
// message); a place below a base that is not set is not among them.
std::vector<std::string> PlacesSearched(const SearchRoots& roots);
