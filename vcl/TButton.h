#pragma once

#include "vcl/Published.h"

#include <QPushButton>

// A push button. Space or Enter clicks the focused button, which shows the default-button look
// while it has the focus. OnClick is emitted for every click with the button as Sender.
class TButton : public QPushButton, public Vcl::TControl<TButton>
{
    Q_OBJECT
    VCL_PUBLISHED_CONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int TabOrder MEMBER FTabOrder)
    Q_PROPERTY(bool Default MEMBER FDefault)
    Q_PROPERTY(bool Cancel MEMBER FCancel)

public:
    explicit TButton(QWidget* AOwner);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    // Enter clicks a Default button and Esc a Cancel button when the focused control leaves
    // the key alone; a focused button takes Enter itself.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }

signals:
    void OnClick(QObject* Sender);

private:
    int FTabOrder = 0;
    bool FDefault = false;
    bool FCancel = false;
};
