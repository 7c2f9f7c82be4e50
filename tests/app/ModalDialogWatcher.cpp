#include "ModalDialogWatcher.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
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
    // The icon as a screen reader names it.
    QString icon;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            icon = label->accessibleName();
    record.informationIcon = icon == QLatin1String("Information");
    record.errorIcon = icon == QLatin1String("Error");
    const QWidget* parent = box->parentWidget();
    record.centredOverParent =
        parent && parent->isVisible() &&
        (box->frameGeometry().center() - parent->frameGeometry().center()).manhattanLength() <= 2;
    seen << record;
    box->buttons().constFirst()->click();
}
