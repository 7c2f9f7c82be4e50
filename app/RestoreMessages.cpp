#include "app/RestoreMessages.h"

#include "app/text/VisibleText.h"

#include "winfile/SysUtils.h"

#include <QChar>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

const QString Paragraph = QStringLiteral("\n\n");

QString FromAnsi(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

// The Windows text of the last error and, in English like it, the Linux
// cause behind it.
QString Reason(DWORD lastError, int posixError)
{
    QString text = FromAnsi(SysErrorMessage(lastError));
    if (posixError != 0) {
        const char* description = strerrordesc_np(posixError);
        text +=
            QStringLiteral(" (%1)").arg(description ? QString::fromUtf8(description)
                                                    : QStringLiteral("errno %1").arg(posixError));
    }
    return text;
}

// A Windows path and, when known, the Linux path it maps to.
QString Where(const std::string& windowsPath, const std::string& hostPath)
{
    QString text = VisiblePath(windowsPath);
    if (!hostPath.empty())
        text += QStringLiteral("\n(on this computer: %1)").arg(VisiblePath(hostPath));
    return text;
}

std::string FolderOf(const std::string& path, char separator)
{
    const std::size_t end = path.find_last_of(separator);
    return end == std::string::npos ? std::string() : path.substr(0, end);
}

QString LeftBehind(const std::vector<std::string>& paths)
{
    QString text = paths.size() == 1
                       ? QStringLiteral("A temporary file was left behind; you may delete it:")
                       : QStringLiteral("Temporary files were left behind; you may delete them:");
    for (const std::string& path : paths)
        text += QLatin1Char('\n') + VisiblePath(path);
    return text;
}

// What a restore that did not replace the start-up file leaves.
QString Unchanged(const RestoreOutcome& outcome)
{
    const REPLACE_REPORT& report = outcome.report;
    const QString startupFile = VisiblePath(outcome.startupFile);
    if (report.leftBehind.empty())
        return report.targetExisted
                   ? QStringLiteral("Nothing was changed. The start-up file is as it was:\n") +
                         startupFile
                   : QStringLiteral("Nothing was changed.");
    const QString kept = report.targetExisted
                             ? QStringLiteral("The start-up file is as it was:\n") + startupFile
                             : QStringLiteral("The start-up file was not changed.");
    return kept + Paragraph + LeftBehind(report.leftBehind);
}

// Why a repair copy that is there was refused, when it is not a file.
QString WhatTheSourceIs(const REPLACE_REPORT& report)
{
    if (report.sourceProblem == SourceProblem::Folder ||
        (report.sourceProblem == SourceProblem::None && report.posixError == EISDIR))
        return QStringLiteral("It is a folder, not a file.");
    if (report.sourceProblem == SourceProblem::None)
        return {};
    return QStringLiteral("It is %1, not an ordinary file.")
        .arg(QString::fromUtf8(SourceProblemText(report.sourceProblem)));
}

// What failed, where and why, for the step the layer names.
struct StepText {
    QString what;
    QStringList where;
    QString explanation; // after the reason, when the step says more
};

StepText DescribeStep(const RestoreOutcome& outcome)
{
    const REPLACE_REPORT& report = outcome.report;
    const QString source = Where(outcome.repairCopy, report.sourceHostPath);
    const QString target = Where(outcome.startupFile, report.targetHostPath);
    const QString folder =
        Where(FolderOf(outcome.startupFile, '\\'), FolderOf(report.targetHostPath, '/'));
    const bool missing =
        outcome.lastError == ERROR_FILE_NOT_FOUND || outcome.lastError == ERROR_PATH_NOT_FOUND;

    switch (report.failedStep) {
    case ReplaceStep::OpenSource:
        return {missing ? QStringLiteral("The repair copy could not be found.")
                        : QStringLiteral("The repair copy cannot be read."),
                {source},
                WhatTheSourceIs(report)};
    case ReplaceStep::ReadSource:
        return {QStringLiteral("Reading the repair copy failed."), {source}, {}};
    case ReplaceStep::OpenFolder:
        return {QStringLiteral("Opening the system directory failed."), {folder}, {}};
    case ReplaceStep::CheckTarget:
        return {QStringLiteral("Replacing the start-up file failed."),
                {target},
                report.posixError == EISDIR
                    ? QStringLiteral("A folder of that name is in the way.")
                    : QStringLiteral("The present start-up file is read-only, as a restore "
                                     "leaves it; clear its read-only attribute to restore it "
                                     "again.")};
    case ReplaceStep::Stage:
        return {QStringLiteral("Preparing the new start-up file in the system directory failed."),
                {folder},
                {}};
    case ReplaceStep::Copy:
        return {QStringLiteral("Writing the copy into the system directory failed."), {target}, {}};
    case ReplaceStep::SourceChanged:
        return {QStringLiteral("The repair copy changed while it was copied."),
                {source},
                QStringLiteral("Something wrote to it or replaced it meanwhile; try again once "
                               "nothing else uses it.")};
    case ReplaceStep::SetAttributes:
        return {QStringLiteral("Marking the new start-up file read-only failed."), {target}, {}};
    case ReplaceStep::Flush:
        return {QStringLiteral("Writing the new start-up file to disk failed."), {target}, {}};
    case ReplaceStep::Publish:
        return {QStringLiteral("Replacing the start-up file failed."), {target}, {}};
    case ReplaceStep::FlushFolder:
        return {QStringLiteral("Writing the change to disk could not be confirmed."), {target}, {}};
    case ReplaceStep::None:
    case ReplaceStep::Cancelled:
        break;
    }
    return {QStringLiteral("Restoring the start-up file failed."), {target}, {}};
}

QString CancelText(const RestoreOutcome& outcome)
{
    const QString headline = QStringLiteral("The restore was cancelled; System Files were not "
                                            "restored.");
    if (outcome.layerReturned)
        return headline + Paragraph + Unchanged(outcome);
    if (!outcome.copyComplete)
        return headline + Paragraph +
               QStringLiteral("The copy did not go on, so the tool stopped waiting for it:\n") +
               VisiblePath(outcome.repairCopy) + Paragraph + QStringLiteral("Nothing was changed.");
    return QStringLiteral("The restore was cancelled, but writing the new start-up file to disk "
                          "did not finish, so the tool stopped waiting for it:\n") +
           VisiblePath(outcome.startupFile) + Paragraph +
           QStringLiteral("The start-up file is either as it was or already holds the repair "
                          "copy. Once the disk answers again, run this tool again.");
}

} // namespace

QString LookUpFailureText(const LookUpFailure& failure)
{
    const QString name = failure.directory == DirectoryLookUp::System
                             ? QStringLiteral("system directory")
                             : QStringLiteral("Windows directory");
    QString why;
    const QString reason = Reason(failure.lastError, failure.posixError);
    if (failure.neededLength != 0) {
        why = QStringLiteral("Its path needs %1 characters; at most %2 fit.")
                  .arg(failure.neededLength - 1)
                  .arg(failure.bufferSize - 1);
    } else if (failure.installationFolder.empty()) {
        why = reason +
              QStringLiteral("\nNo home folder is known; set WINEPREFIX to the folder of the "
                             "Windows installation.");
    } else {
        why = reason +
              QStringLiteral("\nThe Windows installation was looked for in %1 (drive C: is its "
                             "drive_c or dosdevices/c: folder); set WINEPREFIX to use another.")
                  .arg(VisiblePath(failure.installationFolder));
    }
    return QStringLiteral("System Files could not be restored.") + Paragraph +
           QStringLiteral("Looking up the %1 failed.").arg(name) + Paragraph +
           QStringLiteral("Reason: ") + why + Paragraph + QStringLiteral("Nothing was changed.");
}

bool IsCancel(const RestoreOutcome& outcome)
{
    return !outcome.layerReturned || outcome.report.failedStep == ReplaceStep::Cancelled;
}

QString RestoreFailureText(const RestoreOutcome& outcome)
{
    if (IsCancel(outcome))
        return CancelText(outcome);

    const REPLACE_REPORT& report = outcome.report;
    const StepText step = DescribeStep(outcome);
    QString text = report.replaced
                       ? QStringLiteral("System Files were restored, but not confirmed on disk.")
                       : QStringLiteral("System Files could not be restored.");
    text += Paragraph + step.what;
    for (const QString& where : step.where)
        text += Paragraph + where;
    text += Paragraph + QStringLiteral("Reason: ") + Reason(outcome.lastError, report.posixError);
    if (!step.explanation.isEmpty())
        text += QLatin1Char('\n') + step.explanation;
    text += Paragraph;
    if (!report.replaced)
        return text + Unchanged(outcome);

    text += report.readOnlyRecorded
                ? QStringLiteral("The start-up file already holds the repair copy and is "
                                 "read-only.")
                : QStringLiteral("The start-up file already holds the repair copy; this file "
                                 "system could not mark it read-only.");
    text += QStringLiteral(" Should the computer stop before the disk has caught up, run this "
                           "tool again after the restart.");
    if (!report.leftBehind.empty())
        text += Paragraph + LeftBehind(report.leftBehind);
    return text;
}

QString RestoredWarningText(const RestoreOutcome& outcome)
{
    const REPLACE_REPORT& report = outcome.report;
    QStringList warnings;
    if (!report.readOnlyRecorded)
        warnings << QStringLiteral("This file system could not mark the new start-up file "
                                   "read-only:") +
                        Paragraph + Where(outcome.startupFile, report.targetHostPath) + Paragraph +
                        QStringLiteral("It holds the repair copy, but other programs can change "
                                       "it, and a later restore will replace it without asking.");
    if (!report.leftBehind.empty())
        warnings << LeftBehind(report.leftBehind);
    return warnings.join(Paragraph);
}

QString SignalEndLine(int signal, const RestoreOutcome& outcome)
{
    const char* abbreviation = sigabbrev_np(signal);
    QString text = QStringLiteral("quorvale-dos-repair: %1 during the restore: ")
                       .arg(abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                                         : QStringLiteral("signal %1").arg(signal));
    const REPLACE_REPORT& report = outcome.report;
    if (!outcome.layerReturned && outcome.copyComplete)
        text += QStringLiteral("stopped waiting; the start-up file is either as it was or holds "
                               "the repair copy.");
    else if (!outcome.layerReturned || !report.replaced)
        text += report.leftBehind.empty()
                    ? QStringLiteral("stopped; nothing was changed.")
                    : QStringLiteral("stopped; the start-up file was not changed.");
    else if (report.failedStep == ReplaceStep::None)
        text += QStringLiteral("the start-up file was restored.");
    else
        text += QStringLiteral("the start-up file was restored, but not confirmed on disk.");
    for (const std::string& path : report.leftBehind)
        text += QStringLiteral(" Left behind: ") + VisiblePath(path);
    return text;
}
