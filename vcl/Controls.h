#pragma once

#include <QColor>
#include <QObject>

class QWidget;

// Enumerations shared by the window classes. They live in a Qt namespace so that the form
// reader can map their key names ("taCenter", "crHandPoint", ...) through the meta-object system;
// properties must therefore name them qualified (Vcl::TCursor), code may use them unqualified.
namespace Vcl
{
Q_NAMESPACE

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

enum TCursor {
    crDefault,
    crNone,
    crArrow,
    crCross,
    crIBeam,
    crSizeNESW,
    crSizeNS,
    crSizeNWSE,
    crSizeWE,
    crUpArrow,
    crHourGlass,
    crNoDrop,
    crHSplit,
    crVSplit,
    crNo,
    crAppStart,
    crHelp,
    crHandPoint,
    crSizeAll
};
Q_ENUM_NS(TCursor)

// Named colours; the system ones follow the application palette.
enum TColor {
    clBlack,
    clWhite,
    clGray,
    clSilver,
    clRed,
    clGreen,
    clBlue,
    clBtnFace,
    clBtnText,
    clWindow,
    clWindowText,
    clHighlight,
    clHighlightText
};
Q_ENUM_NS(TColor)

// Accepted for compatibility with stored descriptions; Qt picks glyphs by Unicode anyway.
enum TFontCharset { ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET, OEM_CHARSET };
Q_ENUM_NS(TFontCharset)

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
Q_ENUM_NS(TFormBorderStyle)

enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_FLAG_NS(TBorderIcons)

QColor ToQColor(TColor Color);
void ApplyCursor(QWidget* Control, TCursor Cursor);

} // namespace Vcl

Q_DECLARE_OPERATORS_FOR_FLAGS(Vcl::TFontStyles)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vcl::TBorderIcons)

using Vcl::TAlignment;
using Vcl::TBorderIcon;
using Vcl::TBorderIcons;
using Vcl::TColor;
using Vcl::TCursor;
using Vcl::TFontCharset;
using Vcl::TFontStyle;
using Vcl::TFontStyles;
using Vcl::TFormBorderStyle;
using enum Vcl::TAlignment;
using enum Vcl::TBorderIcon;
using enum Vcl::TColor;
using enum Vcl::TCursor;
using enum Vcl::TFontCharset;
using enum Vcl::TFontStyle;
using enum Vcl::TFormBorderStyle;
