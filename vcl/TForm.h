#pragma once

#include "Controls.h"

#include <QPointer>
#include <QWidget>

class TFont;
Q_MOC_INCLUDE("TFont.h")

// A top-level window built from a form description.
//
// A derived window class calls InitInheritedComponent() at the end of its own constructor:
// it reads the description resource named after the class in capitals (TForm1 -> ":/TFORM1"),
// creates the components, applies the tab order and scales to the screen density. The base
// constructor cannot do it because the derived class is not constructed yet at that point.
//
// Density: geometry and font heights in the description hold at PixelsPerInch (96). Qt's
// high-DPI scaling stays on, so one device-independent pixel is one 96-dpi design pixel and a
// 1.5 device pixel ratio scales geometry and text together. On top of that the form applies its
// own rule in logical pixels: the font height scales by logicalDpiY / PixelsPerInch, and if the
// QFontMetrics height of the scaled font differs from that of the design font, positions,
// sizes and the client size scale by the ratio of the two. Under Qt's scaling logicalDpiY is
// 96, so the rule is the identity and nothing is scaled twice; with Qt's scaling turned off
// (QT_ENABLE_HIGHDPI_SCALING=0) on a dense screen the rule does the scaling.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag MEMBER FTag)
    Q_PROPERTY(int Left READ x WRITE SetLeft)
    Q_PROPERTY(int Top READ y WRITE SetTop)
    Q_PROPERTY(int ClientWidth READ width WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ height WRITE SetClientHeight)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(Vcl::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(Vcl::TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
    Q_PROPERTY(Vcl::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(int PixelsPerInch MEMBER FPixelsPerInch)
    Q_PROPERTY(int TextHeight MEMBER FTextHeight)
    Q_PROPERTY(bool OldCreateOrder MEMBER FOldCreateOrder)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:BorderStyle", "bsSizeable")
    Q_CLASSINFO("default:BorderIcons", "biSystemMenu,biMinimize,biMaximize")
    Q_CLASSINFO("default:Color", "clBtnFace")
    Q_CLASSINFO("default:OldCreateOrder", "false")

public:
    explicit TForm(QWidget* AOwner = nullptr);
    ~TForm() override;

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFont* Font() const { return FFont; }
    int PixelsPerInch() const { return FPixelsPerInch; }

    // Closes the window without asking; a close request from the window manager does the same.
    void Close() { close(); }

signals:
    // The window has been closed (by Close() or by the window manager).
    void Closed();

protected:
    void InitInheritedComponent();
    // Runs after the description has been read: tab order, then density scaling.
    virtual void Loaded();
    void ScaleForDensity(int ScreenPixelsPerInch);

    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ApplyTabOrder();
    void ApplyBorder();
    void SetClientSize(QSize Value);
    void ApplySizeConstraint();
    void ApplyFont();
    bool IsFixedSize() const;
    bool ClickButtonWhere(const char* Property);

    int FTag = 0;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TColor FColor = clBtnFace;
    TFont* FFont;
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    bool FOldCreateOrder = false;
    QPointer<QWidget> FFirstControl;
    bool FShown = false;
};

using TCustomForm = TForm;
