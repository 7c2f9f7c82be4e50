#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <vector>

// A JSON value that keeps what QJsonDocument drops: the order in which an object's members are
// written and members written more than once. Form descriptions need both, since properties are
// applied in the order the author gave them and a repeated one is an error, not an override.
struct OrderedJson {
    struct Member;

    QJsonValue::Type Type = QJsonValue::Null;
    QVariant Scalar;                // Bool, Double and String: a bool, a double, a QString
    std::vector<Member> Members;    // Object, in the order written, repeats included
    std::vector<OrderedJson> Items; // Array

    bool operator==(const OrderedJson&) const = default;
    bool IsObject() const { return Type == QJsonValue::Object; }
    bool IsArray() const { return Type == QJsonValue::Array; }
    // The first member named Key; nullptr when there is none.
    const OrderedJson* Find(QStringView Key) const;

    // Parses UTF-8 JSON text; throws OrderedJson::Error on malformed text.
    static OrderedJson Parse(const QByteArray& Text);
    // The same tree with QJsonObject's (alphabetical) member order.
    static OrderedJson FromValue(const QJsonValue& Value);

    struct Error {
        qsizetype Offset;
        QString Problem;
    };
};

struct OrderedJson::Member {
    QString Key;
    OrderedJson Value;

    bool operator==(const Member&) const = default;
};

// How JSON names the type of Value in messages: "a string", "an object", ...
QString JsonTypeName(QJsonValue::Type Type);
