#include "app/installations/InstallationChooser.h"

#include "text/VisibleText.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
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

// A column's texts in the list's font: the widest advance, its header's included, and a row of
// each distinct text within a pixel of it (the style lays a text out up to a pixel wider than its
// advance).
struct ColumnTexts {
    int widest = 0;
    std::vector<QTreeWidgetItem*> widestRows;
};

ColumnTexts MeasureColumn(const QTreeWidget* list, int column)
{
    const QFontMetrics metrics = list->fontMetrics();
    std::vector<int> advances(std::size_t(list->topLevelItemCount()));
    ColumnTexts texts{metrics.horizontalAdvance(list->headerItem()->text(column)), {}};
    for (std::size_t row = 0; row < advances.size(); ++row) {
        advances[row] = metrics.horizontalAdvance(list->topLevelItem(int(row))->text(column));
        texts.widest = std::max(texts.widest, advances[row]);
    }
    QSet<QString> seen;
    for (std::size_t row = 0; row < advances.size(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(int(row));
        if (advances[row] + 1 >= texts.widest && !seen.contains(item->text(column))) {
            seen.insert(item->text(column));
            texts.widestRows.push_back(item);
        }
    }
    return texts;
}

// The width that shows each of a column's texts in full, as the style lays out a cell and a header
// section. Only the widest texts are laid out by the style: sized to its contents by the header, a
// column asked the style for every row, and again at each layout, which was most of the chooser's
// first frame with many installations. Past a few widest texts, the cell's margins of the first
// and a pixel for the layout's rounding.
int ColumnWidth(const QTreeWidget* list, int column, const ColumnTexts& texts)
{
    constexpr std::size_t laidOutAtMost = 16;
    int width = list->header()->sectionSizeHint(column);
    if (texts.widestRows.empty())
        return width;
    const auto cellWidth = [&](QTreeWidgetItem* item) {
        return list->sizeHintForIndex(list->indexFromItem(item, column)).width();
    };
    if (texts.widestRows.size() > laidOutAtMost) {
        QTreeWidgetItem* first = texts.widestRows.front();
        const int margins =
            cellWidth(first) - list->fontMetrics().horizontalAdvance(first->text(column));
        return std::max(width, texts.widest + margins + 1);
    }
    for (QTreeWidgetItem* item : texts.widestRows)
        width = std::max(width, cellWidth(item));
    return width;
}

// The application's style, but for the icons of a dialog's standard buttons, which it does not
// ask for: the style would look each up in the desktop's icon theme (parsing the theme's index),
// a third of the chooser's first frame.
class WithoutButtonIconLookUps : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The icon the style gives a standard button when the desktop's icon theme has none for it.
QIcon QtsButtonIcon(const QString& name)
{
    QIcon icon;
    for (const int size : {16, 32, 128})
        icon.addFile(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                .arg(name)
                .arg(size),
            QSize(size, size));
    return icon;
}

// OK and Cancel with the texts and mnemonics the desktop gives them; where the style shows
// icons on them, Qt's own.
QDialogButtonBox* OkAndCancel(QWidget* parent)
{
    auto* buttons = new QDialogButtonBox(parent);
    const bool withIcons =
        buttons->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, buttons);
    auto* withoutLookUps = new WithoutButtonIconLookUps;
    withoutLookUps->setParent(buttons);
    buttons->setStyle(withoutLookUps);
    buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setStyle(nullptr);
    if (withIcons) {
        buttons->button(QDialogButtonBox::Ok)->setIcon(QtsButtonIcon(QStringLiteral("ok")));
        buttons->button(QDialogButtonBox::Cancel)->setIcon(QtsButtonIcon(QStringLiteral("cancel")));
    }
    return buttons;
}

QString NameList(const std::vector<std::string>& names)
{
    QStringList lines;
    for (const std::string& name : names)
        lines << QString::fromStdString(VisibleName(name));
    return lines.join(QLatin1Char('\n'));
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
    // A line that names no control: a screen reader reads it as the dialog opens, before the
    // lines below it. As the list's label it was heard only when the list took the focus, after
    // the note on installations not listed.
    QLabel* prompt = Line(promptText, QStringLiteral("Prompt"), this);

    list->setColumnCount(Columns);
    list->setHeaderLabels({tr("Installation"), tr("Start-up file"), tr("Folder")});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setAccessibleName(tr("Windows installations"));
    for (const WindowsInstallation& installation : rows) {
        auto* row =
            new QTreeWidgetItem(list, {ShownName(installation), StateText(installation),
                                       QString::fromStdString(VisiblePath(installation.folder))});
        // A long folder loses its middle; the whole shows on hover. (A screen reader speaks a
        // focused row cell by cell: the name, the state, the folder.)
        row->setToolTip(FolderColumn, row->text(FolderColumn));
        // Names that did not all fit the line (games sharing a prefix), one a line on hover.
        if (const std::vector<std::string> names = AllNames(installation); names.size() > 1)
            row->setToolTip(NameColumn, NameList(names));
        QString where = QString::fromStdString(VisiblePath(installation.startupFilePath));
        if (installation.startupFile == StartupFile::CannotBeReplaced)
            where += QLatin1Char('\n') + tr("Read-only, or a folder: a restore would refuse to "
                                            "replace it.");
        row->setToolTip(StateColumn, where);
        // Shown, so that the user knows it was seen; never chosen for a restore it cannot do.
        if (!CanBeRestored(installation.startupFile)) {
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            row->setToolTip(StateColumn, CannotBeReadText({installation}));
        }
    }
    // Wide enough for the folders where the screen allows; the end of a
    // folder tells installations apart best, so a long one loses its middle.
    list->setTextElideMode(Qt::ElideMiddle);
    list->ensurePolished();
    int wanted = 64;
    for (int column = 0; column < Columns; ++column) {
        const ColumnTexts texts = MeasureColumn(list, column);
        wanted += texts.widest;
        if (column != FolderColumn)
            SizeColumn(column, ColumnWidth(list, column, texts));
    }
    columnsSized = true;
    // Never wider than the screen allows, however few pixels it has (a small screen at 200 %).
    const int screenWidth = (parent ? parent->screen() : screen())->availableGeometry().width();
    list->setMinimumWidth(std::min(std::max(520, wanted), screenWidth * 3 / 4));
    connect(list, &QTreeWidget::itemActivated, this, [this] {
        if (chosenIndex() >= 0)
            accept();
    });

    QDialogButtonBox* buttons = OkAndCancel(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this,
            [this, ok] { ok->setEnabled(chosenIndex() >= 0); });
    choose(0);
    if (chosenIndex() < 0)
        ok->setEnabled(false);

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
    list->installEventFilter(this);
    list->setFocus();
}

bool InstallationChooser::eventFilter(QObject* watched, QEvent* event)
{
    // Taking the focus, the view tells a screen reader of its current row first and of itself
    // after, so the list was heard and the row never was. Told again once the view's own focus
    // is out, the row is what the user hears last, as after an arrow key.
    if (watched == list && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, &InstallationChooser::AnnounceChosenRow,
                                  Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void InstallationChooser::AnnounceChosenRow()
{
    const QModelIndex current = list->currentIndex();
    if (!QAccessible::isActive() || !list->hasFocus() || !current.isValid())
        return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(list, QAccessible::Focus);
    focus.setChild(view->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

void InstallationChooser::SizeColumn(int column, int width)
{
    // Fixed, as the column sized to its contents was: its texts are shown in full, and the user
    // has nothing to drag.
    list->header()->setSectionResizeMode(column, QHeaderView::Fixed);
    list->header()->resizeSection(column, width);
}

void InstallationChooser::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (columnsSized &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        for (const int column : {NameColumn, StateColumn})
            SizeColumn(column, ColumnWidth(list, column, MeasureColumn(list, column)));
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

QString InstallationChooser::StateText(const WindowsInstallation& installation)
{
    QString words;
    switch (installation.startupFile) {
    case StartupFile::Missing:
        words = tr("Missing");
        break;
    case StartupFile::Differs:
        words = tr("Differs from the repair copy");
        break;
    case StartupFile::Same:
        words = tr("Same as the repair copy");
        break;
    case StartupFile::NoRepairCopy:
        words = tr("No repair copy");
        break;
    case StartupFile::CannotBeRead:
        words = tr("Cannot be read");
        break;
    case StartupFile::CannotBeReplaced:
        words = tr("Cannot be replaced");
        break;
    }
    // In a 64-bit installation the file a restore replaces is syswow64's, whatever system32
    // holds: the folder says which.
    const std::string_view path = installation.startupFilePath;
    const std::size_t nameStart = path.rfind('/');
    const std::size_t folderStart = nameStart == std::string_view::npos || nameStart == 0
                                        ? std::string_view::npos
                                        : path.rfind('/', nameStart - 1);
    if (folderStart == std::string_view::npos)
        return words;
    const std::string folder =
        VisiblePath(path.substr(folderStart + 1, nameStart - folderStart - 1));
    return tr("%1 (in %2)").arg(words, QString::fromStdString(folder));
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
