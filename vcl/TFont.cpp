#include "vcl/TFont.h"

#include <QHash>

TFont::TFont(QObject* Parent) : QObject(Parent) {}

QString TFont::SubstituteFamily(const QString& Family)
{
    // Picked for matching metrics: at 11 px Liberation Sans Narrow keeps the program's wrapped
    // text inside its design-time label; Liberation Sans is too wide.
    static const QHash<QString, QString> substitutes = {
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow")},
    };
    return substitutes.value(Family, Family);
}

QFont TFont::ToQFont() const
{
    QFont font(SubstituteFamily(FName));
    font.setPixelSize(qMax(1, qAbs(FHeight)));
    font.setBold(FStyle.testFlag(fsBold));
    font.setItalic(FStyle.testFlag(fsItalic));
    font.setUnderline(FStyle.testFlag(fsUnderline));
    font.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    return font;
}

void TFont::SetName(const QString& Value)
{
    Assign(FName, Value);
}

void TFont::SetHeight(int Value)
{
    Assign(FHeight, Value);
}

void TFont::SetCharset(TFontCharset Value)
{
    Assign(FCharset, Value);
}

void TFont::SetColor(TColor Value)
{
    Assign(FColor, Value);
}

void TFont::SetStyle(TFontStyles Value)
{
    Assign(FStyle, Value);
}
