#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// The modal window shown while a long restore runs: how many bytes of the
// repair copy are copied, and a Cancel button. Closing it or pressing Escape
// cancels too; it stays up, saying so, until the restore has stopped.
class RestoreProgress : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreProgress(QWidget* parent = nullptr);

    // total is unknown until the first bytes are copied.
    void SetProgress(std::uint64_t copied, std::uint64_t total, bool totalKnown);
    void ShowCancelling();

    QPushButton* CancelButton() const { return cancelButton; }

signals:
    void cancelRequested();

public slots:
    void reject() override;

private:
    QLabel* status;
    QProgressBar* bar;
    QPushButton* cancelButton;
    bool cancelling = false;
};
