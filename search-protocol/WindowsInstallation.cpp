#include "search-protocol/WindowsInstallation.h"

#include "ipc/FieldCount.h"

#include <QByteArray>
#include <QDataStream>

namespace
{

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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

// Every field is streamed: a field added to the type and not to the stream fails here.
static_assert(FieldCount<WindowsInstallation>() == 7);

QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation)
{
    return out << Bytes(installation.folder) << Bytes(installation.name)
               << Bytes(installation.launcher) << static_cast<quint8>(installation.startupFile)
               << Bytes(installation.unreadable) << qint32(installation.readError.value())
               << Bytes(installation.startupFilePath);
}

QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation)
{
    QByteArray folder, name, launcher, unreadable, startupFilePath;
    quint8 state = 0;
    qint32 readError = 0;
    in >> folder >> name >> launcher >> state >> unreadable >> readError >> startupFilePath;
    if (in.status() != QDataStream::Ok)
        return in;
    if (state > static_cast<quint8>(kStartupFileStates.back())) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    // The helper's errno, on the same machine: the generic category, as the
    // search makes it; none as a default one, so that what crossed compares equal.
    installation = {folder.toStdString(),
                    name.toStdString(),
                    launcher.toStdString(),
                    static_cast<StartupFile>(state),
                    unreadable.toStdString(),
                    readError != 0 ? std::error_code(readError, std::generic_category())
                                   : std::error_code(),
                    startupFilePath.toStdString()};
    return in;
}
