#include "winfile/Installations.h"

#include "winfile/detail/PathResolver.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace winfile::detail;

namespace
{

// Registry, manifest and game files worth reading are far smaller.
constexpr std::size_t kMaxTextFile = 64 * 1024;

// The entry names of a folder in byte order; none when it cannot be listed.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name(item->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The start of a small regular file; empty when it cannot be read. A FIFO or
// device in its place is not opened for reading, so nothing blocks.
std::string readHead(const std::string& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct ::stat st {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::string text(kMaxTextFile, '\0');
    const ssize_t got = ::read(fd.get(), text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A YAML scalar without the quotes around it.
std::string_view unquoted(std::string_view text)
{
    text = trimmed(text);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// The bottle's own name from its bottle.yml ("Name: Office"), else the
// folder's name.
std::string bottleName(const std::string& folder, const std::string& fallback)
{
    constexpr std::string_view kKey = "Name:";
    const std::string text = readHead(folder + "/bottle.yml");
    for (std::string_view line : linesOf(text)) {
        if (line.starts_with(kKey) && !unquoted(line.substr(kKey.size())).empty())
            return std::string(unquoted(line.substr(kKey.size())));
    }
    return fallback;
}

// The game's name from Steam's manifest of app `id` ("name" "Half-Life 2"),
// else "app <id>".
std::string steamGameName(const std::string& steamapps, const std::string& id)
{
    const std::string text = readHead(steamapps + "/appmanifest_" + id + ".acf");
    for (std::string_view line : linesOf(text)) {
        line = trimmed(line);
        constexpr std::string_view kKey = "\"name\"";
        if (!line.starts_with(kKey))
            continue;
        line = trimmed(line.substr(kKey.size()));
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            return std::string(line.substr(1, line.size() - 2));
    }
    return "app " + id;
}

// Lutris names its game files "<slug>-<number>.yml".
std::string lutrisSlug(std::string_view file)
{
    file.remove_suffix(std::string_view(".yml").size());
    const std::size_t dash = file.find_last_of('-');
    if (dash != std::string_view::npos && dash + 1 < file.size() &&
        file.find_first_not_of("0123456789", dash + 1) == std::string_view::npos)
        file = file.substr(0, dash);
    return std::string(file);
}

// The prefix folders a Lutris game file names; "~" stands for home.
std::vector<std::string> lutrisPrefixes(const std::string& file, const std::string& home)
{
    std::vector<std::string> folders;
    constexpr std::string_view kKey = "prefix:";
    const std::string text = readHead(file);
    for (std::string_view line : linesOf(text)) {
        line = trimmed(line);
        if (!line.starts_with(kKey))
            continue;
        std::string_view value = unquoted(line.substr(kKey.size()));
        if (value == "~" || value.starts_with("~/"))
            folders.push_back(home + std::string(value.substr(1)));
        else if (value.starts_with('/'))
            folders.emplace_back(value);
    }
    return folders;
}

class Search
{
public:
    explicit Search(std::string home) : home(std::move(home)) {}

    // Takes a folder that may be an installation.
    void consider(const std::string& folder, const std::string& name)
    {
        struct ::stat st {
        };
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        if (!seen.insert({st.st_dev, st.st_ino}).second || !HoldsRepairCopy(folder))
            return;
        result.candidates.push_back({folder, name});
    }

    // Takes each folder in `parent` (given relative to home), named
    // "<folder> (<source>)".
    void eachIn(const std::string& parent, const std::string& source)
    {
        const std::string folder = home + parent;
        result.placesSearched.push_back(folder + "/*");
        for (const std::string& name : entriesOf(folder))
            consider(folder + '/' + name, name + " (" + source + ')');
    }

    void bottles(const std::string& parent)
    {
        const std::string folder = home + parent;
        result.placesSearched.push_back(folder + "/*");
        for (const std::string& name : entriesOf(folder)) {
            const std::string bottle = folder + '/' + name;
            consider(bottle, bottleName(bottle, name) + " (Bottles)");
        }
    }

    void steam(const std::string& root)
    {
        const std::string steamapps = home + root + "/steamapps";
        result.placesSearched.push_back(steamapps + "/compatdata/*/pfx");
        for (const std::string& id : entriesOf(steamapps + "/compatdata"))
            consider(steamapps + "/compatdata/" + id + "/pfx",
                     steamGameName(steamapps, id) + " (Steam)");
    }

    void lutris()
    {
        const std::string games = home + "/.config/lutris/games";
        result.placesSearched.push_back("the prefix: of " + games + "/*.yml");
        for (const std::string& file : entriesOf(games)) {
            if (!file.ends_with(".yml"))
                continue;
            for (const std::string& prefix : lutrisPrefixes(games + '/' + file, home))
                consider(prefix, lutrisSlug(file) + " (Lutris)");
        }
    }

    void single(const std::string& relative, const std::string& name)
    {
        result.placesSearched.push_back(home + relative);
        consider(home + relative, name);
    }

    InstallationSearch result;

private:
    std::string home;
    std::set<std::pair<dev_t, ino_t>> seen;
};

} // namespace

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr)
        return result->pw_dir;
    return {};
}

InstallationSearch FindWindowsInstallations(const std::string& home)
{
    Search search(home);
    search.single("/.wine", "Default Wine installation");
    search.eachIn("/.local/share/wineprefixes", "Wine prefix");
    search.bottles("/.local/share/bottles/bottles");
    search.bottles("/.var/app/com.usebottles.bottles/data/bottles/bottles");
    for (const char* root : {"/.steam/steam", "/.local/share/Steam",
                             "/.var/app/com.valvesoftware.Steam/.local/share/Steam"})
        search.steam(root);
    search.lutris();
    search.eachIn("/Games", "Games");
    search.eachIn("/.PlayOnLinux/wineprefix", "PlayOnLinux");
    return std::move(search.result);
}

bool HoldsRepairCopy(const std::string& folder)
{
    Entry entry;
    struct ::stat st {
    };
    return !resolveEntry(folder, R"(C:\windows\repair\autoexec.nt)", entry) && entry.exists &&
           ::fstatat(entry.dir.get(), entry.name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

std::optional<uid_t> OwnerOf(const std::string& folder)
{
    struct ::stat st {
    };
    if (::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

std::string UserName(uid_t uid)
{
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_name != nullptr && *result->pw_name != '\0')
        return result->pw_name;
    return "uid " + std::to_string(uid);
}
