#pragma once

#include "vcl/Controls.h"

#include <QFont>
#include <QObject>

// The font of a form, a sub-object its children inherit. Height < 0 is the character height in
// pixels, Height > 0 the cell height; both become the pixel size of the Qt font.
// Families Linux lacks are replaced through one substitution table (SubstituteFamily).
class TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(Vcl::TFontCharset Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(Vcl::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(Vcl::TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFont(QObject* Parent = nullptr);

    QString Name() const { return FName; }
    void SetName(const QString& Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);

    QFont ToQFont() const;
    static QString SubstituteFamily(const QString& Family);

signals:
    void Changed();

private:
    template <class T> void Assign(T& Field, const T& Value)
    {
        Field = Value;
        emit Changed();
    }

    QString FName = QStringLiteral("MS Sans Serif");
    int FHeight = -11;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
};
