#pragma once

#include "winfile/Installations.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

// Asks which of several Windows installations to restore: one row per
// installation with its name and folder, the first chosen, OK and Cancel.
class InstallationChooser : public QDialog
{
    Q_OBJECT

public:
    InstallationChooser(const std::vector<WindowsInstallation>& installations, QWidget* parent);

    // The row chosen, or -1 when none is.
    int chosenIndex() const;
    void choose(int index);

private:
    QTreeWidget* list;
};
