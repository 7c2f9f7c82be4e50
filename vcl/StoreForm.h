#pragma once

#include <QByteArray>

// A form description as a program stores it among its resources (qdr_add_form): the JSON text
// as CBOR, written at build time so that the window is built without parsing text. Objects
// become maps with their members in the order written, repeats included, for the form reader
// to apply in that order and to refuse; numbers written without a fraction or an exponent
// become integers. The reader reads it with QCborValue, which checks what it reads.
//
// The CBOR for the JSON text Json; throws Exception saying where and why Json is malformed.
// Qt's own JSON reader cannot serve: its objects keep neither the order nor the repeats.
QByteArray StoreForm(const QByteArray& Json);
