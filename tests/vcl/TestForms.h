#pragma once

#include "vcl/TComponent.h"
#include "vcl/TForm.h"

#include <QEvent>

class TButton;
class TLabel;
Q_MOC_INCLUDE("vcl/TButton.h")
Q_MOC_INCLUDE("vcl/TLabel.h")

// A non-visual component of the program's own, with a property of its own.
class TTestPart : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Path MEMBER Path)

public:
    explicit TTestPart(QObject* AOwner) : TComponent(AOwner) {}

    QString Path;
};

// Loads ":/TTESTFORM": a dialog with a label, three buttons and a TTestPart.
class TTestForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)
    Q_PROPERTY(TButton* Button2 MEMBER Button2)
    Q_PROPERTY(TTestPart* Part1 MEMBER Part1)

public:
    explicit TTestForm(QWidget* AOwner = nullptr);

    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TTestPart* Part1 = nullptr;
    QList<QObject*> Clicks;
    // How often the font and the window flags (Qt re-parents to change them) were changed.
    int FontChanges = 0;
    int FlagChanges = 0;

    using TForm::ScaleForDensity;

protected:
    bool event(QEvent* Event) override
    {
        FontChanges += Event->type() == QEvent::FontChange;
        FlagChanges += Event->type() == QEvent::ParentChange;
        return TForm::event(Event);
    }

public slots:
    void Button1Click(QObject* Sender) { Clicks.append(Sender); }
    void Button2Click(QObject* Sender) { Clicks.append(Sender); }
};

// A form that loads nothing by itself, for feeding it descriptions.
class TBareForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TLabel* Label1 MEMBER Label1)

public:
    using TForm::TForm;
    TLabel* Label1 = nullptr;
    int Clicks = 0;

    Q_INVOKABLE void Button1Click(QObject*) { ++Clicks; }
};
