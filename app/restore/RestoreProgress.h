#pragma once

#include <QProgressDialog>

#include <cstdint>

class QPushButton;

// The window shown while a long restore runs: how many bytes of the repair
// copy are copied, and Cancel. Escape and the window manager's close cancel
// too; it stays up, saying so, until the restore has stopped. It does not
// block the main window, whose "Quit" and close stop the restore as well.
// Cancel is no default button: Enter typed ahead for the main window must not
// cancel the restore it started. canceled() asks for the stop.
class RestoreProgress : public QProgressDialog
{
    Q_OBJECT

public:
    explicit RestoreProgress(QWidget* parent = nullptr);

    // total is unknown until the copy has begun.
    void SetProgress(std::uint64_t copied, std::uint64_t total, bool totalKnown);
    // The restore is stopping: nothing more will change.
    void ShowCancelling();
    // The new file is taking the start-up file's place: too late to cancel.
    void ShowFinishing();

    QPushButton* CancelButton() const { return cancelButton; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Freeze(const QString& text);

    QPushButton* cancelButton;
    bool frozen = false;
};
