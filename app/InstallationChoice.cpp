#include "app/InstallationChoice.h"

#include "app/InstallationChooser.h"
#include "app/restore/RestoreRecord.h"
#include "app/text/VisibleText.h"
#include "vcl/Dialogs.h"
#include "winfile/Installations.h"
#include "winfile/SysUtils.h"

#include <QStringList>

#include <cstdlib>

namespace
{

QStringList PlacesSearched(const InstallationSearch& search)
{
    QStringList places;
    for (const std::string& place : search.placesSearched)
        places << VisiblePath(place);
    return places;
}

// The places, with the home folder written "~" so that each fits a line.
QString NoneFoundMessage(const InstallationSearch& search, const std::string& home)
{
    QStringList places = PlacesSearched(search);
    if (!home.empty() && home != "/") {
        for (QString& place : places)
            place.replace(VisiblePath(home) + QLatin1Char('/'), QStringLiteral("~/"));
    }
    return QStringLiteral(
               "System Files could not be restored.\n\n"
               "No Windows installation with a repair copy was found.\n"
               "The tool looked for C:\\windows\\repair\\autoexec.nt\n"
               "in these places (~ is %1):\n  %2\n\n"
               "To use an installation kept elsewhere, name its folder in WINEPREFIX. From a "
               "terminal:\n  WINEPREFIX=/path/to/installation quorvale-dos-repair\n"
               "In a desktop entry or menu item, as its command:\n"
               "  env WINEPREFIX=/path/to/installation quorvale-dos-repair\n\n"
               "Nothing was changed.")
        .arg(VisiblePath(home), places.join(QStringLiteral("\n  ")));
}

// The installation named by WINEPREFIX, found, or picked by the user.
std::optional<std::string> FindInstallation(QWidget* form)
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
        return std::string(prefix);

    const std::string home = HomeFolder();
    const InstallationSearch search = FindWindowsInstallations(home);
    if (search.candidates.empty()) {
        LogInstallation({}, QStringLiteral("no installation with a repair copy found; looked in "
                                           "%1; nothing changed")
                                .arg(PlacesSearched(search).join(QStringLiteral(", "))));
        MessageDlg(NoneFoundMessage(search, home), mtError, TMsgDlgButtons(mbOK), 0);
        return std::nullopt;
    }
    if (search.candidates.size() == 1)
        return search.candidates.front().folder;

    InstallationChooser chooser(search.candidates, form);
    if (chooser.exec() != QDialog::Accepted || chooser.chosenIndex() < 0) {
        LogInstallation({}, QStringLiteral("choice of installation cancelled; nothing changed"));
        return std::nullopt;
    }
    return search.candidates.at(static_cast<std::size_t>(chooser.chosenIndex())).folder;
}

} // namespace

std::optional<std::string> ChooseInstallation(QWidget* form)
{
    const std::optional<std::string> folder = FindInstallation(form);
    if (folder)
        UseWindowsInstallation(*folder);
    return folder;
}
