#include "app/installations/InstallationChoice.h"

#include "app/installations/InstallationChooser.h"
#include "app/installations/SearchTask.h"
#include "app/worker/BusyCursor.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"
#include "vcl/Dialogs.h"
#include "winfile/SysUtils.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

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
    const std::string prefix = home.empty() || home == "/" ? std::string() : home + '/';
    for (const std::string& path : paths)
        shown << (!prefix.empty() && path.starts_with(prefix)
                      ? QStringLiteral("~/") + Visible(path.substr(prefix.size()))
                      : Visible(path));
    return shown;
}

QString SilentText(const std::vector<std::string>& silent, const std::string& home)
{
    if (silent.empty())
        return {};
    return QStringLiteral("These places did not answer within %1 seconds and were passed over:"
                          "\n  %2\n\n")
        .arg(kSilenceBound.count())
        .arg(Shown(silent, home).join(QStringLiteral("\n  ")));
}

QString NoneFoundMessage(const SearchRoots& roots, const std::vector<std::string>& silent)
{
    QStringList places;
    for (const std::string& place : PlacesSearched(roots))
        places << Visible(place);
    QStringList notSearched;
    for (const char* place : kNotSearched)
        notSearched << QString::fromUtf8(place);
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
             SilentText(silent, roots.home), notSearched.join(QStringLiteral("; ")));
}

// What a screen reader says of it: the visible text names some thirty places.
QString NoneFoundSpoken(const std::vector<std::string>& silent)
{
    return QStringLiteral("System Files could not be restored. No Windows installation with a "
                          "repair copy was found in the places searched%1. To use one kept "
                          "elsewhere, start the tool with WINEPREFIX set to its folder. Nothing "
                          "was changed.")
        .arg(silent.empty() ? QString()
                            : QStringLiteral("; %1 of them did not answer").arg(silent.size()));
}

QString FailureReason(int error)
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : QStringLiteral("its search process ended unexpectedly");
}

QString FailedMessage(int error)
{
    return QStringLiteral("System Files could not be restored.\n\n"
                          "The tool could not look for Windows installations: %1.\n\n"
                          "Nothing was changed.")
        .arg(FailureReason(error));
}

// Whether a look ended with nothing to go on; says why where it must.
bool Stopped(const LookResult& look, const std::string& folder)
{
    switch (look.end) {
    case LookResult::End::Done:
        return false;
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
                                    .arg(FailureReason(look.error)));
        MessageDlg(FailedMessage(look.error), mtError, TMsgDlgButtons(mbOK), 0);
        return true;
    }
    }
    return true;
}

// The installation named by WINEPREFIX, found, or picked by the user.
std::optional<std::string> FindInstallation(QWidget* form)
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
        return std::string(prefix);

    const SearchRoots roots = SearchRoots::ForHome(HomeFolder());
    LookResult search;
    {
        BusyCursor busy;
        search = SearchInHelper(roots, form);
    }
    if (Stopped(search, {}))
        return std::nullopt;
    const std::vector<WindowsInstallation>& found = search.found;
    if (found.empty()) {
        QStringList places;
        for (const std::string& place : PlacesSearched(roots))
            places << Visible(place);
        LogInstallation(
            {}, QStringLiteral("no installation with a repair copy found; looked in "
                               "%1%2; nothing changed")
                    .arg(places.join(QStringLiteral(", ")),
                         search.silent.empty()
                             ? QString()
                             : QStringLiteral("; did not answer: ") +
                                   Shown(search.silent, roots.home).join(QStringLiteral(", "))));
        MessageDlg(NoneFoundMessage(roots, search.silent), mtError, TMsgDlgButtons(mbOK), 0,
                   NoneFoundSpoken(search.silent));
        return std::nullopt;
    }
    // With places passed over, even one installation is offered, not taken:
    // the one wanted may be among those that did not answer.
    if (found.size() == 1 && search.silent.empty())
        return found.front().folder;

    InstallationChooser chooser(found, SilentText(search.silent, roots.home).trimmed(), form);
    if (chooser.exec() != QDialog::Accepted || chooser.chosenIndex() < 0) {
        LogInstallation({}, QStringLiteral("choice of installation cancelled; nothing changed"));
        return std::nullopt;
    }
    return found.at(static_cast<std::size_t>(chooser.chosenIndex())).folder;
}

} // namespace

std::optional<std::string> ChooseInstallation(QWidget* form)
{
    // "Restore Files" pressed again while the first press still looks.
    static bool choosing = false;
    if (choosing)
        return std::nullopt;
    choosing = true;
    const struct Reset {
        ~Reset() { choosing = false; }
    } reset;

    const std::optional<std::string> folder = FindInstallation(form);
    if (folder)
        UseWindowsInstallation(*folder);
    return folder;
}
