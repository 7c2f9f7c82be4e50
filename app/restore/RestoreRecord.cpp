#include "app/restore/RestoreRecord.h"

#include "app/restore/RestoreTexts.h"
#include "app/text/VisibleText.h"
#include "winfile/SysUtils.h"

#include <cerrno>

#include <unistd.h>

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

QString InstallationPart(const std::string& folder)
{
    return folder.empty() ? QStringLiteral("no installation")
                          : QStringLiteral("installation %1").arg(VisiblePath(folder));
}

QString OutcomeWord(const REPLACE_REPORT& report)
{
    switch (report.target) {
    case TargetState::Replaced:
        return report.Succeeded() ? QStringLiteral("restored")
                                  : QStringLiteral("restored, not confirmed on disk");
    case TargetState::NotKnownYet:
        return QStringLiteral("not known yet");
    case TargetState::Unchanged:
        break;
    }
    return QStringLiteral("not restored");
}

QString Detail(const REPLACE_REPORT& report)
{
    if (!report.Succeeded())
        return RestoreFailureText(report);
    QString from = QStringLiteral("from ") + VisiblePath(report.sourcePath);
    if (!report.sourceHostPath.empty())
        from += QStringLiteral(" (on this computer: %1)").arg(VisiblePath(report.sourceHostPath));
    const QString warning = RestoredWarningText(report);
    return warning.isEmpty() ? from : from + QStringLiteral("; ") + warning;
}

} // namespace

QString RestoreLine(const REPLACE_REPORT& report, const std::string& installation)
{
    const std::string& path =
        report.targetHostPath.empty() ? report.targetPath : report.targetHostPath;
    return InstallationPart(installation) + QStringLiteral(": ") + OutcomeWord(report) +
           QLatin1Char(' ') + VisiblePath(path) + QStringLiteral(": ") + OnOneLine(Detail(report));
}

void RecordRestore(const REPLACE_REPORT& report, const std::string& installation)
{
    WriteRecordLine(RestoreLine(report, installation));
}

void RecordFailureBeforeRestore(const QString& text)
{
    WriteRecordLine(InstallationPart(WindowsInstallationFolder()) +
                    QStringLiteral(": not restored: ") + OnOneLine(text));
}

void LogInstallation(const std::string& folder, const QString& what)
{
    WriteRecordLine(folder.empty() ? what : InstallationPart(folder) + QStringLiteral(": ") + what);
}

void WriteRecordLine(const QString& text)
{
    const QByteArray line =
        (QStringLiteral("quorvale-dos-repair: ") + OnOneLine(text) + QLatin1Char('\n'))
            .toLocal8Bit();
    // One write: lines of two processes never interleave, and no stdio lock
    // is taken (the copy's child may write after a fork).
    for (qsizetype at = 0; at < line.size();) {
        const ssize_t written = ::write(STDERR_FILENO, line.constData() + at,
                                        static_cast<std::size_t>(line.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
    }
}
