#pragma once

#include "Controls.h"

#include <QLabel>

// Static text. Caption may hold CR LF line breaks; it reads back exactly as it was set.
class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag MEMBER FTag)
    Q_PROPERTY(int Left READ x WRITE SetLeft)
    Q_PROPERTY(int Top READ y WRITE SetTop)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Vcl::TCursor Cursor READ Cursor WRITE SetCursor)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:Cursor", "crDefault")

public:
    explicit TLabel(QWidget* AOwner);

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    void SetLeft(int Value) { Vcl::SetLeft(this, Value); }
    void SetTop(int Value) { Vcl::SetTop(this, Value); }
    void SetWidth(int Value) { Vcl::SetWidth(this, Value); }
    void SetHeight(int Value) { Vcl::SetHeight(this, Value); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

private:
    int FTag = 0;
    QString FCaption;
    TAlignment FAlignment = taLeftJustify;
    TCursor FCursor = crDefault;
};
