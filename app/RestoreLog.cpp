#include "app/RestoreLog.h"

#include "winfile/SysUtils.h"

#include <QRegularExpression>

#include <cstdio>

namespace
{

void WriteLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\\s*\\n\\s*"));
    QString line = QStringLiteral("quorvale-dos-repair: ") + text;
    line.replace(breaks, QStringLiteral(" "));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString InstallationPart(const std::string& folder)
{
    return folder.empty() ? QStringLiteral("no installation")
                          : QStringLiteral("installation %1").arg(QString::fromLocal8Bit(folder));
}

} // namespace

void LogOutcome(const std::string& windowsPath, Outcome outcome, const QString& detail)
{
    QString line = InstallationPart(WindowsInstallationFolder()) + QStringLiteral(": ") +
                   (outcome == Outcome::Restored ? QStringLiteral("restored")
                                                 : QStringLiteral("not restored"));
    if (!windowsPath.empty())
        line += QLatin1Char(' ') +
                QString::fromLocal8Bit(HostPathOf(windowsPath).value_or(windowsPath));
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    WriteLine(line);
}

void LogInstallation(const std::string& folder, const QString& what)
{
    WriteLine(folder.empty() ? what : InstallationPart(folder) + QStringLiteral(": ") + what);
}
