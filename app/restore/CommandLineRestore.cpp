/*
 * Carries out one restore or undo for the installation WINEPREFIX names and tells the outcome as a
 * line, a JSON object or both. RestoreFromCommandLine gathers what happened in one
 * CommandLineAccount: the worker's report, or failureBefore when the work could not begin.
 * AccountLine and AccountJson then read that same account, so the line and the object agree.
 * Helpers that dereference account.report rely on their caller having checked it. The exit status
 * follows from the outcome and from whether standard output took the text.
 */
#include "app/restore/CommandLineRestore.h"

#include "app/helper-process/HelperProcess.h"
#include "app/installations/InstallationChoice.h"
#include "app/restore/RestorePaths.h"
#include "app/restore/RestoreWorker.h"
#include "app/restore/TerminationSignals.h"
#include "search-protocol/WindowsInstallation.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/RestoreRecord.h"
#include "text/RestoreTexts.h"
#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kProgram = "quorvale-dos-repair";

// Needs a report; AccountJson calls it only when there is one. For a restore the tests go from
// whether the file was looked at, to whether it existed, to what it held.
StartupFile StateBefore(const CommandLineAccount& account)
{
    const REPLACE_REPORT& report = *account.report;
    // A changed file is recognised by the wording of keepProblem, so a change to that text must be
    // made here as well.
    if (account.undo) // the start-up file against the one the restore left
        return !report.targetExisted ? StartupFile::Missing
               : report.keepProblem.starts_with("the start-up file has changed")
                   ? StartupFile::Differs
                   : StartupFile::Same;
    // The order of ReplaceStep's values matters here. A stop at CheckTarget other than Failed,
    // such as ReadOnlyTarget, means the file was looked at, so the later tests apply.
    if (report.step < ReplaceStep::CheckTarget ||
        (report.step == ReplaceStep::CheckTarget && report.stop == ReplaceStop::Failed))
        return StartupFile::CannotBeRead; // not looked at
    if (!report.targetExisted)
        return StartupFile::Missing;
    // Tested before the stops below, so a read-only file that already holds the repair copy's
    // bytes is Same, not CannotBeReplaced; OutcomeOf calls that case Unchanged.
    if (report.targetSameAsSource)
        return StartupFile::Same;
    // As the listing says it: a file the restore refuses to replace.
    if (report.stop == ReplaceStop::ReadOnlyTarget || report.stop == ReplaceStop::FolderInTheWay)
        return StartupFile::CannotBeReplaced;
    return StartupFile::Differs;
}

RestoreOutcome Outcome(const CommandLineAccount& account)
{
    if (!account.report)
        return RestoreOutcome::Failed;
    return account.undo ? UndoOutcomeOf(*account.report) : OutcomeOf(*account.report);
}

// Why an undo did not put the file back, and what became of the start-up file.
std::string UndoFailureText(const REPLACE_REPORT& report)
{
    // UndoOutcomeOf says Refused by this same test, so this text goes with a refusal and the ones
    // below with a failure.
    if (!report.keepProblem.empty())
        return Concat("Nothing was undone: ", report.keepProblem, '.');
    // Cancellation is tested first, so an error number in the same report does not hide it.
    const std::string why = report.stop == ReplaceStop::Cancelled ? "it was cancelled"
                            : report.posixError != 0              ? std::strerror(report.posixError)
                                                                  : "the copy did not finish";
    const char* left = report.target == TargetState::Replaced
                           ? "the kept file is back, but not confirmed on disk"
                       : report.target == TargetState::NotKnownYet
                           ? "whether the start-up file was replaced is not known yet"
                           : "the start-up file is as it was";
    return Concat("Undoing the restore failed (", why, "); ", left, '.');
}

std::string Reason(const CommandLineAccount& account)
{
    if (!account.report)
        return account.failureBefore;
    const REPLACE_REPORT& report = *account.report;
    switch (Outcome(account)) {
    case RestoreOutcome::Restored: {
        const std::string warning = RestoredWarningText(report);
        // A keepProblem does not turn a successful restore into a failure: the outcome stays
        // Restored and the reason carries the problem. With an empty warning the separator is
        // empty too, so the text begins at "The file replaced was".
        if (report.keepProblem.empty())
            return warning;
        return Concat(warning, warning.empty() ? "" : " ", "The file replaced was ",
                      report.keepProblem, '.');
    }
    case RestoreOutcome::Unchanged:
    case RestoreOutcome::Undone:
        return {};
    case RestoreOutcome::Refused:
    case RestoreOutcome::Failed:
        break;
    }
    return account.undo ? UndoFailureText(report) : RestoreFailureText(report);
}

std::string UndoLine(const CommandLineAccount& account)
{
    const REPLACE_REPORT& report = *account.report;
    // When the report has no host path, targetPath takes its place, so that the line still names a
    // file.
    const std::string head = Concat(
        InstallationPart(account.installation), ": ",
        Outcome(account) == RestoreOutcome::Undone ? "undone " : "not undone ",
        VisiblePath(report.targetHostPath.empty() ? report.targetPath : report.targetHostPath),
        ": ");
    if (Outcome(account) != RestoreOutcome::Undone)
        return head + UndoFailureText(report);
    // A successful undo with no kept file had nothing to put back: it took away the file the
    // restore had made.
    if (report.keptPath.empty())
        return head + "removed, as none was there before the restore";
    return Concat(head, "put back as it was before the restore, from ",
                  VisiblePath(report.keptPath));
}

// Writes text and a line end on the stream; false when it could not be written.
bool WriteLine(std::FILE* stream, const std::string& text)
{
    const std::string line = text + '\n';
    // The stream may be buffered, so a full disk can show only at the flush; without it the caller
    // would take the line as written.
    return std::fwrite(line.data(), 1, line.size(), stream) == line.size() &&
           std::fflush(stream) == 0;
}

} // namespace

RestoreOutcome OutcomeOf(const REPLACE_REPORT& report)
{
    if (report.Succeeded())
        return RestoreOutcome::Restored;
    switch (report.stop) {
    // A read-only stop is split by content: the same bytes mean there was nothing to do (exit
    // status 0), other bytes a refusal (1).
    case ReplaceStop::ReadOnlyTarget:
        return report.targetSameAsSource ? RestoreOutcome::Unchanged : RestoreOutcome::Refused;
    case ReplaceStop::OtherOwner:
    case ReplaceStop::FolderInTheWay:
    case ReplaceStop::SourceNotAFile:
        return RestoreOutcome::Refused;
    // Cancellation and plain failure end here, as would a ReplaceStop value added without a case
    // of its own.
    default:
        return RestoreOutcome::Failed;
    }
}

RestoreOutcome UndoOutcomeOf(const REPLACE_REPORT& report)
{
    if (report.Succeeded())
        return RestoreOutcome::Undone;
    return report.keepProblem.empty() ? RestoreOutcome::Failed : RestoreOutcome::Refused;
}

std::string_view OutcomeValue(RestoreOutcome outcome)
{
    switch (outcome) {
    case RestoreOutcome::Undone:
        return "undone";
    case RestoreOutcome::Restored:
        return "restored";
    case RestoreOutcome::Unchanged:
        return "unchanged";
    case RestoreOutcome::Refused:
        return "refused";
    case RestoreOutcome::Failed:
        break;
    }
    return "failed";
}

std::string AccountLine(const CommandLineAccount& account)
{
    // Comes first because UndoLine and OutcomeOf read the report without checking for it.
    if (!account.report)
        return Concat(InstallationPart(account.installation),
                      account.undo ? ": not undone: " : ": not restored: ", account.failureBefore);
    if (account.undo)
        return UndoLine(account);
    if (OutcomeOf(*account.report) == RestoreOutcome::Unchanged)
        return UnchangedLine(*account.report, account.installation);
    return RestoreLine(*account.report, account.installation);
}

// Writes its keys in a fixed order whatever the outcome, with null for a path that is not known,
// so a script can count on finding them.
std::string AccountJson(const CommandLineAccount& account)
{
    const REPLACE_REPORT* report = account.report ? &*account.report : nullptr;
    std::string json = "{\"before\":";
    PutJsonString(json,
                  StartupFileValue(report ? StateBefore(account) : StartupFile::CannotBeRead));
    json += ',';
    PutJsonText(json, "installation", account.installation);
    json += ',';
    // A kept path with any other ending is given as null.
    if (report && !report->keptPath.empty() && report->keptPath.ends_with(".autoexec.nt"))
        PutJsonText(json, "keptForUndo", report->keptPath);
    else
        json += "\"keptForUndo\":null";
    json += ",\"outcome\":";
    PutJsonString(json, OutcomeValue(Outcome(account)));
    json += ",\"reason\":";
    PutJsonString(json, Reason(account));
    json += ',';
    if (report && !report->targetHostPath.empty())
        PutJsonText(json, "startupFilePath", report->targetHostPath);
    else
        json += "\"startupFilePath\":null";
    return json + '}';
}

int RestoreFromCommandLine(ListingFormat format, bool outputClosed, bool undo)
{
    const std::optional<std::string> folder = WinePrefixFolder();
    if (!folder) {
        std::fprintf(stderr,
                     "%s: %s works on the installation WINEPREFIX names; set WINEPREFIX "
                     "to its folder (--list shows those found)\n",
                     kProgram, undo ? "--undo" : "--restore");
        return 2;
    }
    // Must come before the look-ups below, which pass no folder and so depend on the installation
    // chosen here.
    UseWindowsInstallation(*folder);
    CommandLineAccount account{undo, *folder, std::nullopt, {}};
    int signal = 0;
    LookUpFailure lookUpFailure;
    if (std::string problem = HelperProcess::InstallationProblem(); !problem.empty()) {
        // The text is not empty here, so front() is valid. Its first letter is overwritten to
        // begin a sentence, which fits only a text starting with that letter.
        problem.front() = 'C';
        account.failureBefore = problem + '.';
    } else if (const std::optional<RestorePaths> paths = LookUpRestorePaths(lookUpFailure)) {
        RestoreWorker worker(nullptr);
        account.report = undo ? worker.Undo(paths->startupFile)
                              : worker.Run(paths->repairCopy, paths->startupFile);
        // Copied out because the worker is gone at the end of this block, while the signal is
        // acted on only after the outcome is written.
        signal = worker.EndingSignal();
    } else {
        account.failureBefore = LookUpFailureText(lookUpFailure);
    }

    const RestoreOutcome outcome = Outcome(account);
    const bool done = outcome == RestoreOutcome::Restored || outcome == RestoreOutcome::Unchanged ||
                      outcome == RestoreOutcome::Undone;
    const std::string line = AccountLine(account);
    bool written = true;
    if (format == ListingFormat::Json) {
        // An output closed from the start counts as a failed write without being tried, so errno
        // says nothing of it and EBADF is named below.
        written = !outputClosed && WriteLine(stdout, AccountJson(account));
        WriteRecordLine(line);
    } else if (done) {
        written = !outputClosed && WriteLine(stdout, line);
    } else {
        WriteRecordLine(line);
    }
    if (!written)
        std::fprintf(stderr, "%s: write error: %s\n", kProgram,
                     std::strerror(outputClosed ? EBADF : errno));
    // A signal can be nonzero only after the worker's branch, the one that assigns account.report,
    // which is read here. Ending by the signal comes last, or the outcome would go untold.
    if (signal != 0) {
        WriteRecordLine(SignalEndLine(signal, *account.report));
        TerminationSignals::End(signal);
    }
    // A restore that worked but whose line could not be written has done true and written false,
    // which gives 1; that status alone does not mean the file was left as it was.
    return done && written ? 0 : 1;
}
