#include "app/RestoreLog.h"

#include "app/RestoreMessages.h"
#include "winfile/SysUtils.h"

#include <cstdio>

namespace
{

// Every run of white space that holds a line break becomes one space. By hand: a regular
// expression is compiled on first use, on the way to the dialog that follows the line.
QString OnOneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        bool lineBreak = false;
        while (end < text.size() && text[end].isSpace())
            lineBreak = text[end++] == u'\n' || lineBreak;
        if (end == i)
            line += text[end++];
        else if (lineBreak)
            line += u' ';
        else
            line += QStringView(text).mid(i, end - i);
        i = end;
    }
    return line;
}

void WriteLine(const QString& text)
{
    const QString line = QStringLiteral("quorvale-dos-repair: ") + OnOneLine(text);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString InstallationPart(const std::string& folder)
{
    return folder.empty() ? QStringLiteral("no installation")
                          : QStringLiteral("installation %1").arg(VisiblePath(folder));
}

} // namespace

void LogOutcome(const std::string& windowsPath, Outcome outcome, const QString& detail)
{
    QString line = InstallationPart(WindowsInstallationFolder()) + QStringLiteral(": ") +
                   (outcome == Outcome::Restored ? QStringLiteral("restored")
                                                 : QStringLiteral("not restored"));
    if (!windowsPath.empty())
        line += QLatin1Char(' ') + VisiblePath(HostPathOf(windowsPath).value_or(windowsPath));
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    WriteLine(line);
}

void LogInstallation(const std::string& folder, const QString& what)
{
    WriteLine(folder.empty() ? what : InstallationPart(folder) + QStringLiteral(": ") + what);
}
