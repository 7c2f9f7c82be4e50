#include "vcl/TComponent.h"

#include <QMetaClassInfo>

TComponent::TComponent(QObject* AOwner) : QObject(AOwner) {}

TComponent::~TComponent() = default;

QString DeclaredDefault(const QMetaObject& Meta, const char* Property)
{
    // indexOfClassInfo() looks at the most derived declaration first, so a subclass can
    // redeclare a default.
    const int index = Meta.indexOfClassInfo(QByteArray("default:") + Property);
    if (index < 0)
        return {};
    return QString::fromUtf8(Meta.classInfo(index).value());
}
