#pragma once

#include "vcl/Published.h"

#include <QObject>

// A non-visual part of a form. Left and Top only record where it sits in the form designer.
// Classes declare the defaults of their properties with Q_CLASSINFO("default:<Property>", "...");
// the form writer leaves out values equal to their default.
class TComponent : public QObject, public Vcl::TNamed<TComponent>
{
    Q_OBJECT
    VCL_PUBLISHED_COMPONENT
    Q_CLASSINFO("default:Left", "0")
    Q_CLASSINFO("default:Top", "0")

public:
    explicit TComponent(QObject* AOwner);
    ~TComponent() override;

    int Left() const { return FLeft; }
    void SetLeft(int Value) { FLeft = Value; }
    int Top() const { return FTop; }
    void SetTop(int Value) { FTop = Value; }

private:
    int FLeft = 0;
    int FTop = 0;
};

// The default declared for Property by Meta or one of its base classes; a null string when
// none is declared.
QString DeclaredDefault(const QMetaObject& Meta, const char* Property);
