/*
 * Gives QLabel a display form of caption and alignment while the fields keep the values set.
 */
#include "vcl/TLabel.h"

TLabel::TLabel(QWidget* AOwner) : QLabel(AOwner)
{
    // Captions may contain paths and angle brackets: never guess rich text.
    setTextFormat(Qt::PlainText);
    // QLabel centres text vertically by default; this call moves it to the top.
    SetAlignment(taLeftJustify);
}

void TLabel::SetCaption(const QString& Value)
{
    FCaption = Value;
    QString shown = Value;
    // Pairs go first: otherwise "a\r\nb" would show two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
}

void TLabel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (Value == taRightJustify)
        horizontal = Qt::AlignRight;
    else if (Value == taCenter)
        horizontal = Qt::AlignHCenter;
    setAlignment(horizontal | Qt::AlignTop);
}
