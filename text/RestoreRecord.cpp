/*
 * Builds the one-line record of a restore from its report and passes it to WriteRecordLine. The
 * outcome word comes from the target's state, the detail from the same texts the longer messages
 * use. Nothing is kept between calls.
 */
#include "text/RestoreRecord.h"

#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/RestoreTexts.h"
#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

namespace
{

const char* OutcomeWord(const REPLACE_REPORT& report)
{
    switch (report.target) {
    case TargetState::Replaced:
        // Replaced alone does not mean success: the new file can be in place while a later step
        // failed.
        return report.Succeeded() ? "restored" : "restored, not confirmed on disk";
    case TargetState::NotKnownYet:
        return "not known yet";
    case TargetState::Unchanged:
        break;
    }
    return "not restored";
}

std::string Detail(const REPLACE_REPORT& report)
{
    // The failure text has several paragraphs; WriteRecordLine later folds their line breaks into
    // spaces.
    if (!report.Succeeded())
        return RestoreFailureText(report);
    std::string from = Concat("from ", VisiblePath(report.sourcePath));
    if (!report.sourceHostPath.empty())
        from += Concat(" (on this computer: ", VisiblePath(report.sourceHostPath), ")");
    const std::string warning = RestoredWarningText(report);
    return warning.empty() ? from : Concat(from, "; ", warning);
}

} // namespace

std::string RestoreLine(const REPLACE_REPORT& report, std::string_view installation)
{
    // Without a host path the Windows path stands in, so the line still names a file.
    const std::string& path =
        report.targetHostPath.empty() ? report.targetPath : report.targetHostPath;
    return Concat(InstallationPart(installation), ": ", OutcomeWord(report), ' ', VisiblePath(path),
                  ": ", Detail(report));
}

std::string UnchangedLine(const REPLACE_REPORT& report, std::string_view installation)
{
    return Concat(InstallationPart(installation), ": unchanged ",
                  VisiblePath(report.targetHostPath), ": it holds the bytes of ",
                  VisiblePath(report.sourcePath), " already, and is read-only: nothing was done");
}

void RecordRestore(const REPLACE_REPORT& report, std::string_view installation)
{
    WriteRecordLine(RestoreLine(report, installation));
}

void RecordFailureBeforeRestore(std::string_view text)
{
    // There is no report at this point, so the installation is looked up here instead of being
    // passed in.
    WriteRecordLine(
        Concat(InstallationPart(WindowsInstallationFolder()), ": not restored: ", text));
}
