#pragma once

#include <QObject>

// A non-visual part of a form. Left and Top only record where it sits in the form designer.
// Classes declare the defaults of their properties with Q_CLASSINFO("default:<Property>", "...");
// the form writer leaves out values equal to their default.
class TComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag MEMBER FTag)
    Q_PROPERTY(int Left MEMBER FLeft)
    Q_PROPERTY(int Top MEMBER FTop)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Left", "0")
    Q_CLASSINFO("default:Top", "0")

public:
    explicit TComponent(QObject* AOwner);
    ~TComponent() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& Value) { setObjectName(Value); }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    int Left() const { return FLeft; }
    void SetLeft(int Value) { FLeft = Value; }
    int Top() const { return FTop; }
    void SetTop(int Value) { FTop = Value; }

private:
    int FTag = 0;
    int FLeft = 0;
    int FTop = 0;
};

// The default declared for Property by Meta or one of its base classes; a null string when
// none is declared.
QString DeclaredDefault(const QMetaObject& Meta, const char* Property);
