#include "search/Installations.h"

#include "search/LauncherFiles.h"
#include "winfile/NameMatch.h"
#include "winfile/PathResolver.h"
#include "winfile/SysUtils.h"
#include "winfile/UniqueFd.h"

#include <QByteArray>
#include <QDataStream>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using winfile::UniqueFd;
using winfile::detail::Entry;
using winfile::detail::PathError;
using winfile::detail::PathResolver;

namespace
{

// The start-up files compared are far smaller; a larger one is no start-up
// file, and differs.
constexpr off_t kMaxStartupFile = 1024 * 1024;
// A launcher's file is read in pieces this large, the search saying it is
// busy after each, so that a large file on a slow drive is not taken for a
// place that does not answer.
constexpr std::size_t kReadPiece = 1024 * 1024;

constexpr const char* kRepairCopy = "/drive_c/windows/repair/autoexec.nt";
constexpr const char* kRepairCopyPath = R"(C:\windows\repair\autoexec.nt)";
constexpr const char* kStartupFilePath = R"(C:\windows\system32\autoexec.nt)";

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

// The folder holding path, as Python's os.path.dirname gives it ("/" at the top).
std::string Parent(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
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

// A GOG installer's goggame-<id>.info, as Minigalaxy looks for it.
bool IsGogGameInfo(std::string_view file)
{
    if (!file.starts_with("goggame-") || !file.ends_with(".info"))
        return false;
    file = file.substr(8, file.size() - 8 - 5);
    return file.find_first_not_of("0123456789") == std::string_view::npos;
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

using FolderIds = std::unordered_set<FolderId, FolderIdHash>;

std::optional<FolderId> FolderIdOf(int at, const char* path)
{
    struct ::stat st {
    };
    if (::fstatat(at, path, &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// The entry of the open folder dir named name as the Windows-file layer
// matches names; none when there is none or the folder cannot be listed.
std::optional<std::string> MatchIn(int dir, std::string_view name)
{
    std::string onDisk;
    if (MatchingEntry(dir, name, onDisk))
        return std::nullopt;
    return onDisk;
}

// What a first look tells of the repair copy: held, not held, or not known
// because something on the way could not be looked at (another user's folder,
// a drive that fails), which a closer look at the installation settles.
enum class Held { Yes, No, CannotTell };

Held HeldUnless(bool missing)
{
    return missing ? Held::No : Held::CannotTell;
}

bool IsMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// Whether folder (relative to the open folder at; absolute is its whole path)
// holds the repair copy as a file: the usual spelling with one call; on a
// miss, the names below drive_c/windows matched regardless of case; without
// that folder as spelt, the Windows-file layer's own look-up (drive C: may be
// elsewhere, through dosdevices/c:). st: the repair copy's, when held.
Held HoldsRepairCopyAt(int at, const std::string& folder, const std::string& absolute,
                       struct ::stat& st)
{
    if (::fstatat(at, (folder + kRepairCopy).c_str(), &st, 0) == 0)
        return S_ISREG(st.st_mode) ? Held::Yes : Held::No;
    if (errno != ENOENT)
        return HeldUnless(errno == ENOTDIR);
    UniqueFd dir(
        ::openat(at, (folder + "/drive_c/windows").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        if (!IsMissing(errno))
            return Held::CannotTell;
        errno = 0;
        const std::optional<struct ::stat> held = StatInInstallation(absolute, kRepairCopyPath);
        if (!held)
            return HeldUnless(errno == 0 || IsMissing(errno));
        st = *held;
        return S_ISREG(st.st_mode) ? Held::Yes : Held::No;
    }
    errno = 0;
    const std::optional<std::string> repair = MatchIn(dir.get(), "repair");
    if (!repair)
        return HeldUnless(errno == 0 || IsMissing(errno));
    dir.reset(::openat(dir.get(), repair->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return HeldUnless(IsMissing(errno));
    errno = 0;
    const std::optional<std::string> copy = MatchIn(dir.get(), "autoexec.nt");
    if (!copy)
        return HeldUnless(errno == 0 || IsMissing(errno));
    if (::fstatat(dir.get(), copy->c_str(), &st, 0) != 0)
        return HeldUnless(IsMissing(errno));
    return S_ISREG(st.st_mode) ? Held::Yes : Held::No;
}

// An installation, whatever it holds: C:\windows resolves to a folder.
bool IsInstallation(const std::string& folder)
{
    const std::optional<struct ::stat> windows = StatInInstallation(folder, R"(C:\windows)");
    return windows && S_ISDIR(windows->st_mode);
}

// The regular file an entry names, opened for reading, and its size; a file
// of another kind (a FIFO, a device) is never opened. Invalid, with error set
// when the entry could not be looked at or opened, clear when it is no file.
UniqueFd OpenRegular(const Entry& entry, off_t& size, std::error_code& error)
{
    struct ::stat st {
    };
    if (::fstatat(entry.dir.get(), entry.name.c_str(), &st, 0) != 0) {
        if (!IsMissing(errno)) // a link that leads nowhere is no file, not an unreadable one
            error = {errno, std::generic_category()};
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return {};
    UniqueFd fd(::openat(entry.dir.get(), entry.name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        error = {errno, std::generic_category()};
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return {};
    size = st.st_size;
    return fd;
}

// Up to size bytes of fd from where it stands; fewer at its end or on an
// error, which is then in error.
std::size_t ReadUpTo(int fd, char* buffer, std::size_t size, std::error_code* error = nullptr)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && error)
            *error = {errno, std::generic_category()};
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// One of the two files compared, for saying which could not be read.
struct Compared {
    int fd;
    std::string hostPath;
};

// Whether a and b hold the same size bytes; a read that fails names its file
// in unreadable, with its error.
bool SameBytes(const Compared& a, const Compared& b, off_t size, WindowsInstallation& unreadable)
{
    // Left uninitialised: only the bytes read are compared, and zero-filling 128 KiB for a file
    // of a few hundred bytes was most of a search's cost.
    std::array<char, 64 * 1024> left;
    std::array<char, 64 * 1024> right;
    for (off_t done = 0; done < size;) {
        const auto chunk = static_cast<std::size_t>(std::min<off_t>(size - done, left.size()));
        for (auto [file, buffer] : {std::pair{&a, left.data()}, std::pair{&b, right.data()}}) {
            std::error_code error;
            if (ReadUpTo(file->fd, buffer, chunk, &error) == chunk)
                continue;
            if (error) {
                unreadable.startupFile = StartupFile::CannotBeRead;
                unreadable.unreadable = file->hostPath;
                unreadable.readError = error;
            }
            return false;
        }
        if (!std::equal(left.begin(), left.begin() + std::ptrdiff_t(chunk), right.begin()))
            return false;
        done += off_t(chunk);
    }
    return true;
}

// Sets the installation's state to CannotBeRead: what, where, and why.
void CannotBeRead(WindowsInstallation& installation, std::string what, std::error_code error)
{
    installation.startupFile = StartupFile::CannotBeRead;
    installation.unreadable = std::move(what);
    installation.readError = error;
}

// Where a 32-bit program finds the start-up file of the installation in folder, as the restore
// would name it; empty when the folders on the way cannot be found.
std::string StartupFileHostPath(const std::string& folder)
{
    return winfile::detail::mapToHost(folder, kStartupFilePath).value_or("");
}

// Whether the restore would remove what stands at the start-up file's place: not a folder, and
// not read-only (the restore refuses both, root's process too).
bool CanBeReplaced(const Entry& startup)
{
    struct ::stat st {
    };
    if (!startup.followed(st) && ::fstatat(startup.dir.get(), startup.name.c_str(), &st, 0) != 0)
        return true; // a link that leads nowhere is replaced; an error is the read's to say
    constexpr mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    return !S_ISDIR(st.st_mode) && !(S_ISREG(st.st_mode) && (st.st_mode & writeBits) == 0);
}

// The start-up file against the repair copy, both where the Windows-file
// layer finds them, as the restore does: read only, bytes compared only when
// the sizes agree and no larger than any real start-up file. What could not
// be looked at or read is said as such, never taken for a difference or for
// no repair copy; what the restore would refuse to replace is said as such,
// whatever it holds.
void CompareStartupFile(WindowsInstallation& installation)
{
    const std::string& folder = installation.folder;
    const auto cannotResolve = [&](const char* path, const PathError& error) {
        CannotBeRead(installation,
                     winfile::detail::mapToHost(folder, path).value_or(folder + ": " + path),
                     error.error);
    };
    installation.startupFile = StartupFile::NoRepairCopy;
    PathResolver resolver(folder);
    Entry copy;
    off_t copySize = 0;
    if (const PathError error = resolver.resolveEntry(kRepairCopyPath, copy)) {
        if (error.error && !IsMissing(error.error.value()))
            cannotResolve(kRepairCopyPath, error);
        return;
    }
    if (!copy.exists)
        return;
    std::error_code copyError;
    const UniqueFd copyFd = OpenRegular(copy, copySize, copyError);
    if (copyError)
        return CannotBeRead(installation, copy.hostPath(), copyError);
    if (!copyFd)
        return;
    Entry startup;
    installation.startupFile = StartupFile::Missing;
    if (const PathError error = resolver.resolveEntry(kStartupFilePath, startup)) {
        if (!error.error)
            installation.startupFile = StartupFile::Differs;
        else if (!IsMissing(error.error.value()))
            cannotResolve(kStartupFilePath, error);
        return;
    }
    installation.startupFilePath = startup.hostPath();
    if (!startup.exists)
        return;
    if (!CanBeReplaced(startup)) {
        installation.startupFile = StartupFile::CannotBeReplaced;
        return;
    }
    installation.startupFile = StartupFile::Differs;
    off_t startupSize = 0;
    std::error_code startupError;
    const UniqueFd startupFd = OpenRegular(startup, startupSize, startupError);
    if (startupError)
        return CannotBeRead(installation, startup.hostPath(), startupError);
    if (!startupFd || startupSize != copySize || startupSize > kMaxStartupFile)
        return;
    if (SameBytes({startupFd.get(), startup.hostPath()}, {copyFd.get(), copy.hostPath()},
                  startupSize, installation))
        installation.startupFile = StartupFile::Same;
}

class Search
{
public:
    Search(const SearchRoots& roots, SearchObserver& observer, const SearchOptions& options)
        : roots(roots), observer(observer), options(options)
    {
    }

    void Run()
    {
        for (const Place& place : kPlaces) {
            if (roots.Of(place.base).empty())
                continue;
            launcher = place.launcher;
            SearchPlace(place, roots.PathOf(place));
        }
    }

private:
    using Name = std::function<std::string()>;
    using Strings = std::vector<std::string>;
    using Names = std::function<Strings()>;
    // Where a name comes from: a launcher's record of what it holds (a game,
    // a bottle), or the folder itself.
    enum class Naming { Record, Folder };

    void SearchPlace(const Place& place, const std::string& path)
    {
        switch (place.layout) {
        case Layout::Folder:
            // A launcher's fixed name for a folder of its own (a mod manager's
            // prefix), else the default installation's.
            Offer(path, Naming::Folder, [&] {
                return std::string(place.names[0] ? place.names : kDefaultInstallationName);
            });
            return;
        case Layout::EachFolder:
        case Layout::EachHiddenFolder: {
            const Listing listing = List(path);
            for (const Listed& entry : listing.entries)
                if (entry.MayBeFolder() &&
                    (place.layout == Layout::EachFolder || entry.name.starts_with('.')))
                    Offer(
                        Below(path, entry.name), Naming::Folder, [&] { return entry.name; }, &entry,
                        &listing);
            return;
        }
        case Layout::EachGamesPrefix:
            EachGamesPrefix(path);
            return;
        case Layout::MinigalaxyConfig:
            if (const std::optional<std::string> folder = ReadWith(path, MinigalaxyInstallFolder))
                EachGamesPrefix(Expanded(*folder));
            return;
        case Layout::Bottles:
            Bottles(path);
            return;
        case Layout::BottlesCustom:
            if (const std::optional<std::string> custom = ReadWith(path, BottlesCustomPath))
                Bottles(Expanded(*custom));
            return;
        case Layout::Steam:
            Steam(path);
            return;
        case Layout::Lutris:
            Lutris(path, place.names[0] ? Below(roots.Of(place.namesBase), place.names) : "");
            return;
        case Layout::Heroic:
            Heroic(path);
            return;
        case Layout::HeroicPrefixes:
            for (const Listed& entry : List(path).entries)
                if (entry.MayBeFolder()) {
                    const std::string folder = Below(path, entry.name);
                    OfferOrPfx(folder, Naming::Folder,
                               [&] { return HeroicName(folder, entry.name); });
                }
            return;
        case Layout::Faugus:
            for (const FaugusGame& game : ReadWith(path, FaugusGames)) {
                const std::string prefix = Expanded(game.prefix);
                Offer(prefix, Naming::Record,
                      [&] { return game.title.empty() ? BaseName(prefix) : game.title; });
            }
            return;
        case Layout::EachPfx:
            for (const Listed& entry : List(path).entries)
                if (entry.MayBeFolder())
                    Offer(Below(path, entry.name + "/pfx"), Naming::Folder,
                          [&] { return entry.name; });
            return;
        case Layout::PortProton:
            // Only a whole path: a relative one would be taken from wherever the search runs.
            if (const std::optional<std::string> folder = ReadWith(path, PortProtonFolder);
                folder && Expanded(*folder).starts_with('/'))
                EachFolderNamedBy(Below(Expanded(*folder), "data/prefixes"));
            return;
        case Layout::WineZgui:
            EachFolderNamedBy(path, [&](const std::string& prefix) {
                Strings names;
                if (std::optional<std::string> name =
                        ReadWith(Below(prefix, "Info.yml"), WineZguiName))
                    names.push_back(std::move(*name));
                return names;
            });
            return;
        case Layout::WineCharm:
            EachFolderNamedBy(path,
                              [&](const std::string& prefix) { return WineCharmPrograms(prefix); });
            return;
        case Layout::Legendary:
            Legendary(path);
            return;
        case Layout::Q4Wine:
            Q4Wine(path);
            return;
        }
    }

    // Each folder in folder, named by what names finds in it, else after itself.
    void EachFolderNamedBy(const std::string& folder,
                           const std::function<Strings(const std::string&)>& names = {})
    {
        const Listing listing = List(folder);
        for (const Listed& entry : listing.entries)
            if (entry.MayBeFolder()) {
                const std::string prefix = Below(folder, entry.name);
                Offer(
                    prefix, names ? Naming::Record : Naming::Folder,
                    [&] {
                        Strings found = names ? names(prefix) : Strings();
                        return found.empty() ? Strings{entry.name} : found;
                    },
                    &entry, &listing);
            }
    }

    // WineCharm keeps a .charm file for each program it runs in a prefix: it
    // is named after every one, in byte order.
    std::vector<std::string> WineCharmPrograms(const std::string& prefix)
    {
        std::vector<std::string> programs;
        for (const Listed& entry : List(prefix).entries)
            if (entry.name.ends_with(".charm"))
                if (std::optional<std::string> name =
                        ReadWith(Below(prefix, entry.name), WineCharmName))
                    programs.push_back(std::move(*name));
        return programs;
    }

    // config: legendary's config.ini (Rare's too, which runs games through
    // legendary); the games' titles are in installed.json beside it.
    void Legendary(const std::string& config)
    {
        std::optional<std::map<std::string, std::string>> titles;
        for (const LegendaryPrefix& game :
             ReadWith(config, LegendaryPrefixes).value_or(std::vector<LegendaryPrefix>())) {
            const std::string folder = Expanded(game.prefix);
            Offer(folder, Naming::Record, [&] {
                if (!titles)
                    titles = ReadWith(Below(Parent(config), "installed.json"), LegendaryTitles)
                                 .value_or(std::map<std::string, std::string>());
                if (game.appName == "default")
                    return std::string(kLegendaryDefaultPrefixName);
                const auto title = titles->find(game.appName);
                return title != titles->end() ? title->second : game.appName;
            });
        }
    }

    void Q4Wine(const std::string& database)
    {
        if (!IsRegularFile(database))
            return;
        ParseBudget budget = Budget();
        const std::optional<std::vector<Q4WinePrefix>> prefixes = Q4WinePrefixes(database, budget);
        SayIfPassedOver(database, budget);
        for (const Q4WinePrefix& prefix : prefixes.value_or(std::vector<Q4WinePrefix>()))
            Offer(Expanded(prefix.path), Naming::Record,
                  [&] { return prefix.name.empty() ? BaseName(prefix.path) : prefix.name; });
    }

    void EachGamesPrefix(const std::string& folder)
    {
        for (const Listed& entry : List(folder).entries)
            if (entry.MayBeFolder()) {
                const std::string game = Below(folder, entry.name);
                Offer(game + "/prefix", Naming::Record,
                      [&] { return GogGameTitle(game).value_or(entry.name); });
            }
    }

    // The title Minigalaxy shows for a Windows game: the name in the GOG
    // installer's goggame-<id>.info in the game's folder, the first that
    // has something to start.
    std::optional<std::string> GogGameTitle(const std::string& game)
    {
        for (const Listed& entry : List(game).entries)
            if (IsGogGameInfo(entry.name))
                if (std::optional<std::string> title =
                        ReadWith(Below(game, entry.name), GogGameName))
                    return title;
        return std::nullopt;
    }

    // A bottle is its folder, or the folder its placeholder.yml names.
    void Bottles(const std::string& folder)
    {
        for (const Listed& entry : List(folder).entries) {
            if (!entry.MayBeFolder())
                continue;
            std::string bottle = Below(folder, entry.name);
            if (const std::optional<std::string> path =
                    ReadWith(bottle + "/placeholder.yml", BottlePlaceholderPath))
                bottle = Expanded(*path);
            Offer(bottle, Naming::Record, [&] {
                return ReadWith(bottle + "/bottle.yml", BottleName).value_or(entry.name);
            });
        }
    }

    void Steam(const std::string& root)
    {
        // The root is a library; so is every folder its libraryfolders.vdf lists.
        const std::optional<std::string> steamapps = SteamappsOf(root);
        std::vector<std::string> listed;
        if (steamapps)
            listed = ReadWith(*steamapps + "/libraryfolders.vdf", SteamLibraries);
        if (listed.empty())
            listed = ReadWith(root + "/config/libraryfolders.vdf", SteamLibraries);
        std::vector<std::string> manifests; // the steamapps of each library
        if (steamapps)
            manifests.push_back(*steamapps);
        for (const std::string& library : listed)
            if (library.starts_with('/'))
                if (const std::optional<std::string> folder = SteamappsOf(library))
                    manifests.push_back(*folder);
        // Non-Steam shortcuts, by their compatdata id; read once a prefix needs a name.
        std::optional<std::map<std::string, std::string>> shortcuts;
        for (const std::string& folder : manifests) {
            if (!Look(folder))
                continue;
            const std::optional<FolderId> id = FolderIdOf(AT_FDCWD, folder.c_str());
            if (!id || !seenLibraries.insert(*id).second)
                continue;
            for (const Listed& app : List(folder + "/compatdata").entries)
                if (app.MayBeFolder())
                    Offer(folder + "/compatdata/" + app.name + "/pfx", Naming::Record, [&] {
                        if (std::optional<std::string> name =
                                SteamManifestName(app.name, folder, manifests))
                            return std::move(*name);
                        if (!shortcuts)
                            shortcuts = SteamShortcutNames(root);
                        const auto shortcut = shortcuts->find(app.name);
                        return shortcut != shortcuts->end() ? shortcut->second : "app " + app.name;
                    });
        }
    }

    // A game's manifest is in the library that holds the game, which need not
    // be the one that holds its prefix.
    std::optional<std::string> SteamManifestName(const std::string& id, const std::string& own,
                                                 const std::vector<std::string>& manifests)
    {
        std::vector<std::string> order{own};
        for (const std::string& folder : manifests)
            if (folder != own)
                order.push_back(folder);
        for (const std::string& folder : order)
            if (std::optional<std::string> name =
                    ReadWith(folder + "/appmanifest_" + id + ".acf", SteamAppName))
                return name;
        return std::nullopt;
    }

    // The names of the non-Steam shortcuts of every user of a Steam root.
    std::map<std::string, std::string> SteamShortcutNames(const std::string& root)
    {
        std::map<std::string, std::string> names;
        const std::string users = root + "/userdata";
        for (const Listed& user : List(users).entries)
            if (user.MayBeFolder())
                for (SteamShortcut& shortcut :
                     ReadWith(users + '/' + user.name + "/config/shortcuts.vdf", SteamShortcuts))
                    names.emplace(std::move(shortcut.id), std::move(shortcut.name));
        return names;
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
        return Below(library, *onDisk);
    }

    // The rows of Lutris' database, each asked once; the database is opened
    // when first asked.
    class LutrisRecords
    {
    public:
        LutrisRecords(Search& search, std::string file) : search(search), file(std::move(file)) {}

        std::optional<LutrisRecord> Of(const std::string& configpath)
        {
            if (const auto known = asked.find(configpath); known != asked.end())
                return known->second;
            if (!opened) {
                opened = true;
                if (!file.empty() && search.IsRegularFile(file))
                    database = std::make_unique<LutrisDatabase>(file);
            }
            std::optional<LutrisRecord> record;
            if (database) {
                ParseBudget budget = search.Budget();
                record = database->Game(configpath, budget);
                search.SayIfPassedOver(file, budget);
            }
            return asked[configpath] = record;
        }

    private:
        Search& search;
        const std::string file;
        bool opened = false;
        std::unique_ptr<LutrisDatabase> database;
        std::map<std::string, std::optional<LutrisRecord>> asked;
    };

    // database: where Lutris keeps its games' names unless its lutris.conf,
    // beside the games folder, moved it.
    void Lutris(const std::string& folder, std::string database)
    {
        const Listing listing = List(folder);
        if (listing.entries.empty())
            return;
        if (const std::optional<std::string> moved =
                ReadWith(Parent(folder) + "/lutris.conf", LutrisDatabasePath))
            database = Expanded(*moved);
        LutrisRecords records(*this, database);
        for (const Listed& entry : listing.entries) {
            if (!entry.name.ends_with(".yml"))
                continue;
            const std::optional<LutrisGame> game =
                ReadWith(Below(folder, entry.name), ReadLutrisGame);
            if (!game)
                continue;
            const std::string configpath = entry.name.substr(0, entry.name.size() - 4);
            // A game without a prefix: runs in the prefix its exe lies in, as Lutris finds it.
            const std::string prefix = !game->prefix.empty()
                                           ? Expanded(game->prefix)
                                           : LutrisPrefixOf(game->exe, records, configpath);
            if (prefix.empty())
                continue;
            Offer(prefix, Naming::Record, [&] {
                const std::optional<LutrisRecord> record = records.Of(configpath);
                if (record && !record->name.empty())
                    return record->name;
                return game->name.empty() ? LutrisSlug(entry.name) : game->name;
            });
        }
    }

    // Lutris' walk from a game's exe (relative to the game's folder in its
    // database) up to the first folder that is a prefix (drive_c and
    // user.reg), or whose prefix or pfx is one.
    std::string LutrisPrefixOf(const std::string& exeAsWritten, LutrisRecords& records,
                               const std::string& configpath)
    {
        if (exeAsWritten.empty())
            return {};
        std::string exe = Expanded(exeAsWritten);
        if (!exe.starts_with('/')) {
            const std::optional<LutrisRecord> record = records.Of(configpath);
            if (!record || !record->directory.starts_with('/'))
                return {};
            exe = Below(record->directory, exe);
        }
        for (std::string folder = exe; folder != "/" && !folder.empty();) {
            folder = Parent(folder);
            for (const char* below : {"", "prefix", "pfx"})
                if (const std::string candidate = Below(folder, below); IsLutrisPrefix(candidate))
                    return candidate;
        }
        return {};
    }

    bool IsLutrisPrefix(const std::string& folder)
    {
        struct ::stat st {
        };
        return Look(folder) && ::stat(Below(folder, "drive_c").c_str(), &st) == 0 &&
               S_ISDIR(st.st_mode) && ::stat(Below(folder, "user.reg").c_str(), &st) == 0;
    }

    // gamesConfig: Heroic's GamesConfig; its parent holds Heroic's other files.
    void Heroic(const std::string& gamesConfig)
    {
        const std::string heroic = Parent(gamesConfig);
        const auto sharedName = [] { return std::string(kHeroicSharedPrefixName); };
        for (const std::string& shared : HeroicSharedPrefixes())
            OfferOrPfx(shared, Naming::Record, sharedName);
        std::optional<std::map<std::string, std::string>> titles;
        const auto titleOf = [&](const std::string& appName) -> std::optional<std::string> {
            if (!titles)
                titles = HeroicTitleNames(heroic);
            const auto title = titles->find(appName);
            return title != titles->end() ? std::optional(title->second) : std::nullopt;
        };
        for (const Listed& entry : List(gamesConfig).entries) {
            if (!entry.name.ends_with(".json"))
                continue;
            for (const HeroicPrefix& game :
                 ReadWith(Below(gamesConfig, entry.name), HeroicPrefixes)) {
                const std::string folder = Expanded(game.prefix);
                if (!IsHeroicShared(folder)) {
                    OfferOrPfx(folder, Naming::Record,
                               [&] { return titleOf(game.appName).value_or(BaseName(folder)); });
                    continue;
                }
                // The shared prefix: named as such, then after each game Heroic runs in it.
                OfferOrPfx(folder, Naming::Record, sharedName);
                if (const std::optional<std::string> title = titleOf(game.appName))
                    OfferOrPfx(folder, Naming::Record, [&] { return *title; });
            }
        }
    }

    std::map<std::string, std::string> HeroicTitleNames(const std::string& heroic)
    {
        std::map<std::string, std::string> titles;
        for (const char* file : {"store_cache/legendary_library.json",
                                 "store_cache/gog_library.json", "store_cache/nile_library.json",
                                 "store_cache/zoom_library.json", "sideload_apps/library.json"})
            for (HeroicTitle& game : ReadWith(Below(heroic, file), HeroicTitles))
                titles.emplace(std::move(game.appName), std::move(game.title));
        return titles;
    }

    // The shared prefixes Heroic's settings name (its config.json, native and
    // Flatpak), read once.
    const std::vector<std::string>& HeroicSharedPrefixes()
    {
        if (!heroicSharedPrefixes) {
            heroicSharedPrefixes.emplace();
            for (const Place& place : kPlaces)
                if (place.layout == Layout::Heroic)
                    if (const std::optional<std::string> prefix = ReadWith(
                            Parent(roots.PathOf(place)) + "/config.json", HeroicSharedPrefix))
                        heroicSharedPrefixes->push_back(Expanded(*prefix));
        }
        return *heroicSharedPrefixes;
    }

    // Heroic's shared prefix holds no one game: named as such wherever it is
    // reached, at Heroic's defaults or where its settings say.
    std::string HeroicName(const std::string& folder, std::string name)
    {
        return IsHeroicShared(folder) ? kHeroicSharedPrefixName : std::move(name);
    }

    bool IsHeroicShared(const std::string& folder)
    {
        if (!heroicShared) {
            heroicShared.emplace();
            std::vector<std::string> shared = HeroicSharedPrefixes();
            shared.push_back(Below(roots.home, "Games/Heroic/Prefixes/shared"));
            shared.push_back(Below(roots.home, "Games/Heroic/Prefixes/default"));
            for (const std::string& prefix : shared)
                if (Look(prefix))
                    if (const std::optional<FolderId> id = FolderIdOf(AT_FDCWD, prefix.c_str()))
                        heroicShared->insert(*id);
        }
        const std::optional<FolderId> id = FolderIdOf(AT_FDCWD, folder.c_str());
        return id && heroicShared->contains(*id);
    }

    // A Proton prefix keeps its Windows installation in pfx.
    void OfferOrPfx(const std::string& folder, Naming naming, const Name& name)
    {
        if (!Offer(folder, naming, name))
            Offer(folder + "/pfx", naming, name);
    }

    bool Offer(const std::string& folder, Naming naming, const Name& name,
               const Listed* entry = nullptr, const Listing* in = nullptr)
    {
        return Offer(folder, naming, Names([&] { return Strings{name()}; }), entry, in);
    }

    // Takes folder when it holds the repair copy (or, with the option, is an
    // installation at all), named by names(). Returns whether it was taken.
    // Found before: a launcher's record adds its name to the others (games
    // sharing a prefix, a game in a bottle); a folder's own name adds none.
    // entry, in: the folder as an entry of a listing, to look from there.
    bool Offer(const std::string& folder, Naming naming, const Names& names,
               const Listed* entry = nullptr, const Listing* in = nullptr)
    {
        if (!folder.starts_with('/') || !Look(folder))
            return false;
        const int at = in ? in->fd() : AT_FDCWD;
        const std::string& relative = entry ? entry->name : folder;
        struct ::stat st {
        };
        const Held held = HoldsRepairCopyAt(at, relative, folder, st);
        const bool holds = held == Held::Yes;
        if (!holds &&
            !((held == Held::CannotTell || options.withoutRepairCopy) && IsInstallation(folder)))
            return false;
        // A folder listed, on the device of the copy it holds, is the inode
        // the listing gave: one call less for every installation.
        const std::optional<FolderId> id =
            holds && entry && entry->type == DT_DIR && st.st_dev == in->device
                ? std::optional(FolderId{in->device, entry->inode})
                : FolderIdOf(at, relative.c_str());
        if (const auto known = id ? seen.find(*id) : seen.end(); known != seen.end()) {
            if (naming == Naming::Record)
                AlsoNamed(known->second, names());
            return true;
        }
        WindowsInstallation found;
        found.folder = folder;
        found.launcher = launcher;
        if (held != Held::No)
            CompareStartupFile(found);
        // A closer look found no repair copy after all.
        if (found.startupFile == StartupFile::NoRepairCopy && !options.withoutRepairCopy)
            return false;
        if (found.startupFilePath.empty())
            found.startupFilePath = StartupFileHostPath(folder);
        if (id) {
            AddNames(found, names());
            observer.Found(seen.emplace(*id, std::move(found)).first->second);
        }
        return true;
    }

    void AlsoNamed(WindowsInstallation& installation, const std::vector<std::string>& names)
    {
        const std::size_t before = installation.names.size();
        AddNames(installation, names);
        if (installation.names.size() != before)
            observer.Found(installation);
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

    bool IsRegularFile(const std::string& file)
    {
        struct ::stat st {
        };
        return Look(file) && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // The whole of a launcher's file; none when it is not there, or when it
    // is passed over (told to the observer): it cannot be opened or read, it
    // is larger than kMaxLauncherFile, it is no regular file. A FIFO or
    // device in its place is not opened for reading, so nothing blocks.
    std::optional<std::string> Read(const std::string& file)
    {
        if (!Look(file))
            return std::nullopt;
        const auto passOver = [&](UnreadFile::Why why, int error = 0) {
            observer.NotRead(
                {file, why,
                 error ? std::error_code(error, std::generic_category()) : std::error_code()});
            return std::nullopt;
        };
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct ::stat st {
        };
        if (!fd)
            return IsMissing(errno) ? std::nullopt : passOver(UnreadFile::Why::CannotBeRead, errno);
        if (::fstat(fd.get(), &st) != 0)
            return passOver(UnreadFile::Why::CannotBeRead, errno);
        if (!S_ISREG(st.st_mode))
            return passOver(UnreadFile::Why::NotAFile);
        if (st.st_size > kMaxLauncherFile)
            return passOver(UnreadFile::Why::TooLarge);
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            std::error_code error;
            const std::size_t piece = std::min(kReadPiece, text.size() - got);
            const std::size_t read = ReadUpTo(fd.get(), text.data() + got, piece, &error);
            if (error)
                return passOver(UnreadFile::Why::CannotBeRead, error.value());
            got += read;
            if (read < piece)
                break; // shorter than it was: what is there is the file
            observer.Working();
        }
        text.resize(got);
        return text;
    }

    ParseBudget Budget()
    {
        return ParseBudget(options.parseBound, [this] { observer.Working(); });
    }

    // A parse that spent its budget, or found a text its launcher does not
    // write, passed its file over: told to the observer.
    void SayIfPassedOver(const std::string& file, const ParseBudget& budget)
    {
        if (budget.Spent())
            observer.NotRead({file, UnreadFile::Why::NotInTime, {}});
        else if (budget.FoundNotTheLaunchers())
            observer.NotRead({file, UnreadFile::Why::NotTheLaunchers, {}});
    }

    // What parse makes of a launcher's file; nothing when it cannot be read
    // or is passed over (told to the observer).
    template <typename Parse,
              typename Result = std::invoke_result_t<Parse, std::string_view, ParseBudget&>>
    Result ReadWith(const std::string& file, Parse parse)
    {
        const std::optional<std::string> text = Read(file);
        if (!text)
            return Result{};
        ParseBudget budget = Budget();
        Result result = parse(*text, budget);
        SayIfPassedOver(file, budget);
        return result;
    }

    bool Look(const std::string& path) { return observer.Look(path); }

    // "~" as the launchers write it, for the home folder.
    std::string Expanded(const std::string& path) const
    {
        if (path == "~" || path.starts_with("~/"))
            return Below(roots.home, path.substr(std::min<std::size_t>(path.size(), 2)));
        return path;
    }

    const SearchRoots& roots;
    SearchObserver& observer;
    const SearchOptions& options;
    std::string launcher;
    // Every installation found, by its folder's identity.
    std::unordered_map<FolderId, WindowsInstallation, FolderIdHash> seen;
    FolderIds seenLibraries;
    std::optional<std::vector<std::string>> heroicSharedPrefixes;
    std::optional<FolderIds> heroicShared;
};

} // namespace

void SearchInstallations(const SearchRoots& roots, SearchObserver& observer,
                         const SearchOptions& options)
{
    Search(roots, observer, options).Run();
}
