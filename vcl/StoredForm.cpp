/*
 * Converts an OrderedJson tree to the compact binary form kept in a program's resources and back.
 * StoreForm writes the signature and then lets Write emit the tree depth first; LoadStoredForm
 * hands the bytes to a Reader, which checks the signature and rebuilds the tree in the same order.
 * Write and Reader::Value mirror each other field by field, so a change to one needs the matching
 * change in the other.
 */
#include "vcl/StoredForm.h"

#include <QDataStream>
#include <QIODevice>

namespace
{

// As deep as the JSON reader lets a description nest.
constexpr int MaxDepth = 64;
// The stream's encoding, fixed: the stored form is read by the Qt it was written with, but a
// newer Qt's default must not change it.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// The array [true] takes seven bytes: one for the type, four for the count, then a type byte and a
// bool byte for the item.
void Write(QDataStream& Out, const OrderedJson& Json)
{
    Out << quint8(Json.Type);
    switch (Json.Type) {
    case QJsonValue::Bool:
        Out << Json.Scalar.toBool();
        break;
    case QJsonValue::Double:
        Out << Json.Scalar.toDouble();
        break;
    case QJsonValue::String:
        Out << Json.Scalar.toString();
        break;
    case QJsonValue::Array:
        // The cast fixes the count at four bytes, which is what Count reads back.
        Out << quint32(Json.Items.size());
        for (const OrderedJson& item : Json.Items)
            Write(Out, item);
        break;
    case QJsonValue::Object:
        Out << quint32(Json.Members.size());
        for (const OrderedJson::Member& member : Json.Members) {
            Out << member.Key;
            Write(Out, member.Value);
        }
        break;
    default:
        break;
    }
}

// FData and FIn cover the same bytes, so stream positions can be compared with FData's size.
class Reader
{
public:
    // Read in place: a stored form lives as long as the program's resources.
    explicit Reader(QByteArrayView Data)
        : FData(Data), FIn(QByteArray::fromRawData(Data.data(), Data.size()))
    {
        FIn.setVersion(StreamVersion);
    }

    OrderedJson Document()
    {
        if (!IsStoredForm(FData))
            Fail(0, QStringLiteral("not a stored form"));
        // The signature was checked in FData, so the stream still stands at its start and has to
        // be moved past it.
        FIn.skipRawData(int(StoredFormSignature.size()));
        OrderedJson value = Value(0);
        if (!FIn.atEnd())
            Fail(Position(), QStringLiteral("garbage after the form"));
        return value;
    }

private:
    [[noreturn]] static void Fail(qsizetype Offset, const QString& Problem)
    {
        throw OrderedJson::Error{Offset, Problem};
    }

    qsizetype Position() const { return qsizetype(FIn.device()->pos()); }

    // The position is taken before reading, so an error points at the start of the incomplete
    // item, not at where the data ran out.
    template <typename T> T Read()
    {
        const qsizetype at = Position();
        T value{};
        FIn >> value;
        if (FIn.status() != QDataStream::Ok)
            Fail(at, QStringLiteral("cut short"));
        return value;
    }

    // A count of things each at least Least bytes long, checked against what is left.
    qsizetype Count(qsizetype Least)
    {
        const qsizetype count = Read<quint32>();
        // The bytes left are counted after the count itself. With 20 left and Least 5, four
        // members pass and five are refused at once, before any is read.
        if (count > (FData.size() - Position()) / Least)
            Fail(Position(), QStringLiteral("a count larger than what follows"));
        return count;
    }

    OrderedJson Value(int Depth)
    {
        const qsizetype at = Position();
        if (Depth > MaxDepth)
            Fail(at, QStringLiteral("nested too deeply"));
        OrderedJson value;
        value.Type = QJsonValue::Type(Read<quint8>());
        switch (value.Type) {
        case QJsonValue::Null:
            break;
        case QJsonValue::Bool:
            value.Scalar = Read<bool>();
            break;
        case QJsonValue::Double:
            value.Scalar = Read<double>();
            break;
        case QJsonValue::String:
            value.Scalar = Read<QString>();
            break;
        case QJsonValue::Array:
            // One byte is the least an item can take: a null is only its type.
            for (qsizetype count = Count(1); count > 0; --count)
                value.Items.push_back(Value(Depth + 1));
            break;
        case QJsonValue::Object:
            // A member is at least an empty key (4 bytes) and a type.
            for (qsizetype count = Count(5); count > 0; --count) {
                // Key before value, as Write puts them.
                QString key = Read<QString>();
                value.Members.push_back({std::move(key), Value(Depth + 1)});
            }
            break;
        default:
            // The type byte was cast unchecked, so this is where a byte naming no storable type is
            // refused.
            Fail(at, QStringLiteral("an unknown type of value"));
        }
        return value;
    }

    QByteArrayView FData;
    QDataStream FIn;
};

} // namespace

QByteArray StoreForm(const OrderedJson& Description)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    // Raw, because streaming a byte array would put its length first and IsStoredForm compares
    // from the first byte.
    out.writeRawData(StoredFormSignature.data(), int(StoredFormSignature.size()));
    Write(out, Description);
    return data;
}

// Looks at the prefix only; damage further on shows up in LoadStoredForm.
bool IsStoredForm(QByteArrayView Data)
{
    return Data.startsWith(StoredFormSignature);
}

OrderedJson LoadStoredForm(QByteArrayView Data)
{
    return Reader(Data).Document();
}
