#pragma once

#include "vcl/Published.h"

#include <QLabel>

// Static text. Caption may hold CR LF line breaks; it reads back exactly as it was set.
class TLabel : public QLabel, public Vcl::TControl<TLabel>
{
    Q_OBJECT
    VCL_PUBLISHED_CONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)

public:
    explicit TLabel(QWidget* AOwner);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

private:
    QString FCaption;
    TAlignment FAlignment = taLeftJustify;
};
