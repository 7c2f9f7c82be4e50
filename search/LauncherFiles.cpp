#include "search/LauncherFiles.h"

#include "search/KeyValues.h"
#include "text/RecordLine.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>

#include <dlfcn.h>
#include <yaml.h>

namespace
{

// libyaml, which PyYAML (with which Bottles and Lutris write these files) is
// built on. Loaded by the process that first reads such a file, the search's
// own: the window's process never maps it.
struct LibYaml {
    decltype(&yaml_parser_initialize) parserInitialize = nullptr;
    decltype(&yaml_parser_set_input_string) setInputString = nullptr;
    decltype(&yaml_parser_load) load = nullptr;
    decltype(&yaml_parser_delete) parserDelete = nullptr;
    decltype(&yaml_document_get_root_node) rootNode = nullptr;
    decltype(&yaml_document_get_node) node = nullptr;
    decltype(&yaml_document_delete) documentDelete = nullptr;
};

constexpr const char* kLibYaml = "libyaml-0.so.2";

template <typename Function> bool Bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// nullptr when the library cannot be loaded, which is said once on standard error.
const LibYaml* Yaml()
{
    static const std::optional<LibYaml> loaded = []() -> std::optional<LibYaml> {
        LibYaml yaml;
        void* library = ::dlopen(kLibYaml, RTLD_NOW | RTLD_LOCAL);
        if (library && Bind(library, "yaml_parser_initialize", yaml.parserInitialize) &&
            Bind(library, "yaml_parser_set_input_string", yaml.setInputString) &&
            Bind(library, "yaml_parser_load", yaml.load) &&
            Bind(library, "yaml_parser_delete", yaml.parserDelete) &&
            Bind(library, "yaml_document_get_root_node", yaml.rootNode) &&
            Bind(library, "yaml_document_get_node", yaml.node) &&
            Bind(library, "yaml_document_delete", yaml.documentDelete))
            return yaml;
        WriteRecordLine(QStringLiteral("could not load %1 (%2): the launchers' YAML files "
                                       "(Bottles, Lutris) are not read")
                            .arg(QLatin1String(kLibYaml), QString::fromLocal8Bit(::dlerror()))
                            .toStdString());
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

// The first document of a YAML text; empty when the text is not YAML.
class YamlDocument
{
public:
    explicit YamlDocument(std::string_view text) : yaml(Yaml())
    {
        yaml_parser_t parser;
        if (!yaml || !yaml->parserInitialize(&parser))
            return;
        yaml->setInputString(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                             text.size());
        loaded = yaml->load(&parser, &document) != 0; // a failed load frees what it made
        yaml->parserDelete(&parser);
    }
    ~YamlDocument()
    {
        if (loaded)
            yaml->documentDelete(&document);
    }
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;

    const yaml_node_t* Root() { return loaded ? yaml->rootNode(&document) : nullptr; }

    // The value of key in map, when map is a mapping that has it.
    const yaml_node_t* At(const yaml_node_t* map, const char* key)
    {
        if (!map || map->type != YAML_MAPPING_NODE)
            return nullptr;
        const std::string_view wanted(key);
        for (const yaml_node_pair_t* pair = map->data.mapping.pairs.start;
             pair < map->data.mapping.pairs.top; ++pair) {
            const yaml_node_t* name = yaml->node(&document, pair->key);
            if (name && name->type == YAML_SCALAR_NODE && Text(name) == wanted)
                return yaml->node(&document, pair->value);
        }
        return nullptr;
    }

    // The text of map's key when that is a scalar that is neither empty nor null.
    std::optional<std::string> ScalarAt(const yaml_node_t* map, const char* key)
    {
        const yaml_node_t* value = At(map, key);
        if (!value || value->type != YAML_SCALAR_NODE || IsNull(value))
            return std::nullopt;
        return std::string(Text(value));
    }

private:
    static std::string_view Text(const yaml_node_t* scalar)
    {
        return {reinterpret_cast<const char*>(scalar->data.scalar.value),
                scalar->data.scalar.length};
    }

    // YAML's null, written plainly: nothing, "~" or "null".
    static bool IsNull(const yaml_node_t* scalar)
    {
        const std::string_view text = Text(scalar);
        return text.empty() ||
               (scalar->data.scalar.style == YAML_PLAIN_SCALAR_STYLE &&
                (text == "~" || text == "null" || text == "Null" || text == "NULL"));
    }

    const LibYaml* yaml;
    yaml_document_t document{};
    bool loaded = false;
};

std::optional<std::string> TopLevelScalar(std::string_view text, const char* key)
{
    YamlDocument document(text);
    return document.ScalarAt(document.Root(), key);
}

std::optional<QJsonDocument> LoadJson(std::string_view text)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::string Utf8(const QJsonValue& value)
{
    return value.toString().toStdString();
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

} // namespace

std::optional<std::string> BottleName(std::string_view yaml)
{
    return TopLevelScalar(yaml, "Name");
}

std::optional<std::string> BottlePlaceholderPath(std::string_view yaml)
{
    return TopLevelScalar(yaml, "Path");
}

std::optional<std::string> BottlesCustomPath(std::string_view yaml)
{
    return TopLevelScalar(yaml, "custom_bottles_path");
}

std::optional<LutrisGame> ReadLutrisGame(std::string_view yaml)
{
    YamlDocument document(yaml);
    const yaml_node_t* root = document.Root();
    if (!root || root->type != YAML_MAPPING_NODE)
        return std::nullopt;
    LutrisGame game;
    game.name = document.ScalarAt(root, "name").value_or(std::string());
    // The installer's own copy under script: has a game: section too, with
    // placeholders; the game's settings are the top-level one.
    game.prefix = document.ScalarAt(document.At(root, "game"), "prefix").value_or(std::string());
    return game;
}

std::vector<std::string> HeroicPrefixes(std::string_view json)
{
    std::vector<std::string> prefixes;
    const std::optional<QJsonDocument> document = LoadJson(json);
    if (!document || !document->isObject())
        return prefixes;
    const QJsonObject top = document->object();
    for (auto game = top.begin(); game != top.end(); ++game) {
        const QJsonValue prefix = game.value().toObject().value(QLatin1String("winePrefix"));
        if (prefix.isString() && !prefix.toString().isEmpty())
            prefixes.push_back(Utf8(prefix));
    }
    return prefixes;
}

std::vector<FaugusGame> FaugusGames(std::string_view json)
{
    std::vector<FaugusGame> games;
    const std::optional<QJsonDocument> document = LoadJson(json);
    if (!document || !document->isArray())
        return games;
    for (const QJsonValue& entry : document->array()) {
        const QJsonObject game = entry.toObject();
        const QJsonValue prefix = game.value(QLatin1String("prefix"));
        if (prefix.isString() && !prefix.toString().isEmpty())
            games.push_back({Utf8(game.value(QLatin1String("title"))), Utf8(prefix)});
    }
    return games;
}

std::vector<std::string> SteamLibraries(std::string_view vdf)
{
    std::vector<std::string> libraries;
    const std::optional<KeyValues> document = ParseKeyValues(vdf);
    const KeyValues* folders = document ? document->Find("libraryfolders") : nullptr;
    if (!folders || !folders->block)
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

std::optional<std::string> SteamAppName(std::string_view acf)
{
    const std::optional<KeyValues> document = ParseKeyValues(acf);
    const KeyValues* state = document ? document->Find("AppState") : nullptr;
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
