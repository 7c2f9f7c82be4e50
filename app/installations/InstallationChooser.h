#pragma once

#include "search/Installations.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

// Asks which Windows installation to restore: one row per installation with
// its name and folder, the first chosen, OK and Cancel. A note under the
// prompt names the places that did not answer, when some did not. On opening
// a screen reader hears the prompt (the dialog's description) and the row
// chosen, name and folder.
class InstallationChooser : public QDialog
{
    Q_OBJECT

public:
    InstallationChooser(const std::vector<WindowsInstallation>& installations,
                        const QString& silentNote, QWidget* parent);

    // The row chosen, or -1 when none is.
    int chosenIndex() const;
    void choose(int index);

    // The name column's text for an installation: its name, shown safely,
    // and the launcher it was found through.
    static QString ShownName(const WindowsInstallation& installation);

private:
    QTreeWidget* list;
};
