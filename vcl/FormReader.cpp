#include "vcl/FormReader.h"

#include "vcl/Exception.h"
#include "vcl/OrderedJson.h"
#include "vcl/StoredForm.h"
#include "vcl/TButton.h"
#include "vcl/TComponent.h"
#include "vcl/TLabel.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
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

QString TypeName(const OrderedJson& Value)
{
    return JsonTypeName(Value.Type);
}

// Where in a description we are, for error messages: "TFORM1: Button1.Cursor: ...". A chain of
// names, joined only when a message needs them.
struct Place {
    const Place* Parent = nullptr;
    QString Name; // at the root, the description's source

    // Lives no longer than this one.
    Place Sub(const QString& Child) const { return {this, Child}; }
    [[noreturn]] void Fail(const QString& Problem) const
    {
        QString path;
        const Place* root = this;
        for (; root->Parent; root = root->Parent)
            if (!root->Name.isEmpty())
                path = path.isEmpty() ? root->Name : root->Name + QLatin1Char('.') + path;
        const QString where =
            path.isEmpty() ? root->Name : root->Name + QStringLiteral(": ") + path;
        throw EReadError(where + QStringLiteral(": ") + Problem);
    }
};

// The members of Object in the order written, once it is known that none is written twice and
// all are among Allowed (when given).
const std::vector<OrderedJson::Member>& Members(const OrderedJson& Object, const Place& At,
                                                const QStringList& Allowed = {})
{
    const std::vector<OrderedJson::Member>& members = Object.Members;
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (!Allowed.isEmpty() && !Allowed.contains(member->Key))
            At.Fail(QStringLiteral("unknown key \"%1\" (one of %2)")
                        .arg(member->Key, Allowed.join(QStringLiteral(", "))));
        // A description names a few members: comparing each with those before is cheapest.
        for (auto before = members.begin(); before != member; ++before)
            if (before->Key == member->Key)
                At.Sub(member->Key).Fail(QStringLiteral("given more than once"));
    }
    return members;
}

QString RequiredString(const OrderedJson& Description, const QString& Key, const Place& At)
{
    const OrderedJson* value = Description.Find(Key);
    if (!value || value->Type != QJsonValue::String)
        At.Fail(QStringLiteral("\"%1\" expects a string, got %2")
                    .arg(Key, value ? TypeName(*value) : JsonTypeName(QJsonValue::Undefined)));
    return value->Scalar.toString();
}

// An optional object member; nullptr when absent.
const OrderedJson* OptionalObject(const OrderedJson& Description, const QString& Key,
                                  const Place& At)
{
    const OrderedJson* value = Description.Find(Key);
    if (value && !value->IsObject())
        At.Sub(Key).Fail(QStringLiteral("expects an object, got %1").arg(TypeName(*value)));
    return value;
}

QObject* SubObject(const QObject* Instance, const QMetaProperty& Property)
{
    if (!(Property.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return Property.read(Instance).value<QObject*>();
}

QString KeysOf(const QMetaEnum& Meta)
{
    QStringList keys;
    for (int i = 0; i < Meta.keyCount(); ++i)
        keys << QLatin1String(Meta.key(i));
    return keys.join(QStringLiteral(", "));
}

// Why Qt refused the key names in Json for an enum or flags property.
[[noreturn]] void FailEnum(const QMetaProperty& Property, const OrderedJson& Json, const Place& At)
{
    const QMetaEnum meta = Property.enumerator();
    const std::vector<OrderedJson> single{Json};
    for (const OrderedJson& key : Json.IsArray() ? Json.Items : single) {
        bool known = false;
        meta.keyToValue(key.Scalar.toString().toUtf8().constData(), &known);
        if (!known)
            At.Fail(QStringLiteral("unknown value '%1' for %2 (one of %3)")
                        .arg(key.Scalar.toString(), QLatin1String(meta.name()), KeysOf(meta)));
    }
    At.Fail(QStringLiteral("cannot be set to these values"));
}

// Key names as Qt's meta-object system reads them: "crHandPoint", or "biMinimize|biMaximize".
QVariant EnumValue(const QMetaProperty& Property, const OrderedJson& Json, const Place& At)
{
    const QMetaEnum meta = Property.enumerator();
    auto expectKey = [&](const OrderedJson& key) {
        if (key.Type != QJsonValue::String)
            At.Fail(QStringLiteral("expects a key of %1, got %2")
                        .arg(QLatin1String(meta.name()), TypeName(key)));
        return key.Scalar.toString();
    };
    if (!Property.isFlagType())
        return expectKey(Json);
    if (!Json.IsArray())
        At.Fail(QStringLiteral("expects an array of %1 keys, got %2")
                    .arg(QLatin1String(meta.name()), TypeName(Json)));
    if (Json.Items.empty())
        return QVariant(Property.metaType()); // no flag set
    QString keys;
    for (const OrderedJson& key : Json.Items) {
        if (&key != &Json.Items.front())
            keys += QLatin1Char('|');
        keys += expectKey(key);
    }
    return keys;
}

// The integers a property of this type holds exactly; JSON numbers are doubles, so 64-bit
// properties stop at 2^53.
std::pair<double, double> IntegerRange(int TypeId)
{
    constexpr double exact = 9007199254740992.0; // 2^53
    switch (TypeId) {
    case QMetaType::Int:
        return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    case QMetaType::UInt:
        return {0, std::numeric_limits<uint>::max()};
    case QMetaType::ULongLong:
        return {0, exact};
    default:
        return {-exact, exact};
    }
}

QString NumberText(double Number)
{
    return std::fabs(Number) < 1e16
               ? QString::number(Number, 'f', std::trunc(Number) == Number ? 0 : 6)
               : QString::number(Number, 'g', 6);
}

QVariant IntegerValue(const QMetaProperty& Property, const OrderedJson& Json, const Place& At)
{
    const double number = Json.Scalar.toDouble();
    if (Json.Type != QJsonValue::Double)
        At.Fail(QStringLiteral("expects an integer, got %1").arg(TypeName(Json)));
    // Checked before any conversion: casting a double out of range is undefined.
    const auto [low, high] = IntegerRange(Property.metaType().id());
    if (std::trunc(number) != number || number < low || number > high)
        At.Fail(QStringLiteral("expects an integer from %1 to %2 (%3), got %4")
                    .arg(NumberText(low), NumberText(high), QLatin1String(Property.typeName()),
                         NumberText(number)));
    if (low == 0)
        return quint64(number);
    return qint64(number);
}

QVariant PropertyValue(const QMetaProperty& Property, const OrderedJson& Json, const Place& At)
{
    if (Property.isEnumType())
        return EnumValue(Property, Json, At);
    auto expect = [&](QJsonValue::Type type) {
        if (Json.Type != type)
            At.Fail(QStringLiteral("expects %1, got %2").arg(JsonTypeName(type), TypeName(Json)));
        return Json.Scalar;
    };
    switch (Property.metaType().id()) {
    case QMetaType::Bool:
        return expect(QJsonValue::Bool).toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return IntegerValue(Property, Json, At);
    case QMetaType::Double:
        return expect(QJsonValue::Double).toDouble();
    case QMetaType::QString:
        return expect(QJsonValue::String).toString();
    default:
        At.Fail(QStringLiteral("has a type the form reader cannot set (%1)")
                    .arg(QLatin1String(Property.typeName())));
    }
}

// Sets each property in the order written, so a setter may rely on the ones before it.
void ReadProperties(const OrderedJson* Properties, QObject* Instance, const Place& At)
{
    if (!Properties)
        return;
    const QMetaObject* meta = Instance->metaObject();
    for (const OrderedJson::Member& member : Members(*Properties, At)) {
        const Place here = At.Sub(member.Key);
        const int index = meta->indexOfProperty(member.Key.toUtf8().constData());
        if (index < 0)
            here.Fail(QStringLiteral("unknown property of %1").arg(meta->className()));
        const QMetaProperty property = meta->property(index);
        if (member.Value.IsObject()) {
            QObject* sub = SubObject(Instance, property);
            if (!sub)
                here.Fail(QStringLiteral("is not an object property, got an object"));
            ReadProperties(&member.Value, sub, here);
            continue;
        }
        if (!property.isWritable())
            here.Fail(QStringLiteral("is read-only"));
        if (!property.write(Instance, PropertyValue(property, member.Value, here))) {
            if (property.isEnumType())
                FailEnum(property, member.Value, here);
            here.Fail(QStringLiteral("cannot be set to %1").arg(TypeName(member.Value)));
        }
    }
}

// Stores Component into Root's published field of the same name, if Root declares one.
void AssignField(QObject* Root, QObject* Component, const Place& At)
{
    const QMetaObject* meta = Root->metaObject();
    const int index = meta->indexOfProperty(Component->objectName().toUtf8().constData());
    if (index < 0)
        return;
    // Qt converts QObject* to the field's pointer type only when the class fits.
    const QMetaProperty field = meta->property(index);
    if (!field.write(Root, QVariant::fromValue(Component)))
        At.Fail(QStringLiteral("the field %1::%2 (%3) cannot hold a %4")
                    .arg(meta->className(), Component->objectName(), field.typeName(),
                         Component->metaObject()->className()));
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

void BindEvents(const OrderedJson* Events, QObject* Component, QObject* Root, const Place& At)
{
    if (!Events)
        return;
    for (const OrderedJson::Member& member : Members(*Events, At)) {
        const Place here = At.Sub(member.Key);
        const int signal = IndexOfMethod(Component->metaObject(), member.Key, QMetaMethod::Signal);
        if (signal < 0)
            here.Fail(
                QStringLiteral("unknown event of %1").arg(Component->metaObject()->className()));
        if (member.Value.Type != QJsonValue::String)
            here.Fail(QStringLiteral("expects a handler name, got %1").arg(TypeName(member.Value)));
        const QMetaMethod signalMethod = Component->metaObject()->method(signal);
        const QByteArray handler = member.Value.Scalar.toString().toUtf8() + '(' +
                                   signalMethod.parameterTypes().join(',') + ')';
        const int slot = Root->metaObject()->indexOfMethod(handler.constData());
        if (slot < 0)
            here.Fail(QStringLiteral("%1 has no handler %2")
                          .arg(Root->metaObject()->className(), QString::fromUtf8(handler)));
        if (!QMetaObject::connect(Component, signal, Root, slot))
            here.Fail(QStringLiteral("cannot connect to %1").arg(QString::fromUtf8(handler)));
    }
}

// A class need not be registered when the root declares a published field of it: the field's
// type names it, and its invokable constructor taking the owner makes it.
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

const QStringList ComponentKeys = {QStringLiteral("class"), QStringLiteral("name"),
                                   QStringLiteral("properties"), QStringLiteral("events")};
const QStringList RootKeys = {QStringLiteral("class"), QStringLiteral("name"),
                              QStringLiteral("properties"), QStringLiteral("components")};

void ReadChild(const OrderedJson& Entry, QObject* Root, const Place& At)
{
    if (!Entry.IsObject())
        At.Fail(QStringLiteral("a component expects an object, got %1").arg(TypeName(Entry)));
    const QString name = RequiredString(Entry, QStringLiteral("name"), At);
    const Place here = At.Sub(name);
    Members(Entry, here, ComponentKeys);
    const QString className = RequiredString(Entry, QStringLiteral("class"), here);
    TComponentFactory factory = FindClass(className);
    if (!factory)
        factory = FieldClass(Root, name, className);
    if (!factory)
        here.Fail(QStringLiteral("unknown class '%1'").arg(className));
    QObject* component = factory(Root);
    if (!component)
        here.Fail(QStringLiteral("a %1 needs a window as owner").arg(className));
    component->setObjectName(name);
    ReadProperties(OptionalObject(Entry, QStringLiteral("properties"), here), component, here);
    AssignField(Root, component, here);
    BindEvents(OptionalObject(Entry, QStringLiteral("events"), here), component, Root, here);
}

void ReadRoot(const OrderedJson& Description, QObject* Instance, const Place& At,
              const QStringList& AllowedKeys)
{
    Members(Description, At, AllowedKeys);
    const QString className = RequiredString(Description, QStringLiteral("class"), At);
    if (className != QLatin1String(Instance->metaObject()->className()))
        At.Fail(QStringLiteral("describes a %1, not a %2")
                    .arg(className, Instance->metaObject()->className()));
    if (Description.Find(QStringLiteral("name")))
        Instance->setObjectName(RequiredString(Description, QStringLiteral("name"), At));
    ReadProperties(OptionalObject(Description, QStringLiteral("properties"), At), Instance,
                   At.Sub(Instance->objectName()));
}

// The properties this layer and the program publish start with the class that declares Name;
// those above it are Qt's own.
int FirstPublishedProperty(const QMetaObject* Meta)
{
    const int name = Meta->indexOfProperty("Name");
    if (name < 0)
        return Meta->propertyCount();
    const QMetaObject* declaring = Meta;
    while (declaring->propertyOffset() > name)
        declaring = declaring->superClass();
    return declaring->propertyOffset();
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

void ReadComponentData(const QByteArray& Data, const QString& ResName, QObject* Root)
{
    const Place at{nullptr, ResName};
    const bool stored = IsStoredForm(Data);
    OrderedJson description;
    try {
        description = stored ? LoadStoredForm(Data) : OrderedJson::Parse(Data);
    } catch (const OrderedJson::Error& error) {
        at.Fail(QStringLiteral("malformed %1 at offset %2: %3")
                    .arg(stored ? QStringLiteral("stored form") : QStringLiteral("JSON"))
                    .arg(error.Offset)
                    .arg(error.Problem));
    }
    if (!description.IsObject())
        at.Fail(QStringLiteral("expects a JSON object at the top"));

    ReadRoot(description, Root, at, RootKeys);
    const OrderedJson* components = description.Find(QStringLiteral("components"));
    if (!components)
        return;
    const Place root = at.Sub(Root->objectName());
    if (!components->IsArray())
        root.Sub(QStringLiteral("components"))
            .Fail(QStringLiteral("expects an array, got %1").arg(TypeName(*components)));
    for (const OrderedJson& entry : components->Items)
        ReadChild(entry, Root, root);
}

void ReadComponent(const QJsonObject& Description, QObject* Instance, const QString& Context)
{
    ReadRoot(OrderedJson::FromValue(Description), Instance, Place{nullptr, Context},
             {QStringLiteral("class"), QStringLiteral("name"), QStringLiteral("properties")});
}

QJsonObject WriteComponent(const QObject* Instance)
{
    return {{QStringLiteral("class"), QLatin1String(Instance->metaObject()->className())},
            {QStringLiteral("name"), Instance->objectName()},
            {QStringLiteral("properties"), WriteProperties(Instance)}};
}
