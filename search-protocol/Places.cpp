/*
 * Resolves the table of places against a user's folders and puts each place into words.
 * SearchRoots turns a base into a folder, Below joins the rest of the path, and DescribePlace adds
 * what is taken there. The two list functions run the whole table through these steps, one with
 * symbolic roots for the documentation, the other with real ones. No place is looked up on disk
 * here.
 */
#include "search-protocol/Places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace
{

// Unset, empty and relative values all come back as an empty string, which callers take as not
// set.
std::string AbsoluteFromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? value : "";
}

} // namespace

std::string Below(const std::string& folder, std::string_view below)
{
    if (below.empty())
        return folder;
    return folder.ends_with('/') ? folder + std::string(below) : folder + '/' + std::string(below);
}

SearchRoots SearchRoots::ForHome(const std::string& home)
{
    // The values follow the order of the struct's members; all are strings, so a swap would still
    // compile. Only the data and config folders have a fallback, while winePrefixes may stay
    // empty.
    SearchRoots roots{home, AbsoluteFromEnvironment("XDG_DATA_HOME"),
                      AbsoluteFromEnvironment("XDG_CONFIG_HOME"),
                      AbsoluteFromEnvironment("WINE_PREFIXES")};
    if (roots.dataHome.empty())
        roots.dataHome = Below(home, ".local/share");
    if (roots.configHome.empty())
        roots.configHome = Below(home, ".config");
    return roots;
}

std::string SearchRoots::Of(Base base) const
{
    switch (base) {
    case Base::Home:
        return home;
    case Base::DataHome:
        return dataHome;
    case Base::ConfigHome:
        return configHome;
    case Base::WinePrefixes:
        return winePrefixes;
    }
    // Reached only by a value outside the enumeration.
    return home;
}

std::string SearchRoots::PathOf(const Place& place) const
{
    return Below(Of(place.base), place.path);
}

// Fills a SearchRoots with text instead of folders, so that Of picks the written form of the base.
// ".config/PortProton.conf" below Home gives "$HOME/.config/PortProton.conf", whereas "Games"
// gives "~/Games".
std::string DocumentedPath(const Place& place)
{
    // A launcher that keeps its files in ~/.config or ~/.local/share whatever
    // XDG_CONFIG_HOME and XDG_DATA_HOME say: written apart from those that follow them.
    const std::string_view path(place.path);
    const bool fixedBelowHome = place.base == Base::Home &&
                                (path.starts_with(".config/") || path.starts_with(".local/share/"));
    return Below(
        SearchRoots{fixedBelowHome ? "$HOME" : "~", "~/.local/share", "~/.config", "$WINE_PREFIXES"}
            .Of(place.base),
        place.path);
}

// The path is only text here, so a documented "~/Games" and a real folder are treated alike. A new
// Layout needs its own case, or the bare path is shown.
std::string DescribePlace(const Place& place, const std::string& path)
{
    switch (place.layout) {
    case Layout::Folder:
        return path;
    case Layout::EachFolder:
        return Below(path, "*");
    case Layout::EachHiddenFolder:
        return Below(path, ".*");
    case Layout::EachGamesPrefix:
        return Below(path, "*/prefix");
    case Layout::MinigalaxyConfig:
        return "*/prefix in the install_dir of " + path;
    case Layout::Bottles:
        return Below(path, "* (or its placeholder.yml's Path:)");
    case Layout::BottlesCustom:
        return "each folder in the custom_bottles_path: of " + path;
    case Layout::Steam:
        return Below(path, "steamapps/compatdata/*/pfx, in all its libraries");
    case Layout::Lutris:
        return "the prefix: (or the prefix its exe: lies in) of " + Below(path, "*.yml");
    case Layout::Heroic:
        return "the winePrefix (or its pfx) of " + Below(path, "*.json") +
               ", and of the shared prefix";
    case Layout::HeroicPrefixes:
        return Below(path, "* (or */pfx)");
    case Layout::Faugus:
        return "the prefix of each game in " + path;
    case Layout::EachPfx:
        return Below(path, "*/pfx");
    case Layout::PortProton:
        return "data/prefixes/* below the folder on the first line of " + path;
    case Layout::WineZgui:
    case Layout::WineCharm:
        return Below(path, "*");
    case Layout::Legendary:
        return "the wine_prefix, WINEPREFIX or STEAM_COMPAT_DATA_PATH's pfx of each game in " +
               path;
    case Layout::Q4Wine:
        return "the path of each prefix in " + path;
    }
    return path;
}

std::vector<std::string> DocumentedPlaces()
{
    std::vector<std::string> places;
    for (const Place& place : kPlaces)
        places.push_back(DescribePlace(place, DocumentedPath(place)));
    return places;
}

std::vector<std::string> PlacesSearched(const SearchRoots& roots)
{
    std::vector<std::string> places;
    // With "/" as home, every absolute path would lie below it, so nothing is shortened to "~"
    // then.
    const std::string home = roots.home == "/" ? "" : roots.home;
    for (const Place& place : kPlaces) {
        if (roots.Of(place.base).empty())
            continue;
        const std::string path = roots.PathOf(place);
        // The slash keeps a sibling out: for home "/home/u", "/home/u/.wine" becomes "~/.wine",
        // but "/home/user2/.wine" stays whole.
        const bool belowHome = !home.empty() && (path == home || path.starts_with(home + '/'));
        places.push_back(DescribePlace(place, belowHome ? '~' + path.substr(home.size()) : path));
    }
    return places;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    // A user without an entry gives 0 with a null result, so both are checked. pw_dir points into
    // buffer and is copied into the returned string before buffer goes. An entry too long for
    // buffer counts as not known.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr)
        return result->pw_dir;
    return {};
}
