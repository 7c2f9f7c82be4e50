#pragma once

#include "vcl/OrderedJson.h"

#include <QByteArray>
#include <QByteArrayView>

// A form description as a program stores it among its resources: the tree OrderedJson::Parse
// makes of the description's JSON, written at build time (vcl/StoreForm.cpp) so that the window
// is built without parsing text. After StoredFormSignature comes a QDataStream (Qt 6.0 encoding)
// of each value: its type (QJsonValue::Type, one byte) followed by nothing (null), a bool, a
// double, a QString, a count (quint32) and the values (an array), or a count and that many keys
// (QString) and values (an object's members, in the order written).

// Starts every stored form; JSON text never starts with a NUL.
inline constexpr QByteArrayView StoredFormSignature("\0qdr-form 1\n", 12);

QByteArray StoreForm(const OrderedJson& Description);
bool IsStoredForm(QByteArrayView Data);
// The tree StoreForm wrote; throws OrderedJson::Error (the offset of the problem) when Data is
// not a whole stored form.
OrderedJson LoadStoredForm(QByteArrayView Data);
