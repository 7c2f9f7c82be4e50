#include "app/installations/InstallationChooser.h"

#include "text/VisibleText.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

InstallationChooser::InstallationChooser(const std::vector<WindowsInstallation>& installations,
                                         const QString& silentNote, QWidget* parent)
    : QDialog(parent), list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("InstallationChooser"));
    setWindowTitle(tr("Choose Installation"));
    // The application's font is the main form's (its message dialogs share its look); a window
    // of its own keeps the font the user's desktop asks for.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setModal(true);

    const QString promptText =
        installations.size() == 1
            ? tr("One Windows installation was found with a repair copy. Choose it to restore "
                 "its system files:")
            : tr("Several Windows installations hold a repair copy. Choose the one whose system "
                 "files should be restored:");
    auto* prompt = new QLabel(promptText, this);
    prompt->setWordWrap(true);
    prompt->setBuddy(list);
    // Spoken with the dialog's name when it opens.
    setAccessibleDescription(silentNote.isEmpty() ? promptText
                                                  : promptText + QLatin1Char(' ') + silentNote);

    list->setColumnCount(2);
    list->setHeaderLabels({tr("Installation"), tr("Folder")});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setAccessibleName(tr("Windows installations"));
    for (const WindowsInstallation& installation : installations) {
        auto* row =
            new QTreeWidgetItem(list, {ShownName(installation),
                                       QString::fromStdString(VisiblePath(installation.folder))});
        // A screen reader speaks a focused row cell by cell: the name, then the folder.
        row->setToolTip(1, row->text(1));
    }
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Wide enough for the folders where the screen allows; the end of a
    // folder tells installations apart best, so a long one loses its middle.
    list->setTextElideMode(Qt::ElideMiddle);
    int widestName = 0;
    int widestFolder = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        widestName = qMax(widestName,
                          list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(0)));
        widestFolder = qMax(
            widestFolder, list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(1)));
    }
    const int screenWidth = (parent ? parent->screen() : screen())->availableGeometry().width();
    list->setMinimumWidth(qBound(520, widestName + widestFolder + 64, screenWidth * 3 / 4));
    connect(list, &QTreeWidget::itemActivated, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(chosenIndex() >= 0);
    });
    choose(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    if (!silentNote.isEmpty()) {
        auto* note = new QLabel(silentNote, this);
        note->setObjectName(QStringLiteral("SilentPlaces"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addWidget(list);
    layout->addWidget(buttons);
    list->setFocus();
}

int InstallationChooser::chosenIndex() const
{
    return list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
}

void InstallationChooser::choose(int index)
{
    list->setCurrentItem(list->topLevelItem(index));
}

QString InstallationChooser::ShownName(const WindowsInstallation& installation)
{
    const QString name = QString::fromStdString(VisibleName(installation.name));
    if (installation.launcher.empty())
        return name;
    return name + QStringLiteral(" (") + QString::fromStdString(installation.launcher) +
           QLatin1Char(')');
}
