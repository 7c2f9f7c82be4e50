#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Records and dismisses (with its first button, as a user pressing Enter
// would) every modal dialog the code under test opens, so that a handler
// that waits for the user runs through in a test.
class ModalDialogWatcher : public QObject
{
    Q_OBJECT

public:
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
        bool informationIcon = false;
        bool errorIcon = false;
        bool centredOverParent = false; // the window it belongs to
    };

    explicit ModalDialogWatcher(QObject* parent = nullptr);

    QList<Seen> seen;

private:
    void poll();
    QTimer* timer;
};
