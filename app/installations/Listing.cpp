#include "app/installations/Listing.h"

#include "app/helper-process/HelperProcess.h"
#include "app/installations/InstallationChoice.h"
#include "text/Characters.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace
{

bool IsUtf8(std::string_view bytes)
{
    char32_t codePoint = 0;
    for (std::size_t length; !bytes.empty(); bytes.remove_prefix(length))
        if ((length = DecodeUtf8(bytes, codePoint)) == 0)
            return false;
    return true;
}

// \uXXXX, lower-case hex, as Qt's JSON writer makes its escapes.
void PutEscape(std::string& json, char16_t unit)
{
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
    json += escape;
}

// A JSON string of UTF-8 text, escaped as Qt's JSON writer escapes (the quotation mark, the
// backslash and \b \f \n \r \t by name, the other controls below U+0020 as \u escapes), so that
// the lines stay byte for byte what they were; and every further character that does not print as
// a \u escape (a surrogate pair beyond U+FFFF): the same string to a JSON reader, and nothing a
// terminal acts on (DEL, C1 controls, direction marks).
void PutString(std::string& json, std::string_view text)
{
    json += '"';
    for (std::size_t length; !text.empty(); text.remove_prefix(length)) {
        char32_t codePoint = 0;
        length = std::max<std::size_t>(DecodeUtf8(text, codePoint), 1);
        switch (codePoint) {
        case '"':
            json += "\\\"";
            continue;
        case '\\':
            json += "\\\\";
            continue;
        case '\b':
            json += "\\b";
            continue;
        case '\f':
            json += "\\f";
            continue;
        case '\n':
            json += "\\n";
            continue;
        case '\r':
            json += "\\r";
            continue;
        case '\t':
            json += "\\t";
            continue;
        default:
            break;
        }
        if (codePoint < 0x80 ? codePoint >= 0x20 && codePoint != 0x7F : IsPrintable(codePoint)) {
            json += text.substr(0, length);
        } else if (codePoint > 0xFFFF) {
            PutEscape(json, char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
            PutEscape(json, char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            PutEscape(json, char16_t(codePoint));
        }
    }
    json += '"';
}

// Puts "key":text; bytes that are not UTF-8 in their visible form, with their exact bytes in
// base64 beside it. Keys come in the order of their names, as Qt's JSON objects keep them.
void PutText(std::string& json, std::string_view key, std::string_view bytes)
{
    json += Concat('"', key, "\":");
    if (IsUtf8(bytes)) {
        PutString(json, bytes);
        return;
    }
    PutString(json, VisiblePath(bytes));
    const QByteArray exact(bytes.data(), qsizetype(bytes.size()));
    json += Concat(",\"", key, "Base64\":\"", exact.toBase64().toStdString(), '"');
}

// Puts ,"names":[...] with every name; when one is not UTF-8, its visible form there, and
// beside the list ,"namesBase64":[...] with the exact bytes of each.
void PutNames(std::string& json, const std::vector<std::string>& names)
{
    json += ",\"names\":[";
    bool allUtf8 = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        json += i ? "," : "";
        const bool utf8 = IsUtf8(names[i]);
        const std::string visible = utf8 ? std::string() : VisiblePath(names[i]);
        PutString(json, utf8 ? names[i] : visible);
        allUtf8 = allUtf8 && utf8;
    }
    json += ']';
    if (allUtf8)
        return;
    json += ",\"namesBase64\":[";
    for (std::size_t i = 0; i < names.size(); ++i)
        json += Concat(
            i ? "," : "", '"',
            QByteArray(names[i].data(), qsizetype(names[i].size())).toBase64().toStdString(), '"');
    json += ']';
}

// A name or folder in the plain listing: VisiblePath, with a backslash itself
// escaped too (\\), so that every escape reads back to its one byte sequence.
// A backslash is never part of a UTF-8 sequence, so splitting at it keeps the
// pieces whole.
std::string ListedText(std::string_view bytes)
{
    std::string text;
    for (std::size_t backslash; (backslash = bytes.find('\\')) != std::string_view::npos;
         bytes.remove_prefix(backslash + 1))
        text += Concat(VisiblePath(bytes.substr(0, backslash)), "\\\\");
    return text + VisiblePath(bytes);
}

std::string_view LauncherShown(const WindowsInstallation& installation)
{
    return installation.launcher.empty() ? kNoLauncher : std::string_view(installation.launcher);
}

} // namespace

void PutJsonString(std::string& json, std::string_view text)
{
    PutString(json, text);
}

void PutJsonText(std::string& json, std::string_view key, std::string_view bytes)
{
    PutText(json, key, bytes);
}

std::string StartupFileValue(StartupFile state)
{
    std::string value(StartupFileWord(state));
    std::replace(value.begin(), value.end(), ' ', '-');
    return value;
}

std::string ListingLine(const WindowsInstallation& installation, ListingFormat format)
{
    if (format == ListingFormat::Plain)
        return Concat(LauncherShown(installation), '\t', ListedText(installation.name), '\t',
                      ListedText(installation.folder), '\t',
                      StartupFileWord(installation.startupFile));
    // Written directly: a QJsonDocument per line cost more than the rest of the listing.
    std::string json = "{";
    PutText(json, "folder", installation.folder);
    json += ",\"launcher\":";
    PutString(json, LauncherShown(installation));
    json += ',';
    PutText(json, "name", installation.name);
    PutNames(json, AllNames(installation));
    json += ",\"startupFile\":";
    PutString(json, StartupFileValue(installation.startupFile));
    json += ',';
    PutText(json, "startupFilePath", installation.startupFilePath);
    json += '}';
    return json;
}

std::string CannotBeReadLine(const WindowsInstallation& installation)
{
    return Concat(VisiblePath(installation.folder),
                  ": cannot be read: ", VisiblePath(installation.unreadable), ": ",
                  installation.readError.message(), "; not offered for a restore");
}

std::vector<std::string> PassedOverLines(const LookResult& look)
{
    std::vector<std::string> lines;
    for (const std::string& place : look.silent)
        lines.push_back(Concat(VisiblePath(place), ": did not answer within ",
                               std::to_string(kSilenceBound.count()),
                               " seconds; passed over, not listed"));
    for (const UnreadFile& file : look.notRead)
        lines.push_back(Concat(VisiblePath(file.path), ": ", UnreadFileReason(file),
                               "; passed over: the installations and names it holds are not "
                               "shown"));
    return lines;
}

int ListInstallations(const SearchRoots& roots, ListingFormat format, std::string& listing)
{
    if (const std::string problem = HelperProcess::InstallationProblem(); !problem.empty()) {
        WriteRecordLine(problem);
        return 2;
    }
    // A script or a support request reading the listing should not take the
    // search's finds for what the window would work on.
    if (const std::optional<std::string> prefix = WinePrefixFolder())
        WriteRecordLine(Concat("WINEPREFIX is set: the window would change ",
                               InstallationPart(*prefix),
                               " only; the listing is what the search finds"));
    const LookResult look = SearchInHelper(roots, nullptr, {.withoutRepairCopy = true});
    for (const WindowsInstallation& installation : look.found)
        listing += Concat(ListingLine(installation, format), '\n');
    if (look.found.empty() && look.end == LookResult::End::Done)
        WriteRecordLine("No Windows installations found");
    for (const WindowsInstallation& installation : look.found)
        if (installation.startupFile == StartupFile::CannotBeRead)
            WriteRecordLine(CannotBeReadLine(installation));
    for (const std::string& line : PassedOverLines(look))
        WriteRecordLine(line);
    if (look.end == LookResult::End::HelperEnded) {
        WriteRecordLine(Concat(SearchEndedText(look.waitStatus).toStdString(),
                               "; only the installations found until then are listed"));
        return 2;
    }
    if (look.end != LookResult::End::Done) {
        WriteRecordLine(Concat("could not look for Windows installations: ",
                               SearchFailureReason(look.error).toStdString()));
        return 2;
    }
    const auto anyIn = [&look](auto state) {
        return std::any_of(
            look.found.begin(), look.found.end(),
            [&state](const WindowsInstallation& found) { return state(found.startupFile); });
    };
    if (anyIn(CanBeRestored))
        return 0;
    // Whether those it could not read hold a repair copy is not known: not "none".
    return anyIn([](StartupFile state) { return state == StartupFile::CannotBeRead; }) ? 3 : 1;
}
