#include "search/Places.h"

#include <cstdlib>

namespace
{

std::string AbsoluteFromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? value : "";
}

std::string Joined(const std::string& folder, const char* below)
{
    return *below ? folder + '/' + below : folder;
}

} // namespace

SearchRoots SearchRoots::ForHome(const std::string& home)
{
    SearchRoots roots{home, AbsoluteFromEnvironment("XDG_DATA_HOME"),
                      AbsoluteFromEnvironment("XDG_CONFIG_HOME")};
    if (roots.dataHome.empty())
        roots.dataHome = home + "/.local/share";
    if (roots.configHome.empty())
        roots.configHome = home + "/.config";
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
    }
    return home;
}

std::string SearchRoots::PathOf(const Place& place) const
{
    return Joined(Of(place.base), place.path);
}

std::string DocumentedPath(const Place& place)
{
    return Joined(SearchRoots{"~", "~/.local/share", "~/.config"}.Of(place.base), place.path);
}

std::string DescribePlace(const Place& place, const std::string& path)
{
    switch (place.layout) {
    case Layout::Folder:
        return path;
    case Layout::EachFolder:
        return path + "/*";
    case Layout::EachFolderOrPfx:
        return path + "/* (or */pfx)";
    case Layout::EachGamesPrefix:
        return path + "/*/prefix";
    case Layout::Bottles:
        return path + "/* (or its placeholder.yml's Path:)";
    case Layout::BottlesCustom:
        return "each folder in the custom_bottles_path: of " + path;
    case Layout::Steam:
        return path + "/steamapps/compatdata/*/pfx, in all its libraries";
    case Layout::Lutris:
        return "the prefix: of " + path + "/*.yml";
    case Layout::Heroic:
        return "the winePrefix (or its pfx) of " + path + "/*.json";
    case Layout::Faugus:
        return "the prefix of each game in " + path;
    }
    return path;
}

std::string DescribeNames(const Place& place)
{
    switch (place.layout) {
    case Layout::Folder:
        return kDefaultInstallationName;
    case Layout::EachFolder:
    case Layout::EachFolderOrPfx:
    case Layout::Heroic:
        return "the prefix folder's name";
    case Layout::EachGamesPrefix:
        return "the game folder's name";
    case Layout::Bottles:
    case Layout::BottlesCustom:
        return "the Name: of the bottle's bottle.yml, else its folder's name";
    case Layout::Steam:
        return "the \"name\" of the game's appmanifest_<id>.acf in whichever library holds it, "
               "else app <id>";
    case Layout::Lutris:
        return "the name: in the game file, else the file's name without its number";
    case Layout::Faugus:
        return "the game's title";
    }
    return {};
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
    const std::string home = roots.home == "/" ? "" : roots.home;
    for (const Place& place : kPlaces) {
        const std::string path = roots.PathOf(place);
        places.push_back(DescribePlace(place, !home.empty() && path.starts_with(home + '/')
                                                  ? '~' + path.substr(home.size())
                                                  : path));
    }
    return places;
}

std::string InstallationHelp()
{
    std::string text =
        "Which installation:\n"
        "  WINEPREFIX       the folder of the Windows installation; when set, it decides.\n"
        "When WINEPREFIX is not set, the installations that hold a repair copy\n"
        "(C:\\windows\\repair\\autoexec.nt) are looked for in these places, in this order\n"
        "(~/.local/share and ~/.config stand for $XDG_DATA_HOME and $XDG_CONFIG_HOME\n"
        "when these are set):\n";
    for (const std::string& place : DocumentedPlaces())
        text += "  " + place + '\n';
    text += "Not searched; name these with WINEPREFIX:\n";
    for (const char* place : kNotSearched)
        text += std::string("  ") + place + '\n';
    text += "One found is used; among several, the program asks which. A place that does not\n"
            "answer within " +
            std::to_string(kSilenceBound.count()) +
            " seconds (a stalled network or FUSE mount) is passed over and\n"
            "named. An installation whose system directory belongs to another user is\n"
            "refused: run the tool as that user. In a 64-bit installation the file is\n"
            "restored where 32-bit programs read it (syswow64).\n";
    return text;
}
