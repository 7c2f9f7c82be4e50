/*
 * Puts a restore's report, or a failed directory look-up, into English text for the user.
 * RestoreFailureText settles cancelled and undecided restores first; for the rest DescribeStep
 * says what failed, where and why, and a closing part says what state the start-up file and
 * temporary files are in. The functions keep no state, but some ask for the effective user, the
 * password database or the installation folder while they run, so the same report can read
 * differently under another user. Paths go through VisiblePath before they are shown.
 */
#include "text/RestoreTexts.h"

#include "text/Concat.h"
#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr char Paragraph[] = "\n\n";

// The Windows text of the last error and, in English like it, the Linux
// cause behind it.
std::string Reason(DWORD lastError, int posixError)
{
    std::string text = SysErrorMessage(lastError);
    // Zero means that no Linux error is known, and the Windows text then stands alone.
    if (posixError != 0) {
        // strerrordesc_np returns null for a number it does not know, and a std::string must not
        // be made from null; the bare number is shown instead.
        const char* description = strerrordesc_np(posixError);
        text += Concat(" (",
                       description ? std::string(description)
                                   : Concat("errno ", std::to_string(posixError)),
                       ")");
    }
    return text;
}

// A Windows path and, when known, the Linux path it maps to.
std::string Where(const std::string& windowsPath, const std::string& hostPath)
{
    std::string text = VisiblePath(windowsPath);
    if (!hostPath.empty())
        text += Concat("\n(on this computer: ", VisiblePath(hostPath), ")");
    return text;
}

std::string FolderOf(const std::string& path, char separator)
{
    // The separator itself is dropped: "/a/b" gives "/a". A path without a separator, an empty one
    // included, gives an empty string, which Where then takes as an unknown host path.
    const std::size_t end = path.find_last_of(separator);
    return end == std::string::npos ? std::string() : path.substr(0, end);
}

std::string LeftBehind(const std::vector<std::string>& paths)
{
    // Callers check that the list is not empty; an empty one would get the plural heading with
    // nothing under it.
    std::string text = paths.size() == 1 ? "A temporary file was left behind; you may delete it:"
                                         : "Temporary files were left behind; you may delete them:";
    for (const std::string& path : paths)
        text += Concat("\n", VisiblePath(path));
    return text;
}

// A stage the copy still holds while it waits for the drive.
std::string PendingStage(const REPLACE_REPORT& report)
{
    // Once the copy has finished, it no longer holds a stage, and without a stage path there is
    // nothing to name. The empty result lets Unchanged append this without a test of its own.
    if (report.finished || report.stagePath.empty())
        return {};
    return Concat(Paragraph,
                  "The copy still holds a temporary file, which it removes as soon as the drive "
                  "answers:\n",
                  VisiblePath(report.stagePath));
}

// How the process that made the copy ended, from its wait status.
std::string ProcessEndText(int waitStatus)
{
    // The signal test has to come first, because WEXITSTATUS means something only for a process
    // that exited by itself. A process killed by SIGKILL is shown as signal 9 with its
    // description.
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        const char* description = sigdescr_np(signal);
        return Concat("The copy's process was ended by signal ", std::to_string(signal),
                      description ? Concat(" (", description, ")") : std::string(), ".");
    }
    return Concat("The copy's process ended before it had finished (exit status ",
                  std::to_string(WEXITSTATUS(waitStatus)), ").");
}

// Advice on the tool's own installation, after a restore helper that failed
// before it began.
constexpr char kReinstall[] = "reinstall the quorvale-dos-repair package.";

// Why the restore helper could not be started, and what to do about it.
std::string HelperNotStartedText(int posixError)
{
    // EPIPE is handled apart from the other errors: here it stands for a helper that did start but
    // was gone before it took the job, so neither an error description nor the advice below would
    // fit.
    if (posixError == EPIPE)
        return Concat("It ended at once, before it took the job. Run the tool again; should this "
                      "happen again, ",
                      kReinstall);
    const char* description = strerrordesc_np(posixError);
    const std::string reason = Concat("Reason: ",
                                      description ? std::string(description)
                                                  : Concat("errno ", std::to_string(posixError)),
                                      ".\n");
    // The errors listed concern the helper's file or the path to it, and trying again does not
    // cure them, hence the advice to reinstall. Others, such as EAGAIN or ENOMEM, can come from a
    // shortage that passes. A new case belongs in the list only if the installation itself is at
    // fault.
    switch (posixError) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case ELOOP:
    case EISDIR:
    case ELIBBAD:
        return Concat(reason, "The tool's installation is incomplete or damaged; ", kReinstall);
    default:
        return Concat(reason, "Close some programs and try again.");
    }
}

// A restore helper that ended before it had begun the restore.
std::string HelperEndedEarlyText(int waitStatus)
{
    // Unlike ProcessEndText, this makes a lower-case fragment without a full stop, since it is set
    // in brackets inside the sentence below.
    std::string how;
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        const char* description = sigdescr_np(signal);
        how = Concat("it was ended by signal ", std::to_string(signal),
                     description ? Concat(" (", description, ")") : std::string());
    } else {
        how = Concat("exit status ", std::to_string(WEXITSTATUS(waitStatus)));
    }
    return Concat("The tool's restore helper ended before it began the restore (", how, ").");
}

// The stage of a copy whose process ended, once a helper has removed it.
std::string RemovedStage(const REPLACE_REPORT& report)
{
    // Only a copy whose process ended leaves its stage for someone else to remove. While the
    // report is unfinished the removal is not settled, so nothing is claimed.
    if (report.stop != ReplaceStop::ProcessEnded || !report.finished || report.stagePath.empty())
        return {};
    // A stage that is also listed as left behind was not removed. LeftBehind already names it, and
    // saying here that it was removed would contradict that.
    for (const std::string& left : report.leftBehind)
        if (left == report.stagePath)
            return {};
    return Concat(Paragraph, "The temporary file it had begun was removed:\n",
                  VisiblePath(report.stagePath));
}

// What a restore that did not replace the start-up file leaves.
std::string Unchanged(const REPLACE_REPORT& report)
{
    const std::string startupFile = VisiblePath(report.targetPath);
    std::string text;
    // The file is said to be as it was only if there was one before; otherwise the text says just
    // that nothing changed. With files left behind, "Nothing was changed" would be untrue, so the
    // second branch speaks of the start-up file alone and then lists them.
    if (report.leftBehind.empty())
        text = report.targetExisted
                   ? Concat("Nothing was changed. The start-up file is as it was:\n", startupFile)
                   : "Nothing was changed.";
    else
        text =
            Concat(report.targetExisted ? Concat("The start-up file is as it was:\n", startupFile)
                                        : "The start-up file was not changed.",
                   Paragraph, LeftBehind(report.leftBehind));
    // At most one of the two additions has text: RemovedStage needs a finished report,
    // PendingStage an unfinished one.
    return Concat(text, RemovedStage(report), PendingStage(report));
}

// Why a repair copy that is there was refused, when it is not a file.
std::string WhatTheSourceIs(const REPLACE_REPORT& report)
{
    if (report.sourceProblem == SourceProblem::Folder)
        return "It is a folder, not a file.";
    // With no known problem the explanation stays empty, and RestoreFailureText then shows the
    // system error's reason without a further line.
    if (report.sourceProblem == SourceProblem::None)
        return {};
    return Concat("It is ", SourceProblemText(report.sourceProblem), ", not an ordinary file.");
}

// A word for the shell as it is typed: single-quoted unless every character is one the shell
// takes literally.
std::string ShellWord(const std::string& word)
{
    // An empty word must be quoted too, or the shell would drop it and the arguments after it
    // would move up. Characters outside this list, such as a space, "$" or "~", lead to quoting.
    const bool plain =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_./+:,@%-") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote in the word closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that gives the installation back to the user running the tool: chown takes the
// uid itself where the password database has no name for it.
std::string GiveBackCommand(const REPLACE_REPORT& report)
{
    const uid_t user = ::geteuid();
    const std::string name = UserName(user);
    // UserName answers "uid 1000" when user 1000 has no name. Comparing with that same form finds
    // the fallback and leaves the bare number 1000, so the two wordings must stay alike.
    const std::string owner =
        name == Concat("uid ", std::to_string(user)) ? std::to_string(user) : name;
    std::string folder = WindowsInstallationFolder();
    if (folder.empty())
        folder = FolderOf(report.targetHostPath, '/');
    return Concat("sudo chown -R ", ShellWord(owner), ": ", ShellWord(VisiblePath(folder)));
}

// What to do: root runs the tool on a user's installation as that user; a user whose
// installation root took (an earlier "sudo wine" writes root's files into it) takes it back.
std::string OtherOwnerAdvice(const REPLACE_REPORT& report)
{
    const std::string owner = UserName(report.owner);
    const std::string runAsOwner = Concat("run the tool as ", owner, " (log in as ", owner,
                                          " and start it from the menu or a terminal).");
    // Root needs no command to take the files over and is only told to run the tool as the owner.
    // Dropping the first letter and putting "R" before the rest turns the clause into a sentence
    // of its own, so runAsOwner has to keep starting with "r".
    if (::geteuid() == 0)
        return Concat("R", runAsOwner.substr(1));
    const std::string giveBack =
        Concat("\n", GiveBackCommand(report), "\nand then run this tool again");
    // For files of root the "otherwise" clause is left out, as it would tell the user to log in as
    // root.
    if (report.owner == 0)
        return Concat("This usually comes from an earlier sudo wine, which leaves the files it "
                      "writes to root. To give the installation back to you, run in a terminal:",
                      giveBack, ".");
    return Concat("If the installation is yours, give it back to you by running in a terminal:",
                  giveBack, "; otherwise ", runAsOwner);
}

std::string OtherOwnerText(const REPLACE_REPORT& report, bool folder)
{
    const std::string owner = UserName(report.owner);
    const std::string user = UserName(::geteuid());
    // The report holds the path of the file only, so the directory is cut from it. Host paths are
    // used because ownership is a matter of the Linux file system.
    const std::string place =
        folder ? Concat("The system directory\n", VisiblePath(FolderOf(report.targetHostPath, '/')),
                        "\n")
               : Concat("The start-up file\n", VisiblePath(report.targetHostPath), "\n");
    return Concat(place, "belongs to the user ", owner, ", but this tool is running as ", user,
                  ". A start-up file restored now would belong to ", user, ", not to ", owner,
                  "; like Wine, the tool does not work on another user's installation.", Paragraph,
                  OtherOwnerAdvice(report));
}

// What failed, where and why.
struct StepText {
    std::string what;
    std::string where;
    std::string explanation; // after the reason, when the step says more
    // The default lets an entry below leave the flag out when a system error lies behind the
    // failure. Entries that say false must bring all their words themselves.
    bool reason = true;      // whether a system error explains it
};

StepText DescribeStep(const REPLACE_REPORT& report)
{
    const std::string source = Where(report.sourcePath, report.sourceHostPath);
    const std::string target = Where(report.targetPath, report.targetHostPath);
    // Each path is cut at its own separator, "\" for the Windows form and "/" for the host form.
    // When the host path is empty its folder is empty as well, and Where leaves that line out.
    const std::string folder =
        Where(FolderOf(report.targetPath, '\\'), FolderOf(report.targetHostPath, '/'));
    // Windows has separate codes for a missing file and for a missing folder on the way to it;
    // both count as not found.
    const bool missing =
        report.lastError == ERROR_FILE_NOT_FOUND || report.lastError == ERROR_PATH_NOT_FOUND;

    // The stop is looked at before the step because it names a particular cause, while the step
    // only tells how far the copy got. A stop without a case of its own falls through to the
    // wording by step.
    switch (report.stop) {
    case ReplaceStop::SourceChanged:
        return {"The repair copy changed while it was copied.", source,
                "Something wrote to it or replaced it meanwhile; try again once nothing else "
                "uses it.",
                false};
    case ReplaceStop::SourceNotAFile:
        return {"The repair copy cannot be read.", source, WhatTheSourceIs(report)};
    case ReplaceStop::ReadOnlyTarget:
        return {"Replacing the start-up file failed.", target,
                "The present start-up file is read-only, as a restore leaves it; clear its "
                "read-only attribute to restore it again."};
    case ReplaceStop::FolderInTheWay:
        return {"Replacing the start-up file failed.", target,
                "A folder of that name is in the way."};
    case ReplaceStop::OtherOwner:
        // The place is left empty because OtherOwnerText names it itself. A stop at OpenFolder
        // means that the directory's owner was the one that differed; at another step it is the
        // file's.
        return {"The Windows installation belongs to another user.",
                {},
                OtherOwnerText(report, report.step == ReplaceStep::OpenFolder),
                false};
    case ReplaceStop::ProcessNotStarted:
        // HelperNotStartedText writes its own "Reason:" where it has one, so the flag is false to
        // keep a second one out.
        return {"The tool's restore helper could not be started.", VisiblePath(report.processPath),
                HelperNotStartedText(report.posixError), false};
    case ReplaceStop::ProcessEnded:
        if (report.step == ReplaceStep::NotStarted) // it told of no step: none was taken
            return {HelperEndedEarlyText(report.processEnd), VisiblePath(report.processPath),
                    Concat("Run the tool again; should this happen again, ", kReinstall), false};
        // The process had reported a step, so the restore was under way, and the start-up file is
        // named instead of the helper.
        return {ProcessEndText(report.processEnd), target, {}, false};
    default:
        break;
    }
    switch (report.step) {
    case ReplaceStep::NotStarted:
        return {"The copy could not be started.", target, {}};
    case ReplaceStep::OpenSource:
        return {missing ? "The repair copy could not be found." : "The repair copy cannot be read.",
                source,
                report.sourceHostPath.empty()
                    ? Concat("The Windows installation ", VisiblePath(WindowsInstallationFolder()),
                             " has no drive C: (neither a drive_c nor a dosdevices/c: folder).")
                    : std::string()};
    case ReplaceStep::OpenFolder:
        return {"Opening the system directory failed.", folder, {}};
    case ReplaceStep::CheckTarget:
        return {"Looking at the present start-up file failed.", target, {}};
    case ReplaceStep::Stage:
        return {"Preparing the new start-up file in the system directory failed.", folder, {}};
    case ReplaceStep::Copy:
        // This step both reads and writes, and readSide tells which half failed, so that the path
        // shown is the one with the trouble.
        return report.readSide
                   ? StepText{"Reading the repair copy failed.", source, {}}
                   : StepText{"Writing the copy into the system directory failed.", target, {}};
    case ReplaceStep::SetAttributes:
        return {"Marking the new start-up file read-only failed.", target, {}};
    case ReplaceStep::Flush:
        return {"Writing the new start-up file to disk failed.", target, {}};
    case ReplaceStep::Publish:
        return {"Replacing the start-up file failed.", target, {}};
    case ReplaceStep::FlushFolder:
        return {"Writing the change to disk could not be confirmed.", target, {}};
    case ReplaceStep::Done:
        break;
    }
    // Reached for Done, or for a step value outside the cases above: the general wording still
    // names the file and gives the system error.
    return {"Restoring the start-up file failed.", target, {}};
}

std::string CancelText(const REPLACE_REPORT& report)
{
    // This headline states outright that nothing was restored, so it fits only a cancel that came
    // before the file was replaced.
    const char* const headline = "The restore was cancelled; System Files were not restored.";
    if (report.finished)
        return Concat(headline, Paragraph, Unchanged(report));
    // The copy is still stuck when it has not finished. The text then names the source it was
    // working on, and Unchanged adds the temporary file it still holds, if any.
    return Concat(headline, Paragraph,
                  "The copy did not go on, so the tool stopped waiting for it:\n",
                  VisiblePath(report.sourcePath), Paragraph, Unchanged(report));
}

// A rename under way that the drive does not finish.
std::string NotKnownYetText(const REPLACE_REPORT& report)
{
    // The paragraph breaks on both sides are part of this piece, so both messages below can put it
    // between two sentences.
    const std::string where =
        Concat(Paragraph, Where(report.targetPath, report.targetHostPath), Paragraph);
    // With the copy finished, nothing is left running that could record the outcome later, so the
    // user is asked to look or to run the tool again. Only the unfinished case below can promise a
    // later entry in the log.
    if (report.finished) // the copy ended without saying how far it got
        return Concat(report.stop == ReplaceStop::ProcessEnded
                          ? Concat(ProcessEndText(report.processEnd), " ")
                          : std::string(),
                      "Replacing the start-up file was interrupted.", where,
                      "The start-up file is either as it was or already holds the repair copy; "
                      "look at it, or run this tool again.");
    return Concat("Replacing the start-up file has not finished: the drive does not answer, so "
                  "the tool stopped waiting for it.",
                  where,
                  "The start-up file is either as it was or already holds the repair copy. As "
                  "soon as the drive answers, the tool records which in its log (standard error, "
                  "kept in the system journal).");
}

// What a restore whose rename is done but not confirmed on disk leaves.
std::string ReplacedText(const REPLACE_REPORT& report)
{
    // The read-only mark is reported separately from the replacement, because the file can be in
    // place on a file system that does not keep the mark.
    std::string text = report.readOnlyRecorded
                           ? "The start-up file already holds the repair copy and is read-only."
                           : "The start-up file already holds the repair copy; this file system "
                             "could not mark it read-only.";
    text += " Should the computer stop before the disk has caught up, run this tool again after "
            "the restart.";
    if (!report.leftBehind.empty())
        text += Concat(Paragraph, LeftBehind(report.leftBehind));
    return text;
}

} // namespace

std::string LookUpFailureText(const LookUpFailure& failure)
{
    const char* const name =
        failure.directory == DirectoryLookUp::System ? "system directory" : "Windows directory";
    std::string why;
    const std::string reason = Reason(failure.lastError, failure.posixError);
    // A length other than zero means that the path did not fit the buffer, and the system error is
    // then left out. Both sizes count the terminating null, so one is taken off each: 300 needed
    // with a buffer of 260 reads as 299 characters, at most 259 fit.
    if (failure.neededLength != 0) {
        why = Concat("Its path needs ", std::to_string(failure.neededLength - 1),
                     " characters; at most ", std::to_string(failure.bufferSize - 1), " fit.");
    } else if (failure.installationFolder.empty()) {
        why = Concat(reason, "\nNo Windows installation was chosen; set WINEPREFIX to the folder "
                             "of the Windows installation.");
    } else {
        why = Concat(reason, "\nThe Windows installation was looked for in ",
                     VisiblePath(failure.installationFolder),
                     " (drive C: is its drive_c or dosdevices/c: folder); set WINEPREFIX to use "
                     "another.");
    }
    return Concat("System Files could not be restored.", Paragraph, "Looking up the ", name,
                  " failed.", Paragraph, "Reason: ", why, Paragraph, "Nothing was changed.");
}

bool IsCancel(const REPLACE_REPORT& report)
{
    // The stop alone decides; the state of the target is not looked at.
    return report.stop == ReplaceStop::Cancelled;
}

std::string RestoreFailureText(const REPLACE_REPORT& report)
{
    // The order of these two tests matters. A cancelled restore gets its own words even when the
    // target's state is unknown, and an unknown state must not reach the end of this function,
    // where it would be described as unchanged. A report that succeeded should not be passed in,
    // since nothing here tests for it.
    if (IsCancel(report))
        return CancelText(report);
    if (report.target == TargetState::NotKnownYet)
        return NotKnownYetText(report);

    // A replaced file can still end up here when a step after the rename failed. It changes the
    // headline and the closing part, while the middle comes from DescribeStep either way.
    const bool replaced = report.target == TargetState::Replaced;
    const StepText step = DescribeStep(report);
    std::string text = replaced ? "System Files were restored, but not confirmed on disk."
                                : "System Files could not be restored.";
    text += Concat(Paragraph, step.what);
    if (!step.where.empty())
        text += Concat(Paragraph, step.where);
    // An explanation that adds to a system error follows on the next line of the same paragraph;
    // one that stands in for the error gets a paragraph to itself.
    if (step.reason) {
        text += Concat(Paragraph, "Reason: ", Reason(report.lastError, report.posixError));
        if (!step.explanation.empty())
            text += Concat("\n", step.explanation);
    } else if (!step.explanation.empty()) {
        text += Concat(Paragraph, step.explanation);
    }
    return Concat(text, Paragraph, replaced ? ReplacedText(report) : Unchanged(report));
}

std::string RestoredWarningText(const REPLACE_REPORT& report)
{
    std::vector<std::string> warnings;
    // These warnings belong to a restore that went through, so neither counts as a failure. With
    // none of them the result is empty, which Detail in the record relies on to leave out its
    // separator.
    if (!report.readOnlyRecorded)
        warnings.push_back(Concat(
            "This file system could not mark the new start-up file read-only:", Paragraph,
            Where(report.targetPath, report.targetHostPath), Paragraph,
            "It holds the repair copy, but other programs can change it, and a later restore "
            "will replace it without asking."));
    if (!report.leftBehind.empty())
        warnings.push_back(LeftBehind(report.leftBehind));
    std::string text;
    // The break goes before each warning but the first, so the text neither starts nor ends with a
    // blank line.
    for (const std::string& warning : warnings)
        text += Concat(text.empty() ? "" : Paragraph, warning);
    return text;
}

std::string SignalEndLine(int signal, const REPLACE_REPORT& report)
{
    // sigabbrev_np gives the name without its prefix, "TERM" for signal 15, which makes "SIGTERM
    // during the restore: ". It returns null for a signal it has no name for, such as a real-time
    // one, and the number is used then.
    const char* abbreviation = sigabbrev_np(signal);
    std::string text = Concat(abbreviation ? Concat("SIG", abbreviation)
                                           : Concat("signal ", std::to_string(signal)),
                              " during the restore: ");
    switch (report.target) {
    case TargetState::Replaced:
        text += report.Succeeded() ? "the start-up file was restored."
                                   : "the start-up file was restored, but not confirmed on disk.";
        break;
    case TargetState::NotKnownYet:
        text += "stopped waiting; the start-up file is either as it was or holds the repair "
                "copy, which the copy records when the drive answers.";
        break;
    case TargetState::Unchanged:
        // Files left behind are a change to the folder, so "nothing was changed" is kept for an
        // empty list, as in Unchanged.
        text += report.leftBehind.empty() ? "stopped; nothing was changed."
                                          : "stopped; the start-up file was not changed.";
        // The removal is still to come only while the copy is unfinished and has a stage.
        if (!report.finished && !report.stagePath.empty())
            text += Concat(" The copy removes its temporary file ", VisiblePath(report.stagePath),
                           " when the drive answers.");
        break;
    }
    // This runs for every target state, because a restore that replaced the file can leave
    // temporary files too. The text stays on one line, unlike LeftBehind's list.
    for (const std::string& path : report.leftBehind)
        text += Concat(" Left behind: ", VisiblePath(path));
    return text;
}

std::string_view SourceProblemText(SourceProblem problem)
{
    // The views point at string literals, so they stay valid for as long as the program runs. The
    // switch has no default, which lets a compiler warn when a new problem is added without words.
    switch (problem) {
    case SourceProblem::None:
        return "";
    case SourceProblem::Folder:
        return "a folder";
    case SourceProblem::Device:
        return "a device";
    case SourceProblem::Fifo:
        return "a named pipe (FIFO)";
    case SourceProblem::Socket:
        return "a socket";
    case SourceProblem::PseudoFile:
        return "a generated file of a pseudo file system such as /proc";
    }
    return "";
}

std::string UserName(uid_t uid)
{
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    // A return of 0 with a null result means that there is no such user, so both are tested. A
    // record too large for the buffer makes the call fail and leads to the number below. The name
    // lies in the local buffer and is copied into the returned string before that goes.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_name != nullptr && *result->pw_name != '\0')
        return result->pw_name;
    // GiveBackCommand recognises a user without a name by exactly this form; change both together.
    return Concat("uid ", std::to_string(uid));
}
