#include "app/installations/LauncherFiles.h"

#include "app/installations/KeyValues.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>

namespace
{

std::optional<YAML::Node> LoadYaml(std::string_view text)
{
    try {
        return YAML::Load(std::string(text));
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

// The text of map[key] when map is a mapping and that value is a scalar.
std::optional<std::string> ScalarAt(const YAML::Node& map, const char* key)
{
    try {
        if (!map.IsMap())
            return std::nullopt;
        const YAML::Node value = map[key];
        if (!value.IsDefined() || !value.IsScalar() || value.Scalar().empty())
            return std::nullopt;
        return value.Scalar();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> TopLevelScalar(std::string_view yaml, const char* key)
{
    const std::optional<YAML::Node> document = LoadYaml(yaml);
    return document ? ScalarAt(*document, key) : std::nullopt;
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
    const std::optional<YAML::Node> document = LoadYaml(yaml);
    if (!document || !document->IsMap())
        return std::nullopt;
    LutrisGame game;
    game.name = ScalarAt(*document, "name").value_or(std::string());
    // The installer's own copy under script: has a game: section too, with
    // placeholders; the game's settings are the top-level one.
    try {
        game.prefix = ScalarAt((*document)["game"], "prefix").value_or(std::string());
    } catch (const YAML::Exception&) {
    }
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
