#include "app/InstallationChooser.h"

#include "app/text/VisibleText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

InstallationChooser::InstallationChooser(const std::vector<WindowsInstallation>& installations,
                                         QWidget* parent)
    : QDialog(parent), list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("InstallationChooser"));
    setWindowTitle(tr("Choose Installation"));
    setModal(true);

    auto* prompt = new QLabel(tr("Several Windows installations hold a repair copy. Choose the "
                                 "one whose system files should be restored:"),
                              this);
    prompt->setWordWrap(true);
    prompt->setBuddy(list);

    list->setColumnCount(2);
    list->setHeaderLabels({tr("Installation"), tr("Folder")});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setAccessibleName(tr("Windows installations"));
    for (const WindowsInstallation& installation : installations) {
        auto* row = new QTreeWidgetItem(
            list, {QString::fromLocal8Bit(installation.name), VisiblePath(installation.folder)});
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
    choose(0);
    connect(list, &QTreeWidget::itemActivated, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(chosenIndex() >= 0);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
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
