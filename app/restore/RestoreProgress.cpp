#include "app/restore/RestoreProgress.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Progress in thousandths: a bar of bytes would overflow int past 2 GiB.
constexpr int BarSteps = 1000;

} // namespace

RestoreProgress::RestoreProgress(QWidget* parent)
    : QDialog(parent), status(new QLabel(tr("Copying the repair copy…"), this)),
      bar(new QProgressBar(this)), cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("RestoreProgress"));
    setWindowTitle(tr("Restore Files"));
    // The application's font is the main form's (its message dialogs share its look); a window
    // of its own keeps the font the user's desktop asks for.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    status->setMinimumWidth(320);
    bar->setRange(0, 0); // busy until the size is known
    bar->setTextVisible(false);
    bar->setAccessibleName(tr("Copying the repair copy"));
    cancelButton->setAutoDefault(false);
    cancelButton->setDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &RestoreProgress::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addWidget(bar);
    layout->addWidget(buttons);
}

void RestoreProgress::SetProgress(std::uint64_t copied, std::uint64_t total, bool totalKnown)
{
    if (frozen || !totalKnown)
        return;
    const QLocale locale;
    status->setText(tr("Copying the repair copy: %1 of %2")
                        .arg(locale.formattedDataSize(qint64(copied)),
                             locale.formattedDataSize(qint64(total))));
    bar->setRange(0, BarSteps);
    bar->setValue(total == 0 ? BarSteps : int(double(copied) / double(total) * BarSteps));
}

void RestoreProgress::ShowCancelling()
{
    Freeze(tr("Cancelling…"));
}

void RestoreProgress::ShowFinishing()
{
    Freeze(tr("Finishing: the new start-up file is taking its place…"));
}

void RestoreProgress::Freeze(const QString& text)
{
    frozen = true;
    status->setText(text);
    cancelButton->setEnabled(false);
}

void RestoreProgress::reject()
{
    // The window goes when the restore has stopped, not before.
    if (!frozen)
        emit cancelRequested();
}
