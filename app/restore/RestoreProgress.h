#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// The window shown while a long restore runs: how many bytes of the repair
// copy are copied, and a Cancel button. Closing it or pressing Escape cancels
// too; it stays up, saying so, until the restore has stopped. It does not
// block the main window, whose "Quit" and close stop the restore as well.
// Cancel is no default button: Enter typed ahead for the main window must not
// cancel the restore it started.
class RestoreProgress : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreProgress(QWidget* parent = nullptr);

    // total is unknown until the first bytes are copied.
    void SetProgress(std::uint64_t copied, std::uint64_t total, bool totalKnown);
    // The restore is stopping: nothing more will change.
    void ShowCancelling();
    // The new file is taking the start-up file's place: too late to cancel.
    void ShowFinishing();

    QPushButton* CancelButton() const { return cancelButton; }

signals:
    void cancelRequested();

public slots:
    void reject() override;

private:
    void Freeze(const QString& text);

    QLabel* status;
    QProgressBar* bar;
    QPushButton* cancelButton;
    bool frozen = false;
};
