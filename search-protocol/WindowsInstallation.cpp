/*
 * Gives states and passed-over files their words, keeps an installation's names in one line, and
 * streams both types between the processes. AddNames keeps the list of names and the one-line name
 * in step through NamesInOneLine, which measures in characters, not bytes. The stream readers fill
 * locals first and assign their target only after the reads succeeded and the enum value was
 * checked, so a failed read leaves the target as it was.
 */
#include "search-protocol/WindowsInstallation.h"

#include "ipc/FieldCount.h"
#include "search-protocol/SearchOptions.h"

#include <QByteArray>
#include <QDataStream>

#include <algorithm>

namespace
{

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters as a name is cut when shown: UTF-8 sequences, each a character.
std::size_t Characters(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        // A UTF-8 continuation byte has the form 10xxxxxx; counting the other bytes counts each
        // sequence once, so the three bytes of the ellipsis are one character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first count characters of text.
std::string CutToCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    // Stops at the first byte of the character after the last one kept, so no sequence is split.
    // For "aéb" and a count of 2, the second byte of é is stepped over and the cut falls at byte
    // 3, before b. A text with no more than count characters comes back whole.
    for (std::size_t seen = 0; end < text.size(); ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count)
            break;
    return text.substr(0, end);
}

std::error_code ErrnoCode(qint32 value)
{
    // The helper's errno, on the same machine: the generic category, as the
    // search makes it; none as a default one, so that what crossed compares equal.
    return value != 0 ? std::error_code(value, std::generic_category()) : std::error_code();
}

} // namespace

std::string_view StartupFileWord(StartupFile state)
{
    switch (state) {
    case StartupFile::Missing:
        return "missing";
    case StartupFile::Differs:
        return "differs";
    case StartupFile::Same:
        return "same";
    case StartupFile::NoRepairCopy:
        return "no repair copy";
    case StartupFile::CannotBeRead:
        return "cannot be read";
    case StartupFile::CannotBeReplaced:
        return "cannot be replaced";
    }
    return {};
}

bool CanBeRestored(StartupFile state)
{
    return state == StartupFile::Missing || state == StartupFile::Differs ||
           state == StartupFile::Same || state == StartupFile::CannotBeReplaced;
}

std::vector<std::string> AllNames(const WindowsInstallation& installation)
{
    if (installation.names.empty())
        return {installation.name};
    return installation.names;
}

std::string NamesInOneLine(const std::vector<std::string>& names)
{
    const auto more = [&](std::size_t shown) {
        return shown == names.size() ? std::string()
                                     : " and " + std::to_string(names.size() - shown) + " more";
    };
    if (names.size() == 1)
        return names[0]; // alone, it is cut where it is shown
    std::string line;
    for (std::size_t shown = 0; shown < names.size(); ++shown) {
        const std::string next = shown == 0 ? names[0] : ", " + names[shown];
        // A name goes in only if the count of those after it fits too, so the return below has
        // room for its " and N more". With names of 30, 20 and 15 characters, the second would
        // make 30 + 22 + 11 = 63, so the line stays the first name and " and 2 more".
        if (Characters(line + next + more(shown + 1)) <= kNamesInOneLine) {
            line += next;
            continue;
        }
        if (shown > 0)
            return line + more(shown);
        // A first name too long for "and N more" beside it is cut, not the count.
        const std::string tail = "\u2026" + more(1);
        // With three names the tail is 12 characters, which leaves 48 for the first name and makes
        // the line exactly 60.
        return CutToCharacters(names[0], kNamesInOneLine - Characters(tail)) + tail;
    }
    // Every name fitted; an empty list also ends here, as an empty line.
    return line;
}

void AddNames(WindowsInstallation& installation, const std::vector<std::string>& names)
{
    // The search looks at the growing list, so a name repeated within names is added once too.
    // Search::AlsoNamed tells from the list's size whether anything was new, so a known name must
    // leave it unchanged.
    for (const std::string& name : names)
        if (std::find(installation.names.begin(), installation.names.end(), name) ==
            installation.names.end())
            installation.names.push_back(name);
    installation.name = NamesInOneLine(installation.names);
}

std::string UnreadFileReason(const UnreadFile& file)
{
    switch (file.why) {
    case UnreadFile::Why::NotInTime:
        return "could not be read in time";
    case UnreadFile::Why::TooLarge:
        return "larger than " + std::to_string(kMaxLauncherFile / (1024 * 1024)) + " MiB";
    case UnreadFile::Why::CannotBeRead:
        return "cannot be read: " + file.error.message();
    case UnreadFile::Why::NotAFile:
        return "not a file";
    case UnreadFile::Why::NotTheLaunchers:
        return "not in its launcher's format";
    }
    return {};
}

// Every field is streamed: a field added to the type and not to the stream fails here.
static_assert(FieldCount<WindowsInstallation>() == 8);
static_assert(FieldCount<UnreadFile>() == 3);

QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation)
{
    // The number of names goes ahead of them so that the reader knows where startupFilePath
    // begins. Of the error only its number crosses; ErrnoCode gives it a category again.
    out << Bytes(installation.folder) << Bytes(installation.name) << Bytes(installation.launcher)
        << static_cast<quint8>(installation.startupFile) << Bytes(installation.unreadable)
        << qint32(installation.readError.value()) << quint32(installation.names.size());
    for (const std::string& name : installation.names)
        out << Bytes(name);
    return out << Bytes(installation.startupFilePath);
}

QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation)
{
    QByteArray folder, name, launcher, unreadable, startupFilePath;
    quint8 state = 0;
    qint32 readError = 0;
    quint32 count = 0;
    in >> folder >> name >> launcher >> state >> unreadable >> readError >> count;
    std::vector<std::string> names;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray one;
        in >> one;
        names.push_back(one.toStdString());
    }
    in >> startupFilePath;
    if (in.status() != QDataStream::Ok)
        return in;
    // The bound is the last entry of kStartupFileStates, now 5, so a 6 is refused. This works only
    // while that array ends with the highest state.
    if (state > static_cast<quint8>(kStartupFileStates.back())) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    // Filled by position: the order must be that of the struct's fields, and two strings swapped
    // here would still compile.
    installation = {folder.toStdString(),     name.toStdString(),
                    launcher.toStdString(),   static_cast<StartupFile>(state),
                    unreadable.toStdString(), ErrnoCode(readError),
                    std::move(names),         startupFilePath.toStdString()};
    return in;
}

QDataStream& operator<<(QDataStream& out, const UnreadFile& file)
{
    return out << Bytes(file.path) << static_cast<quint8>(file.why) << qint32(file.error.value());
}

QDataStream& operator>>(QDataStream& in, UnreadFile& file)
{
    QByteArray path;
    quint8 why = 0;
    qint32 error = 0;
    in >> path >> why >> error;
    if (in.status() != QDataStream::Ok)
        return in;
    // NotTheLaunchers is the highest reason, 4; one added after it would be refused as corrupt
    // until it becomes the bound here.
    if (why > static_cast<quint8>(UnreadFile::Why::NotTheLaunchers)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    file = {path.toStdString(), static_cast<UnreadFile::Why>(why), ErrnoCode(error)};
    return in;
}
