#include "search/Installations.h"

#include "search/LauncherFiles.h"
#include "winfile/SysUtils.h"
#include "winfile/detail/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

using winfile::detail::UniqueFd;

namespace
{

// The launchers' files worth reading are far smaller; a larger one is not theirs.
constexpr off_t kMaxLauncherFile = 1024 * 1024;

constexpr const char* kRepairCopy = "/drive_c/windows/repair/autoexec.nt";

struct Listed {
    std::string name;
    unsigned char type; // DT_DIR, DT_REG, ... or DT_UNKNOWN
    ino_t inode;
    bool MayBeFolder() const { return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN; }
};

std::string BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Lutris names its game files "<slug>-<number>.yml".
std::string LutrisSlug(std::string_view file)
{
    file.remove_suffix(std::string_view(".yml").size());
    const std::size_t dash = file.find_last_of('-');
    if (dash != std::string_view::npos && dash + 1 < file.size() &&
        file.find_first_not_of("0123456789", dash + 1) == std::string_view::npos)
        file = file.substr(0, dash);
    return std::string(file);
}

// A folder's entries in byte order, and the folder kept open so that each
// entry is looked at from there rather than by its whole path again.
struct Listing {
    std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, &::closedir};
    std::vector<Listed> entries;
    dev_t device = 0;
    int fd() const { return dir ? ::dirfd(dir.get()) : AT_FDCWD; }
};

using FolderId = std::pair<dev_t, ino_t>;

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const
    {
        return std::hash<dev_t>()(id.first) * 31 + std::hash<ino_t>()(id.second);
    }
};

std::optional<FolderId> FolderIdOf(int at, const char* path)
{
    struct ::stat st {
    };
    if (::fstatat(at, path, &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// ASCII letters alone, whatever the locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The entry of the open folder dir named name regardless of ASCII case: the
// exact spelling when there, else the smallest match in byte order, as the
// Windows-file layer matches names. Read with getdents64 straight away: this
// runs for every installation without the repair copy.
std::optional<std::string> MatchIn(int dir, std::string_view name)
{
    alignas(dirent64) char buffer[32 * 1024];
    std::optional<std::string> best;
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
        if (got <= 0)
            return best;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            const std::string_view candidate(entry->d_name);
            if (candidate == name)
                return std::string(candidate);
            if (EqualsIgnoringCase(candidate, name) && (!best || candidate < *best))
                best = std::string(candidate);
            at += entry->d_reclen;
        }
    }
}

// Whether folder (relative to the open folder at; absolute is its whole path)
// holds the repair copy as a file: the usual spelling with one call; on a
// miss, the names below drive_c/windows matched regardless of case; without
// that folder as spelt, the Windows-file layer's own look-up (drive C: may be
// elsewhere, through dosdevices/c:). st: the repair copy's, when held.
bool HoldsRepairCopyAt(int at, const std::string& folder, const std::string& absolute,
                       struct ::stat& st)
{
    if (::fstatat(at, (folder + kRepairCopy).c_str(), &st, 0) == 0)
        return S_ISREG(st.st_mode);
    if (errno != ENOENT)
        return false;
    UniqueFd dir(
        ::openat(at, (folder + "/drive_c/windows").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        const std::optional<struct ::stat> held =
            StatInInstallation(absolute, R"(C:\windows\repair\autoexec.nt)");
        if (held)
            st = *held;
        return held && S_ISREG(st.st_mode);
    }
    const std::optional<std::string> repair = MatchIn(dir.get(), "repair");
    if (!repair)
        return false;
    dir.reset(::openat(dir.get(), repair->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<std::string> copy = dir ? MatchIn(dir.get(), "autoexec.nt") : std::nullopt;
    return copy && ::fstatat(dir.get(), copy->c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

class Search
{
public:
    Search(const SearchRoots& roots, SearchObserver& observer) : roots(roots), observer(observer) {}

    void Run()
    {
        for (const Place& place : kPlaces) {
            launcher = place.launcher;
            SearchPlace(place, roots.PathOf(place));
        }
    }

private:
    void SearchPlace(const Place& place, const std::string& path)
    {
        switch (place.layout) {
        case Layout::Folder:
            Offer(path, [] { return std::string(kDefaultInstallationName); });
            return;
        case Layout::EachFolder: {
            const Listing listing = List(path);
            for (const Listed& entry : listing.entries)
                if (entry.MayBeFolder())
                    Offer(
                        path + '/' + entry.name, [&] { return entry.name; }, &entry, &listing);
            return;
        }
        case Layout::EachFolderOrPfx:
            for (const Listed& entry : List(path).entries)
                if (entry.MayBeFolder())
                    OfferOrPfx(path + '/' + entry.name, entry.name);
            return;
        case Layout::EachGamesPrefix:
            for (const Listed& entry : List(path).entries)
                if (entry.MayBeFolder())
                    Offer(path + '/' + entry.name + "/prefix", [&] { return entry.name; });
            return;
        case Layout::Bottles:
            Bottles(path);
            return;
        case Layout::BottlesCustom:
            if (const std::optional<std::string> text = Read(path))
                if (const std::optional<std::string> custom = BottlesCustomPath(*text))
                    Bottles(Expanded(*custom));
            return;
        case Layout::Steam:
            Steam(path);
            return;
        case Layout::Lutris:
            Lutris(path);
            return;
        case Layout::Heroic:
            for (const Listed& entry : List(path).entries)
                if (entry.name.ends_with(".json"))
                    if (const std::optional<std::string> text = Read(path + '/' + entry.name))
                        for (const std::string& prefix : HeroicPrefixes(*text))
                            OfferOrPfx(Expanded(prefix), BaseName(prefix));
            return;
        case Layout::Faugus:
            if (const std::optional<std::string> text = Read(path))
                for (const FaugusGame& game : FaugusGames(*text)) {
                    const std::string prefix = Expanded(game.prefix);
                    Offer(prefix,
                          [&] { return game.title.empty() ? BaseName(prefix) : game.title; });
                }
            return;
        }
    }

    // A bottle is its folder, or the folder its placeholder.yml names.
    void Bottles(const std::string& folder)
    {
        for (const Listed& entry : List(folder).entries) {
            if (!entry.MayBeFolder())
                continue;
            std::string bottle = folder + '/' + entry.name;
            if (const std::optional<std::string> text = Read(bottle + "/placeholder.yml"))
                if (const std::optional<std::string> path = BottlePlaceholderPath(*text))
                    bottle = Expanded(*path);
            Offer(bottle, [&] {
                const std::optional<std::string> text = Read(bottle + "/bottle.yml");
                return (text ? BottleName(*text) : std::nullopt).value_or(entry.name);
            });
        }
    }

    void Steam(const std::string& root)
    {
        // The root is a library; so is every folder its libraryfolders.vdf lists.
        const std::optional<std::string> steamapps = SteamappsOf(root);
        std::optional<std::string> list;
        if (steamapps)
            list = Read(*steamapps + "/libraryfolders.vdf");
        if (!list)
            list = Read(root + "/config/libraryfolders.vdf");
        std::vector<std::string> manifests; // the steamapps of each library
        if (steamapps)
            manifests.push_back(*steamapps);
        for (const std::string& library : list ? SteamLibraries(*list) : std::vector<std::string>{})
            if (library.starts_with('/'))
                if (const std::optional<std::string> folder = SteamappsOf(library))
                    manifests.push_back(*folder);
        for (const std::string& folder : manifests) {
            if (!Look(folder))
                continue;
            const std::optional<FolderId> id = FolderIdOf(AT_FDCWD, folder.c_str());
            if (!id || !seenLibraries.insert(*id).second)
                continue;
            for (const Listed& app : List(folder + "/compatdata").entries)
                if (app.MayBeFolder())
                    Offer(folder + "/compatdata/" + app.name + "/pfx",
                          [&] { return SteamGameName(app.name, folder, manifests); });
        }
    }

    // A game's manifest is in the library that holds the game, which need not
    // be the one that holds its prefix.
    std::string SteamGameName(const std::string& id, const std::string& own,
                              const std::vector<std::string>& manifests)
    {
        std::vector<std::string> order{own};
        for (const std::string& folder : manifests)
            if (folder != own)
                order.push_back(folder);
        for (const std::string& folder : order)
            if (const std::optional<std::string> text =
                    Read(folder + "/appmanifest_" + id + ".acf"))
                if (std::optional<std::string> name = SteamAppName(*text))
                    return std::move(*name);
        return "app " + id;
    }

    // steamapps, or SteamApps as old libraries spell it.
    std::optional<std::string> SteamappsOf(const std::string& library)
    {
        if (!Look(library))
            return std::nullopt;
        UniqueFd folder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::optional<std::string> onDisk =
            folder ? MatchIn(folder.get(), "steamapps") : std::nullopt;
        if (!onDisk)
            return std::nullopt;
        return library + '/' + *onDisk;
    }

    void Lutris(const std::string& folder)
    {
        for (const Listed& entry : List(folder).entries) {
            if (!entry.name.ends_with(".yml"))
                continue;
            const std::optional<std::string> text = Read(folder + '/' + entry.name);
            const std::optional<LutrisGame> game = text ? ReadLutrisGame(*text) : std::nullopt;
            if (!game || game->prefix.empty())
                continue;
            Offer(Expanded(game->prefix),
                  [&] { return game->name.empty() ? LutrisSlug(entry.name) : game->name; });
        }
    }

    // A Proton prefix keeps its Windows installation in pfx.
    void OfferOrPfx(const std::string& folder, const std::string& name)
    {
        if (!Offer(folder, [&] { return name; }))
            Offer(folder + "/pfx", [&] { return name; });
    }

    // Takes folder when it holds the repair copy, named by name() unless
    // another place reached it first. Returns whether it holds the copy.
    // entry, in: the folder as an entry of a listing, to look from there.
    bool Offer(const std::string& folder, const std::function<std::string()>& name,
               const Listed* entry = nullptr, const Listing* in = nullptr)
    {
        if (!folder.starts_with('/') || !Look(folder))
            return false;
        const int at = in ? in->fd() : AT_FDCWD;
        const std::string& relative = entry ? entry->name : folder;
        struct ::stat st {
        };
        if (!HoldsRepairCopyAt(at, relative, folder, st))
            return false;
        // A folder listed, on the device of the copy it holds, is the inode
        // the listing gave: one call less for every installation.
        const std::optional<FolderId> id = entry && entry->type == DT_DIR && st.st_dev == in->device
                                               ? std::optional(FolderId{in->device, entry->inode})
                                               : FolderIdOf(at, relative.c_str());
        if (id && seen.insert(*id).second)
            observer.Found({folder, name(), launcher});
        return true;
    }

    // The entries of a folder in byte order; none when it cannot be listed.
    Listing List(const std::string& folder)
    {
        Listing listing;
        if (!Look(folder))
            return listing;
        listing.dir.reset(::opendir(folder.c_str()));
        struct ::stat st {
        };
        if (!listing.dir || ::fstat(listing.fd(), &st) != 0)
            return listing;
        listing.device = st.st_dev;
        while (const dirent* item = ::readdir(listing.dir.get())) {
            const std::string_view name(item->d_name);
            if (name != "." && name != "..")
                listing.entries.push_back({std::string(name), item->d_type, item->d_ino});
        }
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        return listing;
    }

    // The whole of a launcher's file; none when it cannot be read or is too
    // large to be one. A FIFO or device in its place is not opened for
    // reading, so nothing blocks.
    std::optional<std::string> Read(const std::string& file)
    {
        if (!Look(file))
            return std::nullopt;
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct ::stat st {
        };
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size > kMaxLauncherFile)
            return std::nullopt;
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        return text;
    }

    bool Look(const std::string& path) { return observer.Look(path); }

    // "~" as the launchers write it, for the home folder.
    std::string Expanded(const std::string& path) const
    {
        if (path == "~" || path.starts_with("~/"))
            return roots.home + path.substr(1);
        return path;
    }

    const SearchRoots& roots;
    SearchObserver& observer;
    std::string launcher;
    std::unordered_set<FolderId, FolderIdHash> seen;
    std::unordered_set<FolderId, FolderIdHash> seenLibraries;
};

class Collector final : public SearchObserver
{
public:
    bool Look(const std::string&) override { return true; }
    void Found(const WindowsInstallation& installation) override { found.push_back(installation); }
    std::vector<WindowsInstallation> found;
};

} // namespace

void SearchInstallations(const SearchRoots& roots, SearchObserver& observer)
{
    Search(roots, observer).Run();
}

std::vector<WindowsInstallation> FindWindowsInstallations(const SearchRoots& roots)
{
    Collector collector;
    SearchInstallations(roots, collector);
    return std::move(collector.found);
}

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

bool HoldsRepairCopy(const std::string& folder)
{
    struct ::stat st {
    };
    return HoldsRepairCopyAt(AT_FDCWD, folder, folder, st);
}
