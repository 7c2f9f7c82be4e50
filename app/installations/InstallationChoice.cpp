/*
 * Settles which folder a restore works on and, when there is none, records why.
 * ChooseInstallation() lets one call through at a time and hands the result to the Windows-file
 * layer. FindInstallation() takes the steps in order: the environment variable, the search in a
 * helper, then the chooser. Between the last two, Stopped() sorts the ways a search can end into
 * those that go on and those that end the choice. The remaining functions build the texts, often
 * the same facts twice: on one line for the record, on several for a dialog.
 */
#include "app/installations/InstallationChoice.h"

#include "app/helper-process/BusyCursor.h"
#include "app/installations/InstallationChooser.h"
#include "app/installations/Listing.h"
#include "app/installations/SearchTask.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"
#include "vcl/Dialogs.h"
#include "winfile/SysUtils.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

#include <sys/wait.h>

namespace
{

// The line on standard error for what became of the choice.
void LogInstallation(const std::string& folder, const QString& what)
{
    const std::string line = what.toStdString();
    WriteRecordLine(folder.empty() ? line : Concat(InstallationPart(folder), ": ", line));
}

// A path by the one visible-text rule, as the window shows it.
QString Visible(const std::string& path)
{
    return QString::fromStdString(VisiblePath(path));
}

// Paths as the user reads them, the home folder written "~" so that each fits a line.
QStringList Shown(const std::vector<std::string>& paths, const std::string& home)
{
    QStringList shown;
    // With home "/home/ann" the prefix is "/home/ann/", so "/home/ann/.wine" becomes "~/.wine"
    // while "/home/anna/x" stays whole. An empty home must give no prefix: a lone "/" would put
    // "~" before every absolute path.
    const std::string prefix = home.empty() || home == "/" ? std::string() : home + '/';
    for (const std::string& path : paths)
        shown << (!prefix.empty() && path.starts_with(prefix)
                      ? QStringLiteral("~/") + Visible(path.substr(prefix.size()))
                      : Visible(path));
    return shown;
}

// One part of the note: its heading, then the paths, each on a line of its own.
QString NotePart(const QString& heading, const std::vector<std::string>& paths,
                 const std::string& home)
{
    // join() puts its separator only between paths, so the heading brings the first one. An empty
    // list would leave a bare indent; PassedOverNote() asks only when there are paths.
    return heading + QStringLiteral("\n  ") + Shown(paths, home).join(QStringLiteral("\n  "));
}

// Each file passed over, as the user reads it, and why: "~/x.vdf: larger than 64 MiB".
QStringList UnreadFiles(const std::vector<UnreadFile>& files, const std::string& home)
{
    QStringList shown;
    for (const UnreadFile& file : files)
        shown << Shown({file.path}, home).front() + QStringLiteral(": ") +
                     QString::fromStdString(UnreadFileReason(file));
    return shown;
}

QString NoneFoundMessage(const SearchRoots& roots, const LookResult& look)
{
    QStringList places;
    for (const std::string& place : PlacesSearched(roots))
        places << Visible(place);
    QStringList notSearched;
    for (const char* place : kNotSearched)
        notSearched << QString::fromUtf8(place);
    // The note brings its own blank line below, so that an empty one leaves no gap. All four texts
    // go into a single arg() call, which does not look for markers in what it inserts: a "%1" in a
    // folder's name stays as it is.
    const QString passedOver = PassedOverNote(look.silent, look.notRead, roots.home);
    return QStringLiteral(
               "System Files could not be restored.\n\n"
               "No Windows installation with a repair copy was found.\n"
               "The tool looked for C:\\windows\\repair\\autoexec.nt\n"
               "in these places (~ is %1):\n  %2\n\n%3"
               "Not searched: %4.\n\n"
               "To use an installation kept elsewhere, name its folder in WINEPREFIX. From a "
               "terminal:\n  WINEPREFIX=/path/to/installation quorvale-dos-repair\n"
               "In a desktop entry or menu item, as its command:\n"
               "  env WINEPREFIX=/path/to/installation quorvale-dos-repair\n\n"
               "Nothing was changed.")
        .arg(Visible(roots.home), places.join(QStringLiteral("\n  ")),
             passedOver.isEmpty() ? QString() : passedOver + QStringLiteral("\n\n"),
             notSearched.join(QStringLiteral("; ")));
}

// What a screen reader says of it: the visible text names nearly forty places.
QString NoneFoundSpoken(const LookResult& look)
{
    // Each fragment starts with its own "; ", so the sentence reads on whichever are present. Two
    // silent places and one unread file give "in the places searched; 2 of them did not answer; 1
    // of the launchers' files could not be read."
    QString passedOver;
    if (!look.silent.empty())
        passedOver += QStringLiteral("; %1 of them did not answer").arg(look.silent.size());
    if (!look.notRead.empty())
        passedOver += QStringLiteral("; %1 of the launchers' files could not be read")
                          .arg(look.notRead.size());
    return QStringLiteral("System Files could not be restored. No Windows installation with a "
                          "repair copy was found in the places searched%1. To use one kept "
                          "elsewhere, start the tool with WINEPREFIX set to its folder. Nothing "
                          "was changed.")
        .arg(passedOver);
}

QString FailedMessage(int error)
{
    return QStringLiteral("System Files could not be restored.\n\n"
                          "The tool could not look for Windows installations: %1.\n\n"
                          "Nothing was changed.")
        .arg(SearchFailureReason(error));
}

// A search that ended before it was done and found nothing to offer.
QString EndedMessage(int waitStatus)
{
    QString how = SearchEndedText(waitStatus);
    // The text opens a sentence here, but starts in lower case because the record uses it
    // mid-line. It is never empty, so there is a first letter to change.
    how[0] = how[0].toUpper();
    return QStringLiteral("System Files could not be restored.\n\n"
                          "%1. It had found no Windows installation with a repair copy until "
                          "then.\n\nNothing was changed.")
        .arg(how);
}

// Whether a look ended with nothing to go on; says why where it must.
bool Stopped(const LookResult& look, const std::string& folder)
{
    switch (look.end) {
    // Also when nothing was found: FindInstallation() reports that itself, with the places
    // searched.
    case LookResult::End::Done:
        return false;
    case LookResult::End::HelperEnded:
        if (!look.found.empty())
            return false; // what it found is offered, with how the search ended
        LogInstallation(folder, QStringLiteral("%1, before it had found an installation with a "
                                               "repair copy; nothing changed")
                                    .arg(SearchEndedText(look.waitStatus)));
        MessageDlg(EndedMessage(look.waitStatus), mtError, TMsgDlgButtons(mbOK), 0);
        return true;
    // No dialog for this end or the next: the user brought it about and needs no telling, so only
    // the record gets a line.
    case LookResult::End::Cancelled:
        LogInstallation(folder, QStringLiteral("search cancelled; nothing changed"));
        return true;
    case LookResult::End::WindowClosed:
        LogInstallation(folder, QStringLiteral("search stopped: the window was closed; "
                                               "nothing changed"));
        return true;
    case LookResult::End::Failed: {
        LogInstallation(folder, QStringLiteral("could not look for Windows installations: %1; "
                                               "nothing changed")
                                    .arg(SearchFailureReason(look.error)));
        MessageDlg(FailedMessage(look.error), mtError, TMsgDlgButtons(mbOK), 0);
        return true;
    }
    }
    // An end not named above counts as a stop, so that no restore follows from it.
    return true;
}

// The installation named by WINEPREFIX, found, or picked by the user.
std::optional<std::string> FindInstallation(QWidget* form)
{
    // Taken as written, before any helper is started; whether the folder exists is not checked
    // here.
    if (std::optional<std::string> prefix = WinePrefixFolder())
        return prefix;

    // Kept for the whole call: the messages list their places from the same roots the search was
    // given, and shorten paths by the same home.
    const SearchRoots roots = SearchRoots::ForHome(HomeFolder());
    LookResult search;
    {
        // The inner block ends the busy pointer as soon as the search returns; otherwise it could
        // still show over the dialogs below.
        BusyCursor busy;
        search = SearchInHelper(roots, form);
    }
    // Must come before the test for an empty list: a search that failed or was cancelled may have
    // found nothing either, and would be reported as having looked everywhere.
    if (Stopped(search, {}))
        return std::nullopt;
    const std::vector<WindowsInstallation>& found = search.found;
    // Only a search that ran to its end gets here with an empty list, as Stopped() has dealt with
    // the others.
    if (found.empty()) {
        QStringList places;
        for (const std::string& place : PlacesSearched(roots))
            places << Visible(place);
        QString passedOver;
        if (!search.silent.empty())
            passedOver += QStringLiteral("; did not answer: ") +
                          Shown(search.silent, roots.home).join(QStringLiteral(", "));
        if (!search.notRead.empty())
            passedOver += QStringLiteral("; passed over: ") +
                          UnreadFiles(search.notRead, roots.home).join(QStringLiteral(", "));
        LogInstallation({}, QStringLiteral("no installation with a repair copy found; looked in "
                                           "%1%2; nothing changed")
                                .arg(places.join(QStringLiteral(", ")), passedOver));
        MessageDlg(NoneFoundMessage(roots, search), mtError, TMsgDlgButtons(mbOK), 0,
                   NoneFoundSpoken(search));
        return std::nullopt;
    }
    // These stay in the list: the chooser shows them disabled, with the reason, and does not let
    // them be chosen.
    for (const WindowsInstallation& installation : found)
        if (installation.startupFile == StartupFile::CannotBeRead)
            WriteRecordLine(CannotBeReadLine(installation));
    for (const std::string& line : PassedOverLines(search))
        WriteRecordLine(line);
    // Even one is offered, not taken: the one wanted may be elsewhere (a
    // place not searched, or passed over), and the user sees which this is
    // before anything changes.
    QString note = PassedOverNote(search.silent, search.notRead, roots.home);
    // Stopped() let this end pass only because something had been found.
    if (search.end == LookResult::End::HelperEnded) {
        QString how = SearchEndedText(search.waitStatus);
        how[0] = how[0].toUpper();
        LogInstallation({}, QStringLiteral("%1; the installations found until then are offered")
                                .arg(SearchEndedText(search.waitStatus)));
        // How the search ended goes above what it passed over, with a blank line between them only
        // when there is such a note.
        note = how + QStringLiteral(". Only the installations it found until then are listed.") +
               (note.isEmpty() ? QString() : QStringLiteral("\n\n") + note);
    }
    InstallationChooser chooser(found, note, form);
    // Null if the dialog was rejected, or if no row that can be restored is current; both count as
    // cancelled. The pointer leads into the chooser's own rows, so it is good only while the
    // chooser lives, and the folder is returned as a copy.
    const WindowsInstallation* chosen =
        chooser.exec() == QDialog::Accepted ? chooser.chosen() : nullptr;
    if (!chosen) {
        LogInstallation({}, QStringLiteral("choice of installation cancelled; nothing changed"));
        return std::nullopt;
    }
    return chosen->folder;
}

} // namespace

std::optional<std::string> WinePrefixFolder()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0')
        return std::nullopt;
    // Copied, because the pointer belongs to the environment and a later change there may
    // invalidate it.
    return std::string(prefix);
}

QString PassedOverNote(const std::vector<std::string>& silent,
                       const std::vector<UnreadFile>& notRead, const std::string& home)
{
    QStringList parts;
    // count() gives the bare number in the constant's own unit, so the word "seconds" holds only
    // while that unit is seconds.
    if (!silent.empty())
        parts << NotePart(QStringLiteral("These places did not answer within %1 seconds and were "
                                         "passed over:")
                              .arg(kSilenceBound.count()),
                          silent, home);
    // Not made by NotePart(), which takes plain paths: these lines carry a reason after the path
    // and are already shortened.
    if (!notRead.empty())
        parts << QStringLiteral("These launchers' files could not be read and were passed "
                                "over:\n  ") +
                     UnreadFiles(notRead, home).join(QStringLiteral("\n  "));
    return parts.join(QStringLiteral("\n\n"));
}

QString SearchFailureReason(int error)
{
    // strerror() answers in the locale's encoding, hence fromLocal8Bit(). Zero is sorted out
    // first, since its text would speak of success.
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : QStringLiteral("its search process ended unexpectedly");
}

QString SearchEndedText(int waitStatus)
{
    QString how;
    // The signal number means something only if this test holds, and the exit status only if it
    // does not. A status of 9 gives "killed by signal 9 (Killed)"; 256, with 1 in its high byte,
    // gives "exit status 1".
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        const char* description = sigdescr_np(signal);
        how = QStringLiteral("killed by signal %1").arg(signal);
        // Null for a signal the C library has no description of; the number then stands alone.
        if (description)
            how += QStringLiteral(" (%1)").arg(QString::fromUtf8(description));
    } else {
        how = QStringLiteral("exit status %1").arg(WEXITSTATUS(waitStatus));
    }
    return QStringLiteral("the search ended unexpectedly: ") + how;
}

std::optional<std::string> ChooseInstallation(QWidget* form)
{
    // "Restore Files" pressed again while the first press still looks.
    static bool choosing = false;
    // The search and the chooser handle events while they wait, so a click can enter here again on
    // the same thread before the first call has returned. The second call gets the same answer as
    // a cancelled choice, without a line in the record.
    if (choosing)
        return std::nullopt;
    choosing = true;
    // Clears the flag on every way out, an exception included. It must be made after the test
    // above: made before it, a refused second call would clear the flag while the first is still
    // choosing.
    const struct Reset {
        ~Reset() { choosing = false; }
    } reset;

    const std::optional<std::string> folder = FindInstallation(form);
    // Without a folder the Windows-file layer is not called, and the caller must not go on to
    // restore.
    if (folder)
        UseWindowsInstallation(*folder);
    return folder;
}
