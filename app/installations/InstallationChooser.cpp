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

#include <QStringList>

#include <algorithm>

namespace
{

enum Column { NameColumn, StateColumn, FolderColumn, Columns };

// Those the restore would change first: a start-up file that is missing or
// differs from the repair copy is the likely reason the user is here. Those
// not offered (cannot be read) last.
int Rank(StartupFile state)
{
    if (state == StartupFile::Missing || state == StartupFile::Differs)
        return 0;
    return CanBeRestored(state) ? 1 : 2;
}

std::vector<WindowsInstallation> InOrderShown(std::vector<WindowsInstallation> installations)
{
    std::stable_sort(installations.begin(), installations.end(),
                     [](const WindowsInstallation& a, const WindowsInstallation& b) {
                         return Rank(a.startupFile) < Rank(b.startupFile);
                     });
    return installations;
}

// A line of text the chooser shows as it is, wrapped to its width.
QLabel* Line(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

InstallationChooser::InstallationChooser(const std::vector<WindowsInstallation>& installations,
                                         const QString& passedOverNote, QWidget* parent)
    : QDialog(parent), rows(InOrderShown(installations)), list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("InstallationChooser"));
    setWindowTitle(tr("Choose Installation"));
    // The application's font is the main form's (its message dialogs share its look); a window
    // of its own keeps the font the user's desktop asks for.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setModal(true);

    const auto offered = std::count_if(rows.begin(), rows.end(), [](const auto& installation) {
        return CanBeRestored(installation.startupFile);
    });
    const QString promptText =
        offered == 0 ? tr("No Windows installation found can be restored: this tool cannot read "
                          "them, as said below.")
        : offered == 1
            ? tr("One Windows installation was found with a repair copy. Choose it to restore "
                 "its system files:")
            : tr("Several Windows installations hold a repair copy. Choose the one whose system "
                 "files should be restored:");
    auto* prompt = new QLabel(promptText, this);
    prompt->setWordWrap(true);
    prompt->setBuddy(list);
    // The prompt names the list, so a screen reader would not read it as a label of the dialog:
    // it is spoken with the dialog's name when it opens. The other lines name nothing and are
    // read as they are.
    setAccessibleDescription(promptText);

    list->setColumnCount(Columns);
    list->setHeaderLabels({tr("Installation"), tr("Start-up file"), tr("Folder")});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setAccessibleName(tr("Windows installations"));
    for (const WindowsInstallation& installation : rows) {
        const std::string_view state = StartupFileWord(installation.startupFile);
        auto* row = new QTreeWidgetItem(
            list, {ShownName(installation), QString::fromLatin1(state.data(), state.size()),
                   QString::fromStdString(VisiblePath(installation.folder))});
        // A long folder loses its middle; the whole shows on hover. (A screen reader speaks a
        // focused row cell by cell: the name, the state, the folder.)
        row->setToolTip(FolderColumn, row->text(FolderColumn));
        // Shown, so that the user knows it was seen; never chosen for a restore it cannot do.
        if (!CanBeRestored(installation.startupFile)) {
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            row->setToolTip(StateColumn, CannotBeReadText({installation}));
        }
    }
    list->header()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(StateColumn, QHeaderView::ResizeToContents);
    // Wide enough for the folders where the screen allows; the end of a
    // folder tells installations apart best, so a long one loses its middle.
    list->setTextElideMode(Qt::ElideMiddle);
    int wanted = 64;
    for (int column = 0; column < Columns; ++column) {
        int widest = list->fontMetrics().horizontalAdvance(list->headerItem()->text(column));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            widest =
                qMax(widest,
                     list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)));
        wanted += widest;
    }
    // Never wider than the screen allows, however few pixels it has (a small screen at 200 %).
    const int screenWidth = (parent ? parent->screen() : screen())->availableGeometry().width();
    list->setMinimumWidth(std::min(std::max(520, wanted), screenWidth * 3 / 4));
    connect(list, &QTreeWidget::itemActivated, this, [this] {
        if (chosenIndex() >= 0)
            accept();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(chosenIndex() >= 0);
    });
    choose(0);
    if (chosenIndex() < 0)
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    if (!passedOverNote.isEmpty())
        layout->addWidget(Line(passedOverNote, QStringLiteral("PassedOver"), this));
    layout->addWidget(list);
    const QString unreadable = CannotBeReadText(rows);
    if (!unreadable.isEmpty())
        layout->addWidget(Line(unreadable, QStringLiteral("CannotBeRead"), this));
    layout->addWidget(Line(NotListedText(), QStringLiteral("NotListed"), this));
    layout->addWidget(buttons);
    list->setFocus();
}

int InstallationChooser::chosenIndex() const
{
    const int index = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    return index >= 0 && CanBeRestored(rows.at(std::size_t(index)).startupFile) ? index : -1;
}

void InstallationChooser::choose(int index)
{
    QTreeWidgetItem* row = list->topLevelItem(index);
    list->setCurrentItem(row && (row->flags() & Qt::ItemIsEnabled) ? row : nullptr);
}

const WindowsInstallation* InstallationChooser::chosen() const
{
    const int index = chosenIndex();
    return index < 0 ? nullptr : &rows.at(std::size_t(index));
}

QString InstallationChooser::ShownName(const WindowsInstallation& installation)
{
    const QString name = QString::fromStdString(VisibleName(installation.name));
    if (installation.launcher.empty())
        return name;
    return name + QStringLiteral(" (") + QString::fromStdString(installation.launcher) +
           QLatin1Char(')');
}

QString InstallationChooser::CannotBeReadText(const std::vector<WindowsInstallation>& installations)
{
    QStringList lines;
    for (const WindowsInstallation& installation : installations)
        if (installation.startupFile == StartupFile::CannotBeRead)
            lines << tr("%1: %2: %3")
                         .arg(QString::fromStdString(VisiblePath(installation.folder)),
                              QString::fromStdString(VisiblePath(installation.unreadable)),
                              QString::fromStdString(installation.readError.message()));
    if (lines.isEmpty())
        return {};
    return tr("This tool cannot read what it needs of these installations, so it does not offer "
              "them for a restore:") +
           QStringLiteral("\n") + lines.join(QLatin1Char('\n'));
}

QString InstallationChooser::NotListedText()
{
    return tr("To use an installation that is not listed, start the tool as "
              "WINEPREFIX=/path/to/installation quorvale-dos-repair");
}
