#include "FormReader.h"

#include "Exception.h"
#include "TButton.h"
#include "TComponent.h"
#include "TLabel.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>

#include <cmath>
#include <limits>

namespace
{

QHash<QString, TComponentFactory>& Registry()
{
    // Built on first use: a static initialiser in a static library may never be linked in.
    static QHash<QString, TComponentFactory> registry = {
        {QStringLiteral("TComponent"), FactoryFor<TComponent>()},
        {QStringLiteral("TLabel"), FactoryFor<TLabel>()},
        {QStringLiteral("TButton"), FactoryFor<TButton>()},
    };
    return registry;
}

QString JsonTypeName(const QJsonValue& Value)
{
    switch (Value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Where in a description we are, for error messages: "TFORM1: Button1.Cursor: ...".
struct Place {
    QString Source;
    QString Path;

    Place Sub(const QString& Name) const
    {
        return {Source, Path.isEmpty() ? Name : Path + QLatin1Char('.') + Name};
    }
    [[noreturn]] void Fail(const QString& Problem) const
    {
        const QString where = Path.isEmpty() ? Source : Source + QStringLiteral(": ") + Path;
        throw EReadError(where + QStringLiteral(": ") + Problem);
    }
};

QObject* SubObject(const QObject* Instance, const QMetaProperty& Property)
{
    if (!(Property.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return Property.read(Instance).value<QObject*>();
}

int EnumValue(const QMetaProperty& Property, const QJsonValue& Json, const Place& At)
{
    const QMetaEnum meta = Property.enumerator();
    auto valueOf = [&](const QJsonValue& key) {
        if (!key.isString())
            At.Fail(QStringLiteral("expects a key of %1, got %2")
                        .arg(QLatin1String(meta.name()), JsonTypeName(key)));
        bool ok = false;
        const int value = meta.keyToValue(key.toString().toUtf8().constData(), &ok);
        if (!ok) {
            QStringList keys;
            for (int i = 0; i < meta.keyCount(); ++i)
                keys << QLatin1String(meta.key(i));
            At.Fail(QStringLiteral("unknown value '%1' for %2 (one of %3)")
                        .arg(key.toString(), QLatin1String(meta.name()), keys.join(", ")));
        }
        return value;
    };
    if (!Property.isFlagType())
        return valueOf(Json);
    if (!Json.isArray())
        At.Fail(QStringLiteral("expects an array of %1 keys, got %2")
                    .arg(QLatin1String(meta.name()), JsonTypeName(Json)));
    int flags = 0;
    for (const QJsonValue& key : Json.toArray())
        flags |= valueOf(key);
    return flags;
}

QVariant PropertyValue(const QMetaProperty& Property, const QJsonValue& Json, const Place& At)
{
    if (Property.isEnumType())
        return EnumValue(Property, Json, At);
    auto expect = [&](bool matches, const char* what) {
        if (!matches)
            At.Fail(
                QStringLiteral("expects %1, got %2").arg(QLatin1String(what), JsonTypeName(Json)));
    };
    switch (Property.metaType().id()) {
    case QMetaType::Bool:
        expect(Json.isBool(), "a boolean");
        return Json.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Checked before any conversion: casting a double out of range is undefined.
        constexpr double exactLimit = 9007199254740992.0; // 2^53
        const double number = Json.toDouble(0.5);
        expect(Json.isDouble() && std::isfinite(number) && std::trunc(number) == number &&
                   std::fabs(number) <= exactLimit,
               "an integer");
        if (Property.metaType().id() == QMetaType::Int)
            expect(number >= std::numeric_limits<int>::min() &&
                       number <= std::numeric_limits<int>::max(),
                   "an integer that fits an int");
        return qint64(number);
    }
    case QMetaType::Double:
        expect(Json.isDouble(), "a number");
        return Json.toDouble();
    case QMetaType::QString:
        expect(Json.isString(), "a string");
        return Json.toString();
    default:
        At.Fail(QStringLiteral("has a type the form reader cannot set (%1)")
                    .arg(QLatin1String(Property.typeName())));
    }
}

void ReadProperties(const QJsonValue& Properties, QObject* Instance, const Place& At)
{
    if (Properties.isUndefined())
        return;
    if (!Properties.isObject())
        At.Sub(QStringLiteral("properties"))
            .Fail(QStringLiteral("expects an object, got %1").arg(JsonTypeName(Properties)));
    const QMetaObject* meta = Instance->metaObject();
    const QJsonObject object = Properties.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Place here = At.Sub(it.key());
        const int index = meta->indexOfProperty(it.key().toUtf8().constData());
        if (index < 0)
            here.Fail(QStringLiteral("unknown property of %1").arg(meta->className()));
        const QMetaProperty property = meta->property(index);
        if (it.value().isObject()) {
            QObject* sub = SubObject(Instance, property);
            if (!sub)
                here.Fail(QStringLiteral("is not an object property, got an object"));
            ReadProperties(it.value(), sub, here);
            continue;
        }
        if (!property.isWritable())
            here.Fail(QStringLiteral("is read-only"));
        if (!property.write(Instance, PropertyValue(property, it.value(), here)))
            here.Fail(QStringLiteral("cannot be set to %1").arg(JsonTypeName(it.value())));
    }
}

QString RequiredString(const QJsonObject& Description, const QString& Key, const Place& At)
{
    const QJsonValue value = Description.value(Key);
    if (!value.isString())
        At.Fail(QStringLiteral("\"%1\" expects a string, got %2").arg(Key, JsonTypeName(value)));
    return value.toString();
}

// Stores Component into Root's published field of the same name, if Root declares one.
void AssignField(QObject* Root, QObject* Component, const Place& At)
{
    const QMetaObject* meta = Root->metaObject();
    const int index = meta->indexOfProperty(Component->objectName().toUtf8().constData());
    if (index < 0)
        return;
    const QMetaProperty field = meta->property(index);
    const QMetaObject* fieldClass = field.metaType().metaObject();
    if (!(field.metaType().flags() & QMetaType::PointerToQObject) || !fieldClass ||
        !Component->metaObject()->inherits(fieldClass))
        At.Fail(QStringLiteral("the field %1::%2 (%3) cannot hold a %4")
                    .arg(meta->className(), Component->objectName(), field.typeName(),
                         Component->metaObject()->className()));
    // QObject is the first base of every registered class, so the pointer needs no adjusting.
    const QVariant value(field.metaType(), &Component);
    if (!field.write(Root, value))
        At.Fail(QStringLiteral("the field %1::%2 cannot be assigned")
                    .arg(meta->className(), Component->objectName()));
}

int IndexOfMethod(const QMetaObject* Meta, const QString& Name, QMetaMethod::MethodType Type)
{
    for (int i = 0; i < Meta->methodCount(); ++i) {
        const QMetaMethod method = Meta->method(i);
        if (method.methodType() == Type && QString::fromLatin1(method.name()) == Name)
            return i;
    }
    return -1;
}

void BindEvents(const QJsonValue& Events, QObject* Component, QObject* Root, const Place& At)
{
    if (Events.isUndefined())
        return;
    if (!Events.isObject())
        At.Sub(QStringLiteral("events"))
            .Fail(QStringLiteral("expects an object, got %1").arg(JsonTypeName(Events)));
    const QJsonObject events = Events.toObject();
    for (auto it = events.begin(); it != events.end(); ++it) {
        const Place here = At.Sub(it.key());
        const int signal = IndexOfMethod(Component->metaObject(), it.key(), QMetaMethod::Signal);
        if (signal < 0)
            here.Fail(
                QStringLiteral("unknown event of %1").arg(Component->metaObject()->className()));
        if (!it.value().isString())
            here.Fail(
                QStringLiteral("expects a handler name, got %1").arg(JsonTypeName(it.value())));
        const QMetaMethod signalMethod = Component->metaObject()->method(signal);
        const QByteArray handler =
            it.value().toString().toUtf8() + '(' + signalMethod.parameterTypes().join(',') + ')';
        const int slot = Root->metaObject()->indexOfMethod(handler.constData());
        if (slot < 0)
            here.Fail(QStringLiteral("%1 has no handler %2")
                          .arg(Root->metaObject()->className(), QString::fromUtf8(handler)));
        if (!QMetaObject::connect(Component, signal, Root, slot))
            here.Fail(QStringLiteral("cannot connect to %1").arg(QString::fromUtf8(handler)));
    }
}

// As the class library does, a class need not be registered when the root
// declares a published field of it: the field's type names it, and its
// invokable constructor taking the owner makes it.
TComponentFactory FieldClass(QObject* Root, const QString& FieldName, const QString& ClassName)
{
    const QMetaObject* meta = Root->metaObject();
    const int index = meta->indexOfProperty(FieldName.toUtf8().constData());
    if (index < 0)
        return {};
    const QMetaObject* fieldClass = meta->property(index).metaType().metaObject();
    if (!fieldClass || QLatin1String(fieldClass->className()) != ClassName)
        return {};
    return [fieldClass](QObject* Owner) -> QObject* {
        if (fieldClass->inherits(&QWidget::staticMetaObject)) {
            auto* parent = qobject_cast<QWidget*>(Owner);
            return parent ? fieldClass->newInstance(Q_ARG(QWidget*, parent)) : nullptr;
        }
        return fieldClass->newInstance(Q_ARG(QObject*, Owner));
    };
}

void ReadChild(const QJsonValue& Entry, QObject* Root, const Place& At)
{
    if (!Entry.isObject())
        At.Fail(QStringLiteral("a component expects an object, got %1").arg(JsonTypeName(Entry)));
    const QJsonObject description = Entry.toObject();
    const QString name = RequiredString(description, QStringLiteral("name"), At);
    const Place here = At.Sub(name);
    const QString className = RequiredString(description, QStringLiteral("class"), here);
    TComponentFactory factory = FindClass(className);
    if (!factory)
        factory = FieldClass(Root, name, className);
    if (!factory)
        here.Fail(QStringLiteral("unknown class '%1'").arg(className));
    QObject* component = factory(Root);
    if (!component)
        here.Fail(QStringLiteral("a %1 needs a window as owner").arg(className));
    component->setObjectName(name);
    ReadProperties(description.value(QStringLiteral("properties")), component, here);
    AssignField(Root, component, here);
    BindEvents(description.value(QStringLiteral("events")), component, Root, here);
}

// Properties declared by Qt's own classes (all named Q...) are not part of a description.
int FirstPublishedProperty(const QMetaObject* Meta)
{
    const QMetaObject* first = nullptr;
    for (const QMetaObject* m = Meta; m && m->className()[0] != 'Q'; m = m->superClass())
        first = m;
    return first ? first->propertyOffset() : Meta->propertyCount();
}

QString DefaultText(const QMetaProperty& Property, const QVariant& Value)
{
    if (Property.isFlagType())
        return QString::fromLatin1(Property.enumerator().valueToKeys(Value.toInt()))
            .replace(QLatin1Char('|'), QLatin1Char(','));
    if (Property.isEnumType())
        return QString::fromLatin1(Property.enumerator().valueToKey(Value.toInt()));
    if (Property.metaType().id() == QMetaType::Bool)
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return Value.toString();
}

QJsonValue PropertyJson(const QMetaProperty& Property, const QVariant& Value)
{
    if (Property.isFlagType()) {
        const QMetaEnum meta = Property.enumerator();
        QJsonArray keys;
        for (int i = 0; i < meta.keyCount(); ++i)
            if (meta.value(i) != 0 && (Value.toInt() & meta.value(i)) == meta.value(i))
                keys.append(QLatin1String(meta.key(i)));
        return keys;
    }
    if (Property.isEnumType())
        return QLatin1String(Property.enumerator().valueToKey(Value.toInt()));
    switch (Property.metaType().id()) {
    case QMetaType::Bool:
        return Value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Value.toLongLong();
    case QMetaType::Double:
        return Value.toDouble();
    case QMetaType::QString:
        return Value.toString();
    default:
        return {};
    }
}

QJsonObject WriteProperties(const QObject* Instance)
{
    QJsonObject properties;
    const QMetaObject* meta = Instance->metaObject();
    for (int i = FirstPublishedProperty(meta); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored() || qstrcmp(property.name(), "Name") == 0)
            continue;
        const QVariant value = property.read(Instance);
        if (const QObject* sub = SubObject(Instance, property)) {
            properties.insert(QLatin1String(property.name()), WriteProperties(sub));
            continue;
        }
        if (!property.isWritable())
            continue;
        const QString declared = DeclaredDefault(*meta, property.name());
        if (!declared.isNull() && DefaultText(property, value) == declared)
            continue;
        const QJsonValue json = PropertyJson(property, value);
        if (json.isUndefined() || (json.isString() && json.toString().isEmpty()))
            continue;
        properties.insert(QLatin1String(property.name()), json);
    }
    return properties;
}

} // namespace

void RegisterComponentFactory(const QByteArray& ClassName, TComponentFactory Factory)
{
    Registry().insert(QString::fromLatin1(ClassName), std::move(Factory));
}

TComponentFactory FindClass(const QString& ClassName)
{
    return Registry().value(ClassName);
}

void ReadComponentRes(const QString& ResName, QObject* Root)
{
    QFile file(QStringLiteral(":/") + ResName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("%1: resource %2 not found").arg(ResName, file.fileName()));
    ReadComponentData(file.readAll(), ResName, Root);
}

void ReadComponentData(const QByteArray& Json, const QString& ResName, QObject* Root)
{
    const Place at{ResName, {}};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Json, &error);
    if (error.error != QJsonParseError::NoError)
        at.Fail(QStringLiteral("malformed JSON at offset %1: %2")
                    .arg(error.offset)
                    .arg(error.errorString()));
    if (!document.isObject())
        at.Fail(QStringLiteral("expects a JSON object at the top"));
    const QJsonObject description = document.object();

    ReadComponent(description, Root, ResName);
    const QJsonValue components = description.value(QStringLiteral("components"));
    if (components.isUndefined())
        return;
    const Place root = at.Sub(Root->objectName());
    if (!components.isArray())
        root.Sub(QStringLiteral("components"))
            .Fail(QStringLiteral("expects an array, got %1").arg(JsonTypeName(components)));
    for (const QJsonValue& entry : components.toArray())
        ReadChild(entry, Root, root);
}

void ReadComponent(const QJsonObject& Description, QObject* Instance, const QString& Context)
{
    const Place at{Context, {}};
    const QString className = RequiredString(Description, QStringLiteral("class"), at);
    if (className != QLatin1String(Instance->metaObject()->className()))
        at.Fail(QStringLiteral("describes a %1, not a %2")
                    .arg(className, Instance->metaObject()->className()));
    if (Description.contains(QStringLiteral("name")))
        Instance->setObjectName(RequiredString(Description, QStringLiteral("name"), at));
    ReadProperties(Description.value(QStringLiteral("properties")), Instance,
                   at.Sub(Instance->objectName()));
}

QJsonObject WriteComponent(const QObject* Instance)
{
    return {{QStringLiteral("class"), QLatin1String(Instance->metaObject()->className())},
            {QStringLiteral("name"), Instance->objectName()},
            {QStringLiteral("properties"), WriteProperties(Instance)}};
}
