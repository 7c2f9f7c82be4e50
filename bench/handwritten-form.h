// The tool's window written directly against Qt Widgets, with no form
// description and no window layer: same geometry, caption, font, label and
// buttons. Shared by the first-frame twin and the Qt middle floor.
#pragma once

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

struct HandwrittenForm {
    QPushButton* restore;
    QPushButton* quit;
};

inline HandwrittenForm BuildHandwrittenForm(QWidget& window)
{
    window.setWindowTitle(QStringLiteral("Quorvale 16Bit DOS Subsystem Repair Tool"));
    QFont font(QStringLiteral("Liberation Sans Narrow"));
    font.setPixelSize(11);
    window.setFont(font);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.move(273, 212);
    window.setFixedSize(411, 163);

    auto* label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(19, 24, 373, 52);
    label->setText(QStringLiteral(
        "This tool will restore the 16Bit DOS Subsystem to proper working order.\n\n"
        "After restoring system files your computer will be re-started. Make sure any open\n"
        "applications are closed before clicking the Restore button."));

    auto* restore = new QPushButton(QStringLiteral("Restore Files"), &window);
    restore->setGeometry(81, 112, 113, 25);
    auto* quit = new QPushButton(QStringLiteral("Quit"), &window);
    quit->setGeometry(217, 112, 113, 25);
    for (QPushButton* button : {restore, quit}) {
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    restore->setFocus(Qt::ActiveWindowFocusReason);
    return {restore, quit};
}
