#include "search/LauncherFiles.h"

#include "search/KeyValues.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>

#include <sqlite3.h>
#include <yaml.h>
#include <zlib.h>

namespace
{

// The launchers' YAML files nest a few levels; a deeper text is not one of
// theirs. Bounding the depth also bounds libyaml's own work per event, which
// grows with it.
constexpr std::size_t kMaxYamlDepth = 64;

std::string_view Trimmed(std::string_view text, std::string_view blanks = " \t\r\n")
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The scalars of the first document of a YAML text, by their path of mapping
// keys from its top mapping; what lies in sequences, or below a key that is
// not a scalar, is passed over. Read event by event, so that no tree of a
// hostile text is ever built.
class YamlScalars
{
public:
    YamlScalars(std::string_view text, ParseBudget& budget)
    {
        yaml_parser_t parser;
        if (!yaml_parser_initialize(&parser))
            return;
        const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owned(&parser,
                                                                             &yaml_parser_delete);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        for (;;) {
            yaml_event_t event;
            if (!budget.Step())
                return;
            if (!yaml_parser_parse(&parser, &event)) {
                budget.NotTheLaunchers();
                return;
            }
            const std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> held(&event,
                                                                              &yaml_event_delete);
            switch (event.type) {
            case YAML_DOCUMENT_END_EVENT:
            case YAML_STREAM_END_EVENT:
                // The launchers' files are mappings: a list or a lone word is not one of theirs.
                read = topIsMapping;
                if (!read)
                    budget.NotTheLaunchers();
                return;
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT:
                if (!Open(event.type == YAML_MAPPING_START_EVENT)) {
                    budget.NotTheLaunchers();
                    return;
                }
                break;
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                Close();
                break;
            case YAML_SCALAR_EVENT:
                Scalar({reinterpret_cast<const char*>(event.data.scalar.value),
                        event.data.scalar.length},
                       event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE);
                break;
            case YAML_ALIAS_EVENT: // stands for a node this reader does not keep
                Advance(nullptr);
                break;
            default:
                break;
            }
        }
    }

    bool IsMapping() const { return read; }

    // The text at that path when it is a scalar that is neither empty nor null.
    std::optional<std::string> At(std::initializer_list<std::string_view> keys) const
    {
        const auto found = scalars.find(std::vector<std::string>(keys.begin(), keys.end()));
        if (!read || found == scalars.end() || IsNull(found->second))
            return std::nullopt;
        return found->second.text;
    }

private:
    struct Value {
        std::string text;
        bool plain;
    };

    struct Frame {
        bool mapping;
        bool kept;               // a mapping on a path of scalar keys from the top
        bool awaitingKey = true; // for a mapping
        bool hasKey = false;     // the key whose value comes next is a scalar:
        std::string key{};       // this one
    };

    bool Open(bool mapping)
    {
        if (frames.size() >= kMaxYamlDepth)
            return false;
        bool kept = mapping && frames.empty();
        if (frames.empty()) {
            topIsMapping = mapping;
        } else if (const Frame& parent = frames.back();
                   mapping && parent.kept && !parent.awaitingKey && parent.hasKey) {
            path.push_back(parent.key);
            kept = true;
        }
        frames.push_back({mapping, kept});
        return true;
    }

    void Close()
    {
        if (frames.empty())
            return;
        if (frames.back().kept && !path.empty() && frames.size() > 1)
            path.pop_back();
        frames.pop_back();
        Advance(nullptr);
    }

    void Scalar(std::string_view text, bool plain)
    {
        if (frames.empty() || !frames.back().mapping)
            return;
        Frame& frame = frames.back();
        if (!frame.awaitingKey && frame.kept && frame.hasKey) {
            std::vector<std::string> at = path;
            at.push_back(frame.key);
            scalars[std::move(at)] = {std::string(text), plain}; // a later key wins, as in PyYAML
        }
        const std::string key(text);
        Advance(&key);
    }

    // A node of the innermost mapping is complete: a key, then its value.
    // scalar: the node's text when it is a scalar, else null.
    void Advance(const std::string* scalar)
    {
        if (frames.empty() || !frames.back().mapping)
            return;
        Frame& frame = frames.back();
        frame.hasKey = frame.awaitingKey && scalar;
        frame.key = frame.hasKey ? *scalar : std::string();
        frame.awaitingKey = !frame.awaitingKey;
    }

    // YAML's null, written plainly: nothing, "~" or "null".
    static bool IsNull(const Value& value)
    {
        return value.text.empty() ||
               (value.plain && (value.text == "~" || value.text == "null" || value.text == "Null" ||
                                value.text == "NULL"));
    }

    std::map<std::vector<std::string>, Value> scalars;
    std::vector<Frame> frames;
    std::vector<std::string> path; // the keys down to the innermost kept mapping
    bool topIsMapping = false;
    bool read = false;
};

std::optional<std::string> TopLevelScalar(std::string_view text, std::string_view key,
                                          ParseBudget& budget)
{
    return YamlScalars(text, budget).At({key});
}

std::optional<QJsonDocument> LoadJson(std::string_view text, ParseBudget& budget)
{
    // Qt's parser bounds its own nesting and cannot be stopped midway; the
    // size of what it is given is bounded by the caller.
    if (!budget.Step())
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        budget.NotTheLaunchers();
        return std::nullopt;
    }
    return document;
}

// The launcher's JSON file whose top is an object; none, and said to be not
// the launcher's, when it is not.
std::optional<QJsonObject> LoadJsonObject(std::string_view text, ParseBudget& budget)
{
    const std::optional<QJsonDocument> document = LoadJson(text, budget);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        budget.NotTheLaunchers();
        return std::nullopt;
    }
    return document->object();
}

// Steam's KeyValues file whose top-level entry is a block of that key; none,
// and said to be not Steam's, when it is not.
const KeyValues* TopBlock(const std::optional<KeyValues>& document, std::string_view key,
                          ParseBudget& budget)
{
    const KeyValues* block = document ? document->Find(key) : nullptr;
    if (!block || !block->block) {
        budget.NotTheLaunchers();
        return nullptr;
    }
    return block;
}

std::string Utf8(const QJsonValue& value)
{
    return value.toString().toStdString();
}

std::optional<std::string> NonEmptyString(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return Utf8(value);
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// The compatdata id Steam gives a shortcut without an appid of its own.
std::uint32_t ShortcutId(const std::string& exe, const std::string& name)
{
    const std::string both = exe + name;
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(both.data()),
                              static_cast<uInt>(both.size()));
    return static_cast<std::uint32_t>(crc) | 0x80000000u;
}

// One "key = value" (or "key: value") of Python's configparser text, its
// section's name and its key as written, its value with the lines that
// continue it.
struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

// configparser's rules: "[section]" lines, whole-line comments ("#" or ";",
// and "/" as legendary sets it), a line indented below a key continuing its
// value. None when a key comes before any section, as configparser refuses
// such a text, or when the budget ran out.
std::optional<std::vector<IniValue>> IniValues(std::string_view text, ParseBudget& budget)
{
    std::vector<IniValue> values;
    std::optional<std::string> section;
    while (!text.empty()) {
        if (!budget.Step())
            return std::nullopt;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line.starts_with('#') || line.starts_with(';') || line.starts_with('/'))
            continue;
        const bool indented = raw.starts_with(' ') || raw.starts_with('\t');
        if (indented && !values.empty() && section && values.back().section == *section) {
            values.back().value += '\n';
            values.back().value += line;
            continue;
        }
        if (line.starts_with('[') && line.ends_with(']')) {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        if (!section) {
            budget.NotTheLaunchers();
            return std::nullopt;
        }
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos)
            continue; // a key without a value, which no setting read here is
        values.push_back({*section, std::string(Trimmed(line.substr(0, separator))),
                          std::string(Trimmed(line.substr(separator + 1)))});
    }
    return values;
}

std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A value as configparser's interpolation gives it: "%%" for a percent sign;
// none for any other use of %, an interpolation this reader does not do.
std::optional<std::string> Uninterpolated(std::string_view value)
{
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            if (i + 1 == value.size() || value[i + 1] != '%')
                return std::nullopt;
            ++i;
        }
        plain += value[i];
    }
    return plain;
}

// A launcher's SQLite database opened read-only and immutable: SQLite
// neither locks it nor looks at its journal, so a running launcher is never
// touched or waited on. A URI, so that immutable=1 can be said; the path's
// own ?, # and % escaped.
bool OpenImmutable(const std::string& file, sqlite3** db)
{
    std::string uri = "file://";
    for (const char c : file) {
        if (c == '?' || c == '#' || c == '%') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    return sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
           SQLITE_OK;
}

// SQLite asks the budget every thousand of its steps, its first reading of
// the file's schema included.
void SpendFrom(sqlite3* db, ParseBudget& budget)
{
    sqlite3_progress_handler(
        db, 1000, [](void* spent) { return static_cast<ParseBudget*>(spent)->Step() ? 0 : 1; },
        &budget);
}

std::string ColumnText(sqlite3_stmt* query, int column)
{
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
    return value ? std::string(value, std::size_t(sqlite3_column_bytes(query, column)))
                 : std::string();
}

} // namespace

std::optional<std::string> BottleName(std::string_view yaml, ParseBudget& budget)
{
    return TopLevelScalar(yaml, "Name", budget);
}

std::optional<std::string> BottlePlaceholderPath(std::string_view yaml, ParseBudget& budget)
{
    return TopLevelScalar(yaml, "Path", budget);
}

std::optional<std::string> BottlesCustomPath(std::string_view yaml, ParseBudget& budget)
{
    return TopLevelScalar(yaml, "custom_bottles_path", budget);
}

std::optional<LutrisGame> ReadLutrisGame(std::string_view yaml, ParseBudget& budget)
{
    const YamlScalars scalars(yaml, budget);
    if (!scalars.IsMapping())
        return std::nullopt;
    // The installer's own copy under script: has a game: section too, with
    // placeholders; the game's settings are the top-level one.
    return LutrisGame{scalars.At({"name"}).value_or(std::string()),
                      scalars.At({"game", "prefix"}).value_or(std::string()),
                      scalars.At({"game", "exe"}).value_or(std::string())};
}

std::optional<std::string> LutrisDatabasePath(std::string_view conf, ParseBudget& budget)
{
    const std::optional<std::vector<IniValue>> values = IniValues(conf, budget);
    if (!values)
        return std::nullopt;
    // Lutris' configparser takes keys regardless of case.
    std::optional<std::string> value;
    for (const IniValue& entry : *values)
        if (entry.section == "lutris" && Lowered(entry.key) == "pga_path")
            value = entry.value;
    if (!value || value->empty())
        return std::nullopt;
    return Uninterpolated(*value);
}

LutrisDatabase::LutrisDatabase(const std::string& file) : file(file) {}

LutrisDatabase::~LutrisDatabase()
{
    sqlite3_finalize(query);
    sqlite3_close(db);
}

bool LutrisDatabase::Open()
{
    return OpenImmutable(file, &db);
}

std::optional<LutrisRecord> LutrisDatabase::Game(std::string_view configpath, ParseBudget& budget)
{
    if (failed || !budget.Step())
        return std::nullopt;
    if (!db && !Open()) {
        failed = true;
        return std::nullopt;
    }
    SpendFrom(db, budget);
    const std::unique_ptr<sqlite3, void (*)(sqlite3*)> handler(
        db, [](sqlite3* open) { sqlite3_progress_handler(open, 0, nullptr, nullptr); });
    if (!query && sqlite3_prepare_v2(db,
                                     "SELECT name, directory FROM games WHERE configpath = ?1 "
                                     "LIMIT 1",
                                     -1, &query, nullptr) != SQLITE_OK) {
        // Not a database of Lutris', or not read in time: either way, not again.
        budget.NotTheLaunchers();
        failed = true;
        return std::nullopt;
    }
    sqlite3_reset(query);
    sqlite3_bind_text(query, 1, configpath.data(), static_cast<int>(configpath.size()),
                      SQLITE_TRANSIENT);
    std::optional<LutrisRecord> record;
    if (const int step = sqlite3_step(query); step == SQLITE_ROW)
        record = LutrisRecord{ColumnText(query, 0), ColumnText(query, 1)};
    else if (step != SQLITE_DONE)
        budget.NotTheLaunchers(); // a damaged database
    sqlite3_reset(query);
    // A database too slow for one game is too slow for the next.
    failed = budget.Spent();
    return record;
}

std::vector<HeroicPrefix> HeroicPrefixes(std::string_view json, ParseBudget& budget)
{
    std::vector<HeroicPrefix> prefixes;
    const std::optional<QJsonObject> top = LoadJsonObject(json, budget);
    if (!top)
        return prefixes;
    for (auto game = top->begin(); game != top->end(); ++game)
        if (std::optional<std::string> prefix =
                NonEmptyString(game.value().toObject().value(QLatin1String("winePrefix"))))
            prefixes.push_back({game.key().toStdString(), std::move(*prefix)});
    return prefixes;
}

std::vector<HeroicTitle> HeroicTitles(std::string_view json, ParseBudget& budget)
{
    std::vector<HeroicTitle> titles;
    const std::optional<QJsonObject> top = LoadJsonObject(json, budget);
    if (!top)
        return titles;
    // Epic's and Amazon's caches keep a "library", GOG's, Zoom's and the
    // sideloaded apps' "games".
    for (const char* list : {"library", "games"})
        for (const QJsonValue& entry : top->value(QLatin1String(list)).toArray()) {
            const QJsonObject game = entry.toObject();
            std::optional<std::string> appName =
                NonEmptyString(game.value(QLatin1String("app_name")));
            std::optional<std::string> title = NonEmptyString(game.value(QLatin1String("title")));
            if (appName && title)
                titles.push_back({std::move(*appName), std::move(*title)});
        }
    return titles;
}

std::optional<std::string> HeroicSharedPrefix(std::string_view json, ParseBudget& budget)
{
    const std::optional<QJsonObject> top = LoadJsonObject(json, budget);
    if (!top)
        return std::nullopt;
    return NonEmptyString(
        top->value(QLatin1String("defaultSettings")).toObject().value(QLatin1String("winePrefix")));
}

std::vector<FaugusGame> FaugusGames(std::string_view json, ParseBudget& budget)
{
    std::vector<FaugusGame> games;
    const std::optional<QJsonDocument> document = LoadJson(json, budget);
    if (!document)
        return games;
    if (!document->isArray()) {
        budget.NotTheLaunchers();
        return games;
    }
    for (const QJsonValue& entry : document->array()) {
        const QJsonObject game = entry.toObject();
        if (std::optional<std::string> prefix = NonEmptyString(game.value(QLatin1String("prefix"))))
            games.push_back({Utf8(game.value(QLatin1String("title"))), std::move(*prefix)});
    }
    return games;
}

std::optional<std::string> MinigalaxyInstallFolder(std::string_view json, ParseBudget& budget)
{
    const std::optional<QJsonObject> top = LoadJsonObject(json, budget);
    if (!top)
        return std::nullopt;
    return NonEmptyString(top->value(QLatin1String("install_dir")));
}

std::optional<std::string> GogGameName(std::string_view json, ParseBudget& budget)
{
    // Read as Minigalaxy reads it, a byte order mark allowed.
    if (json.starts_with("\xEF\xBB\xBF"))
        json.remove_prefix(3);
    const std::optional<QJsonObject> info = LoadJsonObject(json, budget);
    if (!info)
        return std::nullopt;
    if (info->value(QLatin1String("playTasks")).toArray().isEmpty())
        return std::nullopt;
    return NonEmptyString(info->value(QLatin1String("name")));
}

std::vector<std::string> SteamLibraries(std::string_view vdf, ParseBudget& budget)
{
    std::vector<std::string> libraries;
    const std::optional<KeyValues> document = ParseKeyValues(vdf, budget);
    const KeyValues* folders = TopBlock(document, "libraryfolders", budget);
    if (!folders)
        return libraries;
    // Libraries are numbered; the old format also keeps a few named settings.
    for (const KeyValues& library : folders->entries) {
        if (!AllDigits(library.key))
            continue;
        std::optional<std::string> path =
            library.block ? library.Value("path") : std::optional(library.value);
        if (path && !path->empty())
            libraries.push_back(std::move(*path));
    }
    return libraries;
}

std::optional<std::string> SteamAppName(std::string_view acf, ParseBudget& budget)
{
    const std::optional<KeyValues> document = ParseKeyValues(acf, budget);
    const KeyValues* state = TopBlock(document, "AppState", budget);
    if (!state)
        return std::nullopt;
    std::optional<std::string> name = state->Value("name");
    // Very old manifests keep it in a section of their own.
    if (const KeyValues* user = state->Find("UserConfig"); (!name || name->empty()) && user)
        name = user->Value("name");
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

std::vector<SteamShortcut> SteamShortcuts(std::string_view vdf, ParseBudget& budget)
{
    std::vector<SteamShortcut> shortcuts;
    const std::optional<KeyValues> document = ParseBinaryKeyValues(vdf, budget);
    const KeyValues* list = TopBlock(document, "shortcuts", budget);
    if (!list)
        return shortcuts;
    for (const KeyValues& entry : list->entries) {
        std::optional<std::string> name = entry.Value("AppName");
        if (!entry.block || !name || name->empty())
            continue;
        std::uint32_t id = 0;
        if (const std::optional<std::string> appid = entry.Value("appid")) {
            std::int64_t value = 0;
            const auto [end, error] =
                std::from_chars(appid->data(), appid->data() + appid->size(), value);
            if (error != std::errc() || end != appid->data() + appid->size())
                continue;
            id = static_cast<std::uint32_t>(value & 0xffffffff);
        } else {
            id = ShortcutId(entry.Value("Exe").value_or(std::string()), *name);
        }
        shortcuts.push_back({std::to_string(id), std::move(*name)});
    }
    return shortcuts;
}

std::optional<std::string> PortProtonFolder(std::string_view conf, ParseBudget& budget)
{
    if (!budget.Step())
        return std::nullopt;
    const std::string_view first = conf.substr(0, conf.find('\n'));
    if (first.empty())
        return std::nullopt;
    return std::string(first);
}

std::optional<std::string> WineZguiName(std::string_view info, ParseBudget& budget)
{
    constexpr std::string_view kName = "Name:";
    while (!info.empty()) {
        if (!budget.Step())
            return std::nullopt;
        const std::size_t end = info.find('\n');
        const std::string_view line = Trimmed(info.substr(0, end), "\r");
        info.remove_prefix(end == std::string_view::npos ? info.size() : end + 1);
        if (line.starts_with(kName) && line.size() > kName.size())
            return std::string(line.substr(kName.size()));
    }
    return std::nullopt;
}

std::optional<std::string> WineCharmName(std::string_view charm, ParseBudget& budget)
{
    return TopLevelScalar(charm, "progname", budget);
}

std::optional<std::vector<LegendaryPrefix>> LegendaryPrefixes(std::string_view ini,
                                                              ParseBudget& budget)
{
    const std::optional<std::vector<IniValue>> values = IniValues(ini, budget);
    if (!values)
        return std::nullopt;
    // legendary's configparser takes keys regardless of case, and writes them
    // in lower case: Rare's WINEPREFIX is saved as wineprefix.
    const auto valueOf = [&](const std::string& section, std::string_view key) {
        std::optional<std::string> found;
        for (const IniValue& entry : *values)
            if (entry.section == section && Lowered(entry.key) == key)
                found = Uninterpolated(entry.value);
        return found && !found->empty() ? found : std::nullopt;
    };
    std::vector<std::string> apps;
    for (const IniValue& entry : *values) {
        std::string app = entry.section;
        if (app.ends_with(".env"))
            app.resize(app.size() - 4);
        // [Legendary] holds legendary's own settings.
        if (app != "Legendary" && std::find(apps.begin(), apps.end(), app) == apps.end())
            apps.push_back(std::move(app));
    }
    std::vector<LegendaryPrefix> prefixes;
    for (const std::string& app : apps) {
        for (std::optional<std::string> prefix :
             {valueOf(app, "wine_prefix"), valueOf(app + ".env", "wineprefix")})
            if (prefix)
                prefixes.push_back({app, std::move(*prefix)});
        if (const std::optional<std::string> compat =
                valueOf(app + ".env", "steam_compat_data_path"))
            prefixes.push_back({app, (compat->ends_with('/') ? *compat : *compat + '/') + "pfx"});
    }
    return prefixes;
}

std::optional<std::map<std::string, std::string>> LegendaryTitles(std::string_view json,
                                                                  ParseBudget& budget)
{
    const std::optional<QJsonObject> games = LoadJsonObject(json, budget);
    if (!games)
        return std::nullopt;
    std::map<std::string, std::string> titles;
    for (auto game = games->begin(); game != games->end(); ++game)
        if (std::optional<std::string> title =
                NonEmptyString(game.value().toObject().value(QLatin1String("title"))))
            titles.emplace(game.key().toStdString(), std::move(*title));
    return titles;
}

std::optional<std::vector<Q4WinePrefix>> Q4WinePrefixes(const std::string& file,
                                                        ParseBudget& budget)
{
    if (!budget.Step())
        return std::nullopt;
    sqlite3* opened = nullptr;
    const bool open = OpenImmutable(file, &opened);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, &sqlite3_close);
    if (!open)
        return std::nullopt;
    SpendFrom(db.get(), budget);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT name, path FROM prefix ORDER BY id", -1, &prepared,
                           nullptr) != SQLITE_OK) {
        budget.NotTheLaunchers(); // no table of q4wine's, or no database at all
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(prepared, &sqlite3_finalize);
    std::vector<Q4WinePrefix> prefixes;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(query.get())) == SQLITE_ROW)
        if (std::string path = ColumnText(query.get(), 1); !path.empty())
            prefixes.push_back({ColumnText(query.get(), 0), std::move(path)});
    if (step != SQLITE_DONE) {
        budget.NotTheLaunchers(); // a damaged database
        return std::nullopt;
    }
    return prefixes;
}
