#pragma once

#include "vcl/Controls.h"

#include <QString>
#include <QWidget>

// What every class of this layer publishes, declared once. The classes root on different Qt
// bases (QObject, QWidget, QPushButton, QLabel), so the shared part is a mixin holding the
// accessors and a macro holding the property declarations, which moc expands in place.
//
// Usage: class TButton : public QPushButton, public Vcl::TControl<TButton>
//        { Q_OBJECT VCL_PUBLISHED_CONTROL ... };

#define VCL_PUBLISHED_COMPONENT                                                                    \
    Q_PROPERTY(QString Name READ Name WRITE SetName)                                               \
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)                                                      \
    Q_PROPERTY(int Left READ Left WRITE SetLeft)                                                   \
    Q_PROPERTY(int Top READ Top WRITE SetTop)

#define VCL_PUBLISHED_CONTROL                                                                      \
    VCL_PUBLISHED_COMPONENT                                                                        \
    Q_PROPERTY(int Width READ Width WRITE SetWidth)                                                \
    Q_PROPERTY(int Height READ Height WRITE SetHeight)                                             \
    Q_PROPERTY(Vcl::TCursor Cursor READ Cursor WRITE SetCursor)

namespace Vcl
{

// Name and Tag of a QObject-derived Self.
template <class Self> class TNamed
{
public:
    QString Name() const { return static_cast<const Self*>(this)->objectName(); }
    void SetName(const QString& Value) { static_cast<Self*>(this)->setObjectName(Value); }
    // A number the program may attach to the object; this layer never reads it.
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

private:
    int FTag = 0;
};

// Left and Top of a widget: its position in its parent, or on the screen for a window.
template <class Self> class TPlaced : public TNamed<Self>
{
public:
    int Left() const { return Widget().x(); }
    void SetLeft(int Value) { Widget().move(Value, Widget().y()); }
    int Top() const { return Widget().y(); }
    void SetTop(int Value) { Widget().move(Widget().x(), Value); }

protected:
    QWidget& Widget() { return *static_cast<Self*>(this); }
    const QWidget& Widget() const { return *static_cast<const Self*>(this); }
};

// A child control: position, size and the mouse cursor over it.
template <class Self> class TControl : public TPlaced<Self>
{
public:
    int Width() const { return this->Widget().width(); }
    void SetWidth(int Value) { this->Widget().resize(Value, this->Widget().height()); }
    int Height() const { return this->Widget().height(); }
    void SetHeight(int Value) { this->Widget().resize(this->Widget().width(), Value); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value)
    {
        FCursor = Value;
        ApplyCursor(&this->Widget(), Value);
    }

private:
    TCursor FCursor = crDefault;
};

} // namespace Vcl
