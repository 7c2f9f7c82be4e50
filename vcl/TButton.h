#pragma once

#include "Controls.h"

#include <QPushButton>

// A push button. Space or Enter clicks the focused button, which shows the default-button look
// while it has the focus. OnClick is emitted for every click with the button as Sender.
class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag MEMBER FTag)
    Q_PROPERTY(int Left READ x WRITE SetLeft)
    Q_PROPERTY(int Top READ y WRITE SetTop)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Vcl::TCursor Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(int TabOrder MEMBER FTabOrder)
    Q_PROPERTY(bool Default MEMBER FDefault)
    Q_PROPERTY(bool Cancel MEMBER FCancel)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Cursor", "crDefault")
    Q_CLASSINFO("default:Default", "false")
    Q_CLASSINFO("default:Cancel", "false")

public:
    explicit TButton(QWidget* AOwner);

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    void SetLeft(int Value) { Vcl::SetLeft(this, Value); }
    void SetTop(int Value) { Vcl::SetTop(this, Value); }
    void SetWidth(int Value) { Vcl::SetWidth(this, Value); }
    void SetHeight(int Value) { Vcl::SetHeight(this, Value); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    // Enter anywhere in the form clicks a Default button, Esc a Cancel button.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }

signals:
    void OnClick(QObject* Sender);

private:
    int FTag = 0;
    TCursor FCursor = crDefault;
    int FTabOrder = 0;
    bool FDefault = false;
    bool FCancel = false;
};
