#include "ModalDialogWatcher.h"

#include "vcl/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

ModalDialogWatcher::ModalDialogWatcher(QObject* parent) : QObject(parent), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &ModalDialogWatcher::poll);
    timer->start(20);
}

void ModalDialogWatcher::poll()
{
    auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    Seen record;
    record.title = box->windowTitle();
    record.text = box->Text();
    for (QAbstractButton* button : box->Buttons())
        record.buttons << button->text();
    // The icon as a screen reader names it.
    const QString icon = box->IconLabel()->accessibleName();
    record.informationIcon = icon == QLatin1String("Information");
    record.errorIcon = icon == QLatin1String("Error");
    const QWidget* parent = box->parentWidget();
    record.centredOverParent =
        parent && parent->isVisible() &&
        (box->frameGeometry().center() - parent->frameGeometry().center()).manhattanLength() <= 2;
    seen << record;
    box->Buttons().constFirst()->click();
}
