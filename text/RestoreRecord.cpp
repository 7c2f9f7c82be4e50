#include "text/RestoreRecord.h"

#include "text/RecordLine.h"
#include "text/RestoreTexts.h"
#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

namespace
{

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
           QLatin1Char(' ') + VisiblePath(path) + QStringLiteral(": ") + Detail(report);
}

void RecordRestore(const REPLACE_REPORT& report, const std::string& installation)
{
    WriteRecordLine(RestoreLine(report, installation));
}

void RecordFailureBeforeRestore(const QString& text)
{
    WriteRecordLine(InstallationPart(WindowsInstallationFolder()) +
                    QStringLiteral(": not restored: ") + text);
}
