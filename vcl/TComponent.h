#pragma once

#include "vcl/Published.h"

#include <QObject>

// A non-visual part of a form. Left and Top only record where it sits in the form designer.
class TComponent : public QObject, public Vcl::TNamed<TComponent>
{
    Q_OBJECT
    VCL_PUBLISHED_COMPONENT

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
