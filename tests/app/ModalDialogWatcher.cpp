#include "ModalDialogWatcher.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

ModalDialogWatcher::ModalDialogWatcher(QObject* parent) : QObject(parent), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &ModalDialogWatcher::poll);
    timer->start(20);
}

void ModalDialogWatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    Seen record;
    record.title = box->windowTitle();
    record.text = box->text();
    for (QAbstractButton* button : box->buttons())
        record.buttons << button->text();
    record.informationIcon = box->icon() == QMessageBox::Information;
    record.errorIcon = box->icon() == QMessageBox::Critical;
    const QRect screen = box->screen()->availableGeometry();
    record.centredOnScreen =
        (box->frameGeometry().center() - screen.center()).manhattanLength() <= 2;
    seen << record;
    box->buttons().constFirst()->click();
}
