#include "app/installations/Listing.h"

#include "app/helper-process/HelperProcess.h"
#include "app/installations/InstallationChoice.h"
#include "text/Characters.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Sets key to the text of bytes; bytes that are not UTF-8 in their visible
// form, with their exact bytes beside it.
void PutText(QJsonObject& object, const QString& key, std::string_view bytes)
{
    if (IsUtf8(bytes)) {
        object.insert(key, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        return;
    }
    object.insert(key, QString::fromStdString(VisiblePath(bytes)));
    const QByteArray exact(bytes.data(), qsizetype(bytes.size()));
    object.insert(key + QStringLiteral("Base64"), QString::fromLatin1(exact.toBase64()));
}

// \uXXXX, lower-case hex, as Qt writes the escapes it makes.
std::string JsonEscape(char16_t unit)
{
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
    return escape;
}

// Qt's JSON with every character that does not print (Qt escapes only those
// below U+0020) as a \u escape: the same string to a JSON reader, and nothing
// a terminal acts on (DEL, C1 controls, direction marks). Outside strings
// JSON holds ASCII only, so every such character is inside one.
std::string EscapeUnprintable(std::string_view json)
{
    std::string text;
    text.reserve(json.size());
    for (std::size_t length; !json.empty(); json.remove_prefix(length)) {
        char32_t codePoint = 0;
        length = std::max<std::size_t>(DecodeUtf8(json, codePoint), 1);
        if (codePoint < 0x80 ? codePoint != 0x7F : IsPrintable(codePoint)) {
            text += json.substr(0, length);
        } else if (codePoint > 0xFFFF) { // as its UTF-16 surrogate pair
            text += JsonEscape(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
            text += JsonEscape(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            text += JsonEscape(char16_t(codePoint));
        }
    }
    return text;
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
    QJsonObject object;
    PutText(object, QStringLiteral("folder"), installation.folder);
    PutText(object, QStringLiteral("launcher"), LauncherShown(installation));
    PutText(object, QStringLiteral("name"), installation.name);
    object.insert(QStringLiteral("startupFile"),
                  QString::fromStdString(StartupFileValue(installation.startupFile)));
    return EscapeUnprintable(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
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
    for (const std::string& file : look.notInTime)
        lines.push_back(Concat(VisiblePath(file),
                               ": could not be read in time; the installations it names are "
                               "not listed"));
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
