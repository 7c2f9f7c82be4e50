#include "text/RestoreTexts.h"

#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <unistd.h>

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

// A stage the copy still holds while it waits for the drive.
QString PendingStage(const REPLACE_REPORT& report)
{
    if (report.finished || report.stagePath.empty())
        return {};
    return Paragraph +
           QStringLiteral("The copy still holds a temporary file, which it removes as soon as "
                          "the drive answers:\n") +
           VisiblePath(report.stagePath);
}

// What a restore that did not replace the start-up file leaves.
QString Unchanged(const REPLACE_REPORT& report)
{
    const QString startupFile = VisiblePath(report.targetPath);
    QString text;
    if (report.leftBehind.empty())
        text = report.targetExisted
                   ? QStringLiteral("Nothing was changed. The start-up file is as it was:\n") +
                         startupFile
                   : QStringLiteral("Nothing was changed.");
    else
        text = (report.targetExisted
                    ? QStringLiteral("The start-up file is as it was:\n") + startupFile
                    : QStringLiteral("The start-up file was not changed.")) +
               Paragraph + LeftBehind(report.leftBehind);
    return text + PendingStage(report);
}

// Why a repair copy that is there was refused, when it is not a file.
QString WhatTheSourceIs(const REPLACE_REPORT& report)
{
    if (report.sourceProblem == SourceProblem::Folder)
        return QStringLiteral("It is a folder, not a file.");
    if (report.sourceProblem == SourceProblem::None)
        return {};
    return QStringLiteral("It is %1, not an ordinary file.")
        .arg(QString::fromUtf8(SourceProblemText(report.sourceProblem)));
}

QString OtherOwnerText(const REPLACE_REPORT& report, bool folder)
{
    const QString owner = UserName(report.owner);
    const QString user = UserName(::geteuid());
    const QString place =
        folder ? QStringLiteral("The system directory\n%1\n")
                     .arg(VisiblePath(FolderOf(report.targetHostPath, '/')))
               : QStringLiteral("The start-up file\n%1\n").arg(VisiblePath(report.targetHostPath));
    return place +
           QStringLiteral(
               "belongs to the user %1, but this tool is running as %2. A start-up file restored "
               "now would belong to %2, not to %1; like Wine, the tool does not work on another "
               "user's installation.\n\nRun the tool as %1 (log in as %1 and start it from the "
               "menu or a terminal).")
               .arg(owner, user);
}

// What failed, where and why.
struct StepText {
    QString what;
    QString where;
    QString explanation; // after the reason, when the step says more
    bool reason = true;  // whether a system error explains it
};

StepText DescribeStep(const REPLACE_REPORT& report)
{
    const QString source = Where(report.sourcePath, report.sourceHostPath);
    const QString target = Where(report.targetPath, report.targetHostPath);
    const QString folder =
        Where(FolderOf(report.targetPath, '\\'), FolderOf(report.targetHostPath, '/'));
    const bool missing =
        report.lastError == ERROR_FILE_NOT_FOUND || report.lastError == ERROR_PATH_NOT_FOUND;

    switch (report.stop) {
    case ReplaceStop::SourceChanged:
        return {QStringLiteral("The repair copy changed while it was copied."), source,
                QStringLiteral("Something wrote to it or replaced it meanwhile; try again once "
                               "nothing else uses it."),
                false};
    case ReplaceStop::SourceNotAFile:
        return {QStringLiteral("The repair copy cannot be read."), source, WhatTheSourceIs(report)};
    case ReplaceStop::ReadOnlyTarget:
        return {QStringLiteral("Replacing the start-up file failed."), target,
                QStringLiteral("The present start-up file is read-only, as a restore leaves it; "
                               "clear its read-only attribute to restore it again.")};
    case ReplaceStop::FolderInTheWay:
        return {QStringLiteral("Replacing the start-up file failed."), target,
                QStringLiteral("A folder of that name is in the way.")};
    case ReplaceStop::OtherOwner:
        return {QStringLiteral("The Windows installation belongs to another user."),
                {},
                OtherOwnerText(report, report.step == ReplaceStep::OpenFolder),
                false};
    default:
        break;
    }
    switch (report.step) {
    case ReplaceStep::NotStarted:
        return {QStringLiteral("The copy could not be started."), target, {}};
    case ReplaceStep::OpenSource:
        return {missing ? QStringLiteral("The repair copy could not be found.")
                        : QStringLiteral("The repair copy cannot be read."),
                source,
                report.sourceHostPath.empty()
                    ? QStringLiteral("The Windows installation %1 has no drive C: (neither a "
                                     "drive_c nor a dosdevices/c: folder).")
                          .arg(VisiblePath(WindowsInstallationFolder()))
                    : QString()};
    case ReplaceStep::OpenFolder:
        return {QStringLiteral("Opening the system directory failed."), folder, {}};
    case ReplaceStep::CheckTarget:
        return {QStringLiteral("Looking at the present start-up file failed."), target, {}};
    case ReplaceStep::Stage:
        return {QStringLiteral("Preparing the new start-up file in the system directory failed."),
                folder,
                {}};
    case ReplaceStep::Copy:
        return report.readSide
                   ? StepText{QStringLiteral("Reading the repair copy failed."), source, {}}
                   : StepText{QStringLiteral("Writing the copy into the system directory failed."),
                              target,
                              {}};
    case ReplaceStep::SetAttributes:
        return {QStringLiteral("Marking the new start-up file read-only failed."), target, {}};
    case ReplaceStep::Flush:
        return {QStringLiteral("Writing the new start-up file to disk failed."), target, {}};
    case ReplaceStep::Publish:
        return {QStringLiteral("Replacing the start-up file failed."), target, {}};
    case ReplaceStep::FlushFolder:
        return {QStringLiteral("Writing the change to disk could not be confirmed."), target, {}};
    case ReplaceStep::Done:
        break;
    }
    return {QStringLiteral("Restoring the start-up file failed."), target, {}};
}

QString CancelText(const REPLACE_REPORT& report)
{
    const QString headline = QStringLiteral("The restore was cancelled; System Files were not "
                                            "restored.");
    if (report.finished)
        return headline + Paragraph + Unchanged(report);
    return headline + Paragraph +
           QStringLiteral("The copy did not go on, so the tool stopped waiting for it:\n") +
           VisiblePath(report.sourcePath) + Paragraph + Unchanged(report);
}

// A rename under way that the drive does not finish.
QString NotKnownYetText(const REPLACE_REPORT& report)
{
    const QString where = Paragraph + Where(report.targetPath, report.targetHostPath) + Paragraph;
    if (report.finished) // the copy ended without saying how far it got
        return QStringLiteral("Replacing the start-up file was interrupted.") + where +
               QStringLiteral("The start-up file is either as it was or already holds the "
                              "repair copy; look at it, or run this tool again.");
    return QStringLiteral("Replacing the start-up file has not finished: the drive does not "
                          "answer, so the tool stopped waiting for it.") +
           where +
           QStringLiteral("The start-up file is either as it was or already holds the repair "
                          "copy. As soon as the drive answers, the tool records which in its "
                          "log (standard error, kept in the system journal).");
}

// What a restore whose rename is done but not confirmed on disk leaves.
QString ReplacedText(const REPLACE_REPORT& report)
{
    QString text = report.readOnlyRecorded
                       ? QStringLiteral("The start-up file already holds the repair copy and is "
                                        "read-only.")
                       : QStringLiteral("The start-up file already holds the repair copy; this "
                                        "file system could not mark it read-only.");
    text += QStringLiteral(" Should the computer stop before the disk has caught up, run this "
                           "tool again after the restart.");
    if (!report.leftBehind.empty())
        text += Paragraph + LeftBehind(report.leftBehind);
    return text;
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
        why = reason + QStringLiteral("\nNo Windows installation was chosen; set WINEPREFIX to "
                                      "the folder of the Windows installation.");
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

bool IsCancel(const REPLACE_REPORT& report)
{
    return report.stop == ReplaceStop::Cancelled;
}

QString RestoreFailureText(const REPLACE_REPORT& report)
{
    if (IsCancel(report))
        return CancelText(report);
    if (report.target == TargetState::NotKnownYet)
        return NotKnownYetText(report);

    const bool replaced = report.target == TargetState::Replaced;
    const StepText step = DescribeStep(report);
    QString text = replaced ? QStringLiteral("System Files were restored, but not confirmed on "
                                             "disk.")
                            : QStringLiteral("System Files could not be restored.");
    text += Paragraph + step.what;
    if (!step.where.isEmpty())
        text += Paragraph + step.where;
    if (step.reason) {
        text +=
            Paragraph + QStringLiteral("Reason: ") + Reason(report.lastError, report.posixError);
        if (!step.explanation.isEmpty())
            text += QLatin1Char('\n') + step.explanation;
    } else {
        text += Paragraph + step.explanation;
    }
    return text + Paragraph + (replaced ? ReplacedText(report) : Unchanged(report));
}

QString RestoredWarningText(const REPLACE_REPORT& report)
{
    QStringList warnings;
    if (!report.readOnlyRecorded)
        warnings << QStringLiteral("This file system could not mark the new start-up file "
                                   "read-only:") +
                        Paragraph + Where(report.targetPath, report.targetHostPath) + Paragraph +
                        QStringLiteral("It holds the repair copy, but other programs can change "
                                       "it, and a later restore will replace it without asking.");
    if (!report.leftBehind.empty())
        warnings << LeftBehind(report.leftBehind);
    return warnings.join(Paragraph);
}

QString SignalEndLine(int signal, const REPLACE_REPORT& report)
{
    const char* abbreviation = sigabbrev_np(signal);
    QString text = QStringLiteral("%1 during the restore: ")
                       .arg(abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                                         : QStringLiteral("signal %1").arg(signal));
    switch (report.target) {
    case TargetState::Replaced:
        text += report.Succeeded() ? QStringLiteral("the start-up file was restored.")
                                   : QStringLiteral("the start-up file was restored, but not "
                                                    "confirmed on disk.");
        break;
    case TargetState::NotKnownYet:
        text += QStringLiteral("stopped waiting; the start-up file is either as it was or holds "
                               "the repair copy, which the copy records when the drive answers.");
        break;
    case TargetState::Unchanged:
        text += report.leftBehind.empty() ? QStringLiteral("stopped; nothing was changed.")
                                          : QStringLiteral("stopped; the start-up file was not "
                                                           "changed.");
        if (!report.finished && !report.stagePath.empty())
            text += QStringLiteral(" The copy removes its temporary file %1 when the drive "
                                   "answers.")
                        .arg(VisiblePath(report.stagePath));
        break;
    }
    for (const std::string& path : report.leftBehind)
        text += QStringLiteral(" Left behind: ") + VisiblePath(path);
    return text;
}

QString UserName(uid_t uid)
{
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_name != nullptr && *result->pw_name != '\0')
        return QString::fromLocal8Bit(result->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}
