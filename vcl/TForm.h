#pragma once

#include "vcl/Published.h"

#include <QPointer>
#include <QWidget>

class TFont;
Q_MOC_INCLUDE("vcl/TFont.h")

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
//
// While the description is read, font, colour and border are only recorded; they are applied
// once when it has been read (or, for a form built in code, on the first change or show).
class TForm : public QWidget, public Vcl::TPlaced<TForm>
{
    Q_OBJECT
    VCL_PUBLISHED_COMPONENT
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

public:
    explicit TForm(QWidget* AOwner = nullptr);
    ~TForm() override;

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

    void setVisible(bool Visible) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    enum Part { FontPart = 0x1, ColorPart = 0x2, BorderPart = 0x4 };
    // Marks Parts for application; applies everything pending unless a description is being read.
    void Invalidate(int Parts);
    void ApplyPending();
    void ApplyTabOrder();
    void KeepOnScreen();
    void ApplyBorder();
    void SetClientSize(QSize Value);
    void ApplySizeConstraint();
    void ApplyFont();
    void ApplyColor();
    bool IsFixedSize() const;
    bool ClickButtonWhere(const char* Property);

    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TColor FColor = clBtnFace;
    TFont* FFont;
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    bool FOldCreateOrder = false;
    QPointer<QWidget> FFirstControl;
    bool FShown = false;
    bool FLoading = false;
    int FPending = FontPart | ColorPart | BorderPart;
};
