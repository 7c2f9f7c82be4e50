#include "app/restore/RestoreProgress.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace
{

// Progress in thousandths: a bar of bytes would overflow int past 2 GiB.
constexpr int BarSteps = 1000;

} // namespace

RestoreProgress::RestoreProgress(QWidget* parent)
    : QProgressDialog(parent), cancelButton(findChild<QPushButton*>())
{
    setObjectName(QStringLiteral("RestoreProgress"));
    setWindowTitle(tr("Restore Files"));
    // The application's font is the main form's (its message dialogs share its look); a window
    // of its own keeps the font the user's desktop asks for.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The restore decides when this window goes, not the dialog itself.
    setAutoReset(false);
    setAutoClose(false);
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    setMinimumDuration(0); // shown by whoever made it, once the copy has taken a while

    auto* bar = new QProgressBar(this);
    bar->setTextVisible(false);
    bar->setAccessibleName(tr("Copying the repair copy"));
    setBar(bar);
    // The dialog's own button, which its Escape shortcut stands for (one set
    // in its place would leave two shortcuts on Escape, and neither fires).
    cancelButton->setAutoDefault(false);
    cancelButton->setDefault(false);
    setLabelText(tr("Copying the repair copy…"));
    setMinimumWidth(360);
    setRange(0, 0); // busy until the size is known
}

void RestoreProgress::SetProgress(std::uint64_t copied, std::uint64_t total, bool totalKnown)
{
    if (frozen || !totalKnown)
        return;
    const QLocale locale;
    setLabelText(tr("Copying the repair copy: %1 of %2")
                     .arg(locale.formattedDataSize(qint64(copied)),
                          locale.formattedDataSize(qint64(total))));
    setRange(0, BarSteps);
    setValue(total == 0 ? BarSteps : int(double(copied) / double(total) * BarSteps));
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
    setLabelText(text);
    cancelButton->setEnabled(false);
}

void RestoreProgress::reject()
{
    if (!frozen)
        emit canceled();
}

void RestoreProgress::closeEvent(QCloseEvent* event)
{
    // The window goes when the restore has stopped, not before.
    event->ignore();
    reject();
}
