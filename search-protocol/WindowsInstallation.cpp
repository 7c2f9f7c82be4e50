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
    }
    return {};
}

// Every field is streamed: a field added to the type and not to the stream fails here.
static_assert(FieldCount<WindowsInstallation>() == 4);

QDataStream& operator<<(QDataStream& out, const WindowsInstallation& installation)
{
    return out << Bytes(installation.folder) << Bytes(installation.name)
               << Bytes(installation.launcher) << static_cast<quint8>(installation.startupFile);
}

QDataStream& operator>>(QDataStream& in, WindowsInstallation& installation)
{
    QByteArray folder, name, launcher;
    quint8 state = 0;
    in >> folder >> name >> launcher >> state;
    if (in.status() != QDataStream::Ok)
        return in;
    if (state > static_cast<quint8>(StartupFile::NoRepairCopy)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    installation = {folder.toStdString(), name.toStdString(), launcher.toStdString(),
                    static_cast<StartupFile>(state)};
    return in;
}
