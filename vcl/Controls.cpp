/*
 * Turns the toolkit-neutral colour and cursor names into Qt's own: fixed colours map to constants,
 * system colours are read from the application palette, and cursor shapes come from a table.
 */
#include "vcl/Controls.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace Vcl
{

QColor ToQColor(TColor Color)
{
    // Read afresh on each call, so a colour obtained earlier does not change with the palette; ask
    // again after a palette change.
    const QPalette palette = QApplication::palette();
    switch (Color) {
    case clBlack:
        return Qt::black;
    case clWhite:
        return Qt::white;
    case clGray:
        return Qt::gray;
    case clSilver:
        return QColor(0xc0, 0xc0, 0xc0);
    case clRed:
        return Qt::red;
    case clGreen:
        // Qt::green would be the bright 00ff00; darkGreen is 008000.
        return Qt::darkGreen;
    case clBlue:
        return Qt::blue;
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clHighlight:
        return palette.color(QPalette::Highlight);
    case clHighlightText:
        return palette.color(QPalette::HighlightedText);
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return palette.color(QPalette::WindowText);
}

void ApplyCursor(QWidget* Control, TCursor Cursor)
{
    static const QHash<TCursor, Qt::CursorShape> shapes = {
        {crNone, Qt::BlankCursor},
        {crArrow, Qt::ArrowCursor},
        {crCross, Qt::CrossCursor},
        {crIBeam, Qt::IBeamCursor},
        {crSizeNESW, Qt::SizeBDiagCursor},
        {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor},
        {crSizeWE, Qt::SizeHorCursor},
        {crUpArrow, Qt::UpArrowCursor},
        {crHourGlass, Qt::WaitCursor},
        {crNoDrop, Qt::ForbiddenCursor},
        {crHSplit, Qt::SplitHCursor},
        {crVSplit, Qt::SplitVCursor},
        {crNo, Qt::ForbiddenCursor},
        {crAppStart, Qt::BusyCursor},
        {crHelp, Qt::WhatsThisCursor},
        {crHandPoint, Qt::PointingHandCursor},
        {crSizeAll, Qt::SizeAllCursor},
    };
    // crDefault has no table entry: unsetting lets the widget inherit its parent's cursor, while a
    // set arrow would override it.
    if (Cursor == crDefault)
        Control->unsetCursor();
    else
        Control->setCursor(shapes.value(Cursor, Qt::ArrowCursor));
}

} // namespace Vcl
