#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <type_traits>

// Form descriptions: JSON naming a root class, its properties and its components,
//   {"class": "TForm1", "name": "Form1", "properties": {...},
//    "components": [{"class": "TButton", "name": "Button1", "properties": {...},
//                    "events": {"OnClick": "Button1Click"}}, ...]}
// Properties are set by name, in the order written, through Qt's meta-object system: enums by
// key name, flags as an array of key names, a sub-object (Font) as a nested object. Anything
// that cannot be applied as written (an unknown class, key, property, value or handler, a key
// given twice, a number outside the property's type) raises EReadError naming the resource,
// the component and the property; so does a stored form that Qt's CBOR reader finds damaged.
// Malformed JSON is refused earlier, when the build stores the description (StoreForm.h).

// Makes an instance owned by Owner; nullptr when the class cannot live on that owner.
using TComponentFactory = std::function<QObject*(QObject* Owner)>;

void RegisterComponentFactory(const QByteArray& ClassName, TComponentFactory Factory);
// The factory registered under ClassName; empty when there is none. TComponent, TLabel and
// TButton are always registered.
TComponentFactory FindClass(const QString& ClassName);

template <class T> TComponentFactory FactoryFor()
{
    return [](QObject* Owner) -> QObject* {
        if constexpr (std::is_base_of_v<QWidget, T>) {
            QWidget* parent = qobject_cast<QWidget*>(Owner);
            return parent ? new T(parent) : nullptr;
        } else {
            return new T(Owner);
        }
    };
}

template <class T> void RegisterClass()
{
    RegisterComponentFactory(T::staticMetaObject.className(), FactoryFor<T>());
}

// Reads the resource ":/<ResName>" into Root: its name and properties, then each component in
// order, owned by Root, stored into Root's pointer property of the same name when Root has one,
// with its events connected to Root's handler methods (Button1Click(QObject* Sender)). The
// resource is the description stored by qdr_add_form (StoreForm.h).
void ReadComponentRes(const QString& ResName, QObject* Root);
// The same for a stored description already in memory; ResName names it in error messages.
void ReadComponentData(const QByteArray& Data, const QString& ResName, QObject* Root);
