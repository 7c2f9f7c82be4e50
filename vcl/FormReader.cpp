/*
 * Builds a form from its stored CBOR description by driving Qt's meta-object system.
 * ReadComponentRes loads the bytes and ReadComponentData decodes them, applies the root's own
 * entries to an existing object, then creates the listed components one by one with that root as
 * owner. Each component gets its name, its properties, its place in a matching property of the
 * root and last its event connections. A Place travels down through these calls so that a problem
 * in the description is thrown as an EReadError naming the spot. Nothing is rolled back on such an
 * error: properties already set and components already made stay as they are.
 */
#include "vcl/FormReader.h"

#include "vcl/Exception.h"
#include "vcl/TButton.h"
#include "vcl/TComponent.h"
#include "vcl/TLabel.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>

#include <limits>

namespace
{

// Handed out by reference, so that what RegisterComponentFactory inserts is seen by later
// FindClass calls.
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

// How the description's JSON names the type of Value, in messages: "a string", "an object", ...
QString TypeName(const QCborValue& Value)
{
    switch (Value.type()) {
    case QCborValue::Null:
        return QStringLiteral("null");
    case QCborValue::False:
    case QCborValue::True:
        return QStringLiteral("a boolean");
    case QCborValue::Integer:
    case QCborValue::Double:
        return QStringLiteral("a number");
    case QCborValue::String:
        return QStringLiteral("a string");
    case QCborValue::Array:
        return QStringLiteral("an array");
    case QCborValue::Map:
        return QStringLiteral("an object");
    // QCborMap::value gives Undefined for an absent key, so a missing entry is reported as "got
    // nothing".
    case QCborValue::Undefined:
        return QStringLiteral("nothing");
    default:
        // CBOR has types without a JSON counterpart, such as byte strings and tags; they end up
        // here.
        return QStringLiteral("a value JSON cannot hold");
    }
}

// Where in a description we are, for error messages: "TFORM1: Button1.Cursor: ...". A chain of
// names, joined only when a message needs them.
struct Place {
    const Place* Parent = nullptr;
    QString Name; // at the root, the description's source

    // Lives no longer than this one.
    Place Sub(const QString& Child) const { return {this, Child}; }
    // Throws and never returns, which is why callers go on to use a value after a failed check
    // without an else branch.
    [[noreturn]] void Fail(const QString& Problem) const
    {
        QString path;
        const Place* root = this;
        // Walks from the innermost place outwards, putting each name in front: "Cursor" first,
        // then "Button1.Cursor". The root's name is left out of the path, and empty names, such as
        // that of a form without an object name, leave no stray dot.
        for (; root->Parent; root = root->Parent)
            if (!root->Name.isEmpty())
                path = path.isEmpty() ? root->Name : root->Name + QLatin1Char('.') + path;
        const QString where =
            path.isEmpty() ? root->Name : root->Name + QStringLiteral(": ") + path;
        throw EReadError(where + QStringLiteral(": ") + Problem);
    }
};

// The members of Object in the order written, once it is known that each key is a string, none
// is written twice and all are among Allowed (when given). A stored map keeps the description's
// order and repeats.
const QCborMap& Members(const QCborMap& Object, const Place& At, const QStringList& Allowed = {})
{
    // All keys are checked before the map is returned, so a caller looping over the result acts on
    // none of it if one key is bad. The result is Object itself, not a copy, and must not outlive
    // it.
    for (auto member = Object.begin(); member != Object.end(); ++member) {
        if (!member.key().isString())
            At.Fail(QStringLiteral("a key that is not a string (%1)").arg(TypeName(member.key())));
        const QString key = member.key().toString();
        if (!Allowed.isEmpty() && !Allowed.contains(key))
            At.Fail(QStringLiteral("unknown key \"%1\" (one of %2)")
                        .arg(key, Allowed.join(QStringLiteral(", "))));
        // A description names a few members: comparing each with those before is cheapest.
        for (auto before = Object.begin(); before != member; ++before)
            if (before.key() == member.key())
                At.Sub(key).Fail(QStringLiteral("given more than once"));
    }
    return Object;
}

// Covers the missing key too: its value is Undefined, which is not a string.
QString RequiredString(const QCborMap& Description, const QString& Key, const Place& At)
{
    const QCborValue value = Description.value(Key);
    if (!value.isString())
        At.Fail(QStringLiteral("\"%1\" expects a string, got %2").arg(Key, TypeName(value)));
    return value.toString();
}

// An optional object member; an empty map when absent.
QCborMap OptionalObject(const QCborMap& Description, const QString& Key, const Place& At)
{
    // Only an absent key counts as left out. An explicit null is not Undefined and is refused like
    // any other wrong type.
    const QCborValue value = Description.value(Key);
    if (!value.isUndefined() && !value.isMap())
        At.Sub(Key).Fail(QStringLiteral("expects an object, got %1").arg(TypeName(value)));
    return value.toMap();
}

// The object a property points to, or null both when the property is no QObject pointer and when
// the pointer is null at the moment. ReadProperties treats the two alike.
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

// Why Qt refused the key names in Value for an enum or flags property.
[[noreturn]] void FailEnum(const QMetaProperty& Property, const QCborValue& Value, const Place& At)
{
    const QMetaEnum meta = Property.enumerator();
    // A plain enum has one key and a flags property an array of them; wrapping the single key lets
    // one loop serve both.
    const QCborArray keys = Value.isArray() ? Value.toArray() : QCborArray{Value};
    // The first key the enum does not know is the one reported. If all are known, the refusal had
    // another cause and the general message below is used.
    for (const QCborValue& key : keys) {
        bool known = false;
        meta.keyToValue(key.toString().toUtf8().constData(), &known);
        if (!known)
            At.Fail(QStringLiteral("unknown value '%1' for %2 (one of %3)")
                        .arg(key.toString(), QLatin1String(meta.name()), KeysOf(meta)));
    }
    At.Fail(QStringLiteral("cannot be set to these values"));
}

// Key names as Qt's meta-object system reads them: "crHandPoint", or "biMinimize|biMaximize".
QVariant EnumValue(const QMetaProperty& Property, const QCborValue& Value, const Place& At)
{
    // The keys stay text here: QMetaProperty::write turns them into the enum's value, and returns
    // false for a key it does not know. Only the shape of the value is checked in this method, and
    // ReadProperties calls FailEnum for the rest.
    const QMetaEnum meta = Property.enumerator();
    auto expectKey = [&](const QCborValue& key) {
        if (!key.isString())
            At.Fail(QStringLiteral("expects a key of %1, got %2")
                        .arg(QLatin1String(meta.name()), TypeName(key)));
        return key.toString();
    };
    if (!Property.isFlagType())
        return expectKey(Value);
    if (!Value.isArray())
        At.Fail(QStringLiteral("expects an array of %1 keys, got %2")
                    .arg(QLatin1String(meta.name()), TypeName(Value)));
    // A default-constructed value of the property's own type is written for an empty array, so
    // that [] clears the flags instead of passing on a text with no key in it.
    if (Value.toArray().isEmpty())
        return QVariant(Property.metaType()); // no flag set
    QStringList keys;
    for (const QCborValue& key : Value.toArray())
        keys << expectKey(key);
    return keys.join(QLatin1Char('|'));
}

// The integers a property of this type holds, as far as a stored integer (64 bits, signed)
// reaches.
std::pair<qint64, qint64> IntegerRange(int TypeId)
{
    switch (TypeId) {
    case QMetaType::Int:
        return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    case QMetaType::UInt:
        return {0, std::numeric_limits<uint>::max()};
    // The type itself reaches further, but a stored integer stops at the signed 64-bit maximum, so
    // the range given in messages does too.
    case QMetaType::ULongLong:
        return {0, std::numeric_limits<qint64>::max()};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

// A number as the description wrote it; a fraction or an exponent made it a double.
QString NumberText(const QCborValue& Number)
{
    return Number.isInteger() ? QString::number(Number.toInteger())
                              : QString::number(Number.toDouble(), 'g', 17);
}

// Checks the range before the write, so that the conversion from qint64 to the property's type
// cannot change the number. For an int property 3000000000 is above 2147483647 and is refused.
QVariant IntegerValue(const QMetaProperty& Property, const QCborValue& Value, const Place& At)
{
    // Doubles pass this first check only to fail the next one, whose message can show the number
    // and the allowed range: 1.5 is reported as "got 1.5" rather than as "a number".
    if (!Value.isInteger() && !Value.isDouble())
        At.Fail(QStringLiteral("expects an integer, got %1").arg(TypeName(Value)));
    const auto [low, high] = IntegerRange(Property.metaType().id());
    const qint64 number = Value.toInteger();
    // toInteger truncates a double, so the range alone would let 1.5 through as 1; the isInteger
    // test stops it. A number stored as a double is refused even when it is whole.
    if (!Value.isInteger() || number < low || number > high)
        At.Fail(QStringLiteral("expects an integer from %1 to %2 (%3), got %4")
                    .arg(low)
                    .arg(high)
                    .arg(QLatin1String(Property.typeName()), NumberText(Value)));
    return number;
}

// Turns a stored value into a QVariant that QMetaProperty::write can take, choosing by the
// property's declared type and not by the type of the value. Strings are not parsed as numbers,
// nor numbers taken as booleans.
QVariant PropertyValue(const QMetaProperty& Property, const QCborValue& Value, const Place& At)
{
    // Must come before the switch: an enum's type id is its own and matches none of the cases.
    // Flags count as enum types here as well.
    if (Property.isEnumType())
        return EnumValue(Property, Value, At);
    auto expect = [&](bool matches, const char* expected) {
        if (!matches)
            At.Fail(
                QStringLiteral("expects %1, got %2").arg(QLatin1String(expected), TypeName(Value)));
        return Value;
    };
    switch (Property.metaType().id()) {
    case QMetaType::Bool:
        return expect(Value.isBool(), "a boolean").toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return IntegerValue(Property, Value, At);
    // A whole number is stored as an integer, so 2 has to be as good as 2.0 for a double property.
    case QMetaType::Double:
        return expect(Value.isDouble() || Value.isInteger(), "a number").toDouble();
    case QMetaType::QString:
        return expect(Value.isString(), "a string").toString();
    default:
        At.Fail(QStringLiteral("has a type the form reader cannot set (%1)")
                    .arg(QLatin1String(Property.typeName())));
    }
}

// Sets each property in the order written, so a setter may rely on the ones before it.
void ReadProperties(const QCborMap& Properties, QObject* Instance, const Place& At)
{
    const QMetaObject* meta = Instance->metaObject();
    for (const auto& [key, value] : Members(Properties, At)) {
        const QString name = key.toString();
        const Place here = At.Sub(name);
        // The lookup includes inherited properties, so those of the Qt base classes can be set as
        // well.
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        if (index < 0)
            here.Fail(QStringLiteral("unknown property of %1").arg(meta->className()));
        const QMetaProperty property = meta->property(index);
        // An object value sets properties of the object this property already points to; the
        // pointer itself is not replaced. This comes before the writable check, so a read-only
        // property may still have its object's members set.
        if (value.isMap()) {
            QObject* sub = SubObject(Instance, property);
            if (!sub)
                here.Fail(QStringLiteral("is not an object property, got an object"));
            ReadProperties(value.toMap(), sub, here);
            continue;
        }
        if (!property.isWritable())
            here.Fail(QStringLiteral("is read-only"));
        // write returns false when the value cannot be converted to the property's type; for enums
        // that mostly means an unknown key, which FailEnum picks out.
        if (!property.write(Instance, PropertyValue(property, value, here))) {
            if (property.isEnumType())
                FailEnum(property, value, here);
            here.Fail(QStringLiteral("cannot be set to %1").arg(TypeName(value)));
        }
    }
}

// Stores Component into Root's published field of the same name, if Root declares one.
void AssignField(QObject* Root, QObject* Component, const Place& At)
{
    const QMetaObject* meta = Root->metaObject();
    const int index = meta->indexOfProperty(Component->objectName().toUtf8().constData());
    // A field is optional: without one the component is still owned by Root and can be found by
    // its object name.
    if (index < 0)
        return;
    // Qt converts QObject* to the field's pointer type only when the class fits.
    const QMetaProperty field = meta->property(index);
    if (!field.write(Root, QVariant::fromValue(Component)))
        At.Fail(QStringLiteral("the field %1::%2 (%3) cannot hold a %4")
                    .arg(meta->className(), Component->objectName(), field.typeName(),
                         Component->metaObject()->className()));
}

// Compares the bare name, since a description gives an event without its parameters. Where several
// methods of that type share the name, the lowest index wins, and base class methods come first.
int IndexOfMethod(const QMetaObject* Meta, const QString& Name, QMetaMethod::MethodType Type)
{
    for (int i = 0; i < Meta->methodCount(); ++i) {
        const QMetaMethod method = Meta->method(i);
        if (method.methodType() == Type && QString::fromLatin1(method.name()) == Name)
            return i;
    }
    return -1;
}

void BindEvents(const QCborMap& Events, QObject* Component, QObject* Root, const Place& At)
{
    for (const auto& [key, value] : Members(Events, At)) {
        const QString event = key.toString();
        const Place here = At.Sub(event);
        const int signal = IndexOfMethod(Component->metaObject(), event, QMetaMethod::Signal);
        if (signal < 0)
            here.Fail(
                QStringLiteral("unknown event of %1").arg(Component->metaObject()->className()));
        if (!value.isString())
            here.Fail(QStringLiteral("expects a handler name, got %1").arg(TypeName(value)));
        const QMetaMethod signalMethod = Component->metaObject()->method(signal);
        // The handler's signature is built from the signal's parameters: a signal taking
        // (QObject*) and the name "Button1Click" give "Button1Click(QObject*)". The root's method
        // must have exactly this list; one that takes fewer arguments is not found, though Qt
        // could connect it.
        const QByteArray handler =
            value.toString().toUtf8() + '(' + signalMethod.parameterTypes().join(',') + ')';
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
    // The names must be equal: a field of a base class does not let the description name a derived
    // one.
    if (!fieldClass || QLatin1String(fieldClass->className()) != ClassName)
        return {};
    return [fieldClass](QObject* Owner) -> QObject* {
        // newInstance matches constructors by the argument's type name, so a widget class has to
        // be offered a QWidget* and other classes a QObject*. A widget whose owner is no widget
        // yields null, which ReadChild reports.
        if (fieldClass->inherits(&QWidget::staticMetaObject)) {
            auto* parent = qobject_cast<QWidget*>(Owner);
            return parent ? fieldClass->newInstance(Q_ARG(QWidget*, parent)) : nullptr;
        }
        return fieldClass->newInstance(Q_ARG(QObject*, Owner));
    };
}

// The two lists differ on purpose in one entry each: a component cannot hold further components,
// so the tree is one level deep, and the root has no events of its own.
const QStringList ComponentKeys = {QStringLiteral("class"), QStringLiteral("name"),
                                   QStringLiteral("properties"), QStringLiteral("events")};
const QStringList RootKeys = {QStringLiteral("class"), QStringLiteral("name"),
                              QStringLiteral("properties"), QStringLiteral("components")};

// Creates one component and fills it in. The order matters: the object name is set before
// AssignField, which looks the field up by it, and events are connected last, so signals emitted
// while the component's own properties are being set do not reach the root's handlers.
void ReadChild(const QCborValue& Entry, QObject* Root, const Place& At)
{
    if (!Entry.isMap())
        At.Fail(QStringLiteral("a component expects an object, got %1").arg(TypeName(Entry)));
    const QCborMap description = Entry.toMap();
    // Read before the keys are checked, so that the messages that follow can carry the component's
    // name.
    const QString name = RequiredString(description, QStringLiteral("name"), At);
    const Place here = At.Sub(name);
    Members(description, here, ComponentKeys);
    const QString className = RequiredString(description, QStringLiteral("class"), here);
    // Registered classes come first; the root's field is asked only when the registry has no such
    // name.
    TComponentFactory factory = FindClass(className);
    if (!factory)
        factory = FieldClass(Root, name, className);
    if (!factory)
        here.Fail(QStringLiteral("unknown class '%1'").arg(className));
    QObject* component = factory(Root);
    if (!component)
        here.Fail(QStringLiteral("a %1 needs a window as owner").arg(className));
    component->setObjectName(name);
    ReadProperties(OptionalObject(description, QStringLiteral("properties"), here), component,
                   here);
    AssignField(Root, component, here);
    BindEvents(OptionalObject(description, QStringLiteral("events"), here), component, Root, here);
}

void ReadRoot(const QCborMap& Description, QObject* Instance, const Place& At)
{
    Members(Description, At, RootKeys);
    const QString className = RequiredString(Description, QStringLiteral("class"), At);
    // The class must be the instance's own, not one of its bases, so a description cannot be
    // applied to a derived form by mistake.
    if (className != QLatin1String(Instance->metaObject()->className()))
        At.Fail(QStringLiteral("describes a %1, not a %2")
                    .arg(className, Instance->metaObject()->className()));
    // The name is optional, and without it the instance keeps the one it has. It is set before the
    // properties are read so that their messages show it.
    if (Description.contains(QStringLiteral("name")))
        Instance->setObjectName(RequiredString(Description, QStringLiteral("name"), At));
    ReadProperties(OptionalObject(Description, QStringLiteral("properties"), At), Instance,
                   At.Sub(Instance->objectName()));
}

} // namespace

// A name already registered gets the new factory, the built-in classes included.
void RegisterComponentFactory(const QByteArray& ClassName, TComponentFactory Factory)
{
    Registry().insert(QString::fromLatin1(ClassName), std::move(Factory));
}

// An unknown name gives an empty factory, which the caller has to test before calling it.
TComponentFactory FindClass(const QString& ClassName)
{
    return Registry().value(ClassName);
}

// The name is looked up in Qt's resource system: "TFORM1" opens ":/TFORM1".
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
    QCborStreamReader reader(Data);
    const QCborValue description = QCborValue::fromCbor(reader);
    // The error is checked before the value is used, since decoding can stop part way.
    if (const QCborError error = reader.lastError())
        at.Fail(QStringLiteral("malformed stored form at offset %1: %2")
                    .arg(reader.currentOffset())
                    .arg(error.toString()));
    // Decoding ends after one complete value, so bytes left behind it would otherwise go
    // unnoticed.
    if (reader.currentOffset() != Data.size())
        at.Fail(QStringLiteral("malformed stored form at offset %1: more after the form")
                    .arg(reader.currentOffset()));
    if (!description.isMap())
        at.Fail(QStringLiteral("expects an object at the top, got %1").arg(TypeName(description)));

    const QCborMap root = description.toMap();
    // The root comes before its components, so they are created under a form whose own name and
    // properties are already set.
    ReadRoot(root, Root, at);
    const QCborValue components = root.value(QStringLiteral("components"));
    if (components.isUndefined())
        return;
    const Place here = at.Sub(Root->objectName());
    if (!components.isArray())
        here.Sub(QStringLiteral("components"))
            .Fail(QStringLiteral("expects an array, got %1").arg(TypeName(components)));
    // Components are made in the order written, so a later one may rely on those before it.
    for (const QCborValue& entry : components.toArray())
        ReadChild(entry, Root, here);
}
