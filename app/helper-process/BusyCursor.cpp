/*
 * A single-shot timer sets the override cursor; the destructor takes it back.
 */
#include "app/helper-process/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor()
{
    delay.setSingleShot(true);
    delay.setInterval(Delay);
    connect(&delay, &QTimer::timeout, this, [this] {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        shown = true;
    });
    delay.start();
}

BusyCursor::~BusyCursor()
{
    // Override cursors stack up, so an unmatched restore would remove someone else's.
    if (shown)
        QGuiApplication::restoreOverrideCursor();
}
