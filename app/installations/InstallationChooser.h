#pragma once

#include "search-protocol/WindowsInstallation.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

// Asks which Windows installation to restore, even when only one was found:
// one row per installation with its name (every name of one that several
// games share, on hover when they do not all fit), the state of its start-up file and
// its folder, those whose start-up file is missing or differs first, those
// that cannot be restored (cannot be read) last (else in the order given, the
// table's); the first row that can be restored chosen and focused, so that
// Enter takes it; OK and Cancel. A row that cannot be restored is shown but
// cannot be chosen, and a line under the rows says what could not be read and
// why. Under the prompt, a note names what the
// search passed over, when it passed over something; under the rows, one line
// says how to use an installation that is not listed (WINEPREFIX). On
// opening a screen reader hears the prompt, then those lines, once each, then
// the row chosen: name, launcher, state, folder; the row again whenever the
// list takes the focus back.
class InstallationChooser : public QDialog
{
    Q_OBJECT

public:
    InstallationChooser(const std::vector<WindowsInstallation>& installations,
                        const QString& passedOverNote, QWidget* parent);

    // The row chosen, or -1 when none is.
    int chosenIndex() const;
    void choose(int index);
    // The installation of the row chosen; nullptr when none is.
    const WindowsInstallation* chosen() const;

    // The name column's text for an installation: its name, shown safely,
    // and the launcher it was found through.
    static QString ShownName(const WindowsInstallation& installation);

    // The state column's text for an installation: what its start-up file is, in words, and the
    // folder that holds it (system32, or syswow64 in a 64-bit installation). The whole path
    // shows on hover.
    static QString StateText(const WindowsInstallation& installation);

    // What the chooser says of the installations it shows and does not offer
    // because they cannot be read: each folder, what could not be read, why.
    // Empty when there are none.
    static QString CannotBeReadText(const std::vector<WindowsInstallation>& installations);

    // What the chooser says of installations it does not list.
    static QString NotListedText();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells a screen reader of the row chosen, as if the focus had just moved to it.
    void AnnounceChosenRow();
    void SizeColumn(int column, int width);

    std::vector<WindowsInstallation> rows; // in the order shown
    QTreeWidget* list;
    bool columnsSized = false;
};
