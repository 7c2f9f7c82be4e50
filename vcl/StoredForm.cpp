#include "vcl/StoredForm.h"

#include <QtEndian>

#include <cstring>

namespace
{

// As deep as the JSON reader lets a description nest.
constexpr int MaxDepth = 64;

class Writer
{
public:
    QByteArray Data{StoredFormSignature.data(), StoredFormSignature.size()};

    void Value(const OrderedJson& Json)
    {
        Data.append(char(Json.Type));
        switch (Json.Type) {
        case QJsonValue::Bool:
            Data.append(char(Json.Scalar.toBool()));
            break;
        case QJsonValue::Double: {
            const double number = Json.Scalar.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            Unsigned(bits);
            break;
        }
        case QJsonValue::String:
            String(Json.Scalar.toString());
            break;
        case QJsonValue::Array:
            Count(Json.Items.size());
            for (const OrderedJson& item : Json.Items)
                Value(item);
            break;
        case QJsonValue::Object:
            Count(Json.Members.size());
            for (const OrderedJson::Member& member : Json.Members) {
                String(member.Key);
                Value(member.Value);
            }
            break;
        default:
            break;
        }
    }

private:
    template <typename T> void Unsigned(T Number)
    {
        const T little = qToLittleEndian(Number);
        Data.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    void Count(std::size_t Size) { Unsigned(quint32(Size)); }
    void String(const QString& Text)
    {
        Count(std::size_t(Text.size()));
        for (const QChar unit : Text)
            Unsigned(quint16(unit.unicode()));
    }
};

class Reader
{
public:
    explicit Reader(QByteArrayView Data) : FData(Data), FPos(StoredFormSignature.size()) {}

    OrderedJson Document()
    {
        if (!IsStoredForm(FData))
            Fail(0, QStringLiteral("not a stored form"));
        OrderedJson value = Value(0);
        if (FPos != FData.size())
            Fail(FPos, QStringLiteral("garbage after the form"));
        return value;
    }

private:
    [[noreturn]] static void Fail(qsizetype Offset, const QString& Problem)
    {
        throw OrderedJson::Error{Offset, Problem};
    }

    const char* Take(qsizetype Size)
    {
        if (Size < 0 || Size > FData.size() - FPos)
            Fail(FPos, QStringLiteral("cut short"));
        const char* bytes = FData.data() + FPos;
        FPos += Size;
        return bytes;
    }

    template <typename T> T Unsigned()
    {
        T little;
        std::memcpy(&little, Take(sizeof little), sizeof little);
        return qFromLittleEndian(little);
    }

    // A count of things each at least Least bytes long, checked against what is left.
    qsizetype Count(qsizetype Least)
    {
        const qsizetype count = Unsigned<quint32>();
        if (count > (FData.size() - FPos) / Least)
            Fail(FPos, QStringLiteral("a count larger than what follows"));
        return count;
    }

    QString String()
    {
        const qsizetype units = Count(2);
        QString text(units, Qt::Uninitialized);
        for (QChar& unit : text)
            unit = QChar(Unsigned<quint16>());
        return text;
    }

    OrderedJson Value(int Depth)
    {
        if (Depth > MaxDepth)
            Fail(FPos, QStringLiteral("nested too deeply"));
        OrderedJson value;
        const qsizetype at = FPos;
        value.Type = QJsonValue::Type(quint8(*Take(1)));
        switch (value.Type) {
        case QJsonValue::Null:
            break;
        case QJsonValue::Bool:
            value.Scalar = *Take(1) != 0;
            break;
        case QJsonValue::Double: {
            const quint64 bits = Unsigned<quint64>();
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            value.Scalar = number;
            break;
        }
        case QJsonValue::String:
            value.Scalar = String();
            break;
        case QJsonValue::Array:
            for (qsizetype count = Count(1); count > 0; --count)
                value.Items.push_back(Value(Depth + 1));
            break;
        case QJsonValue::Object:
            for (qsizetype count = Count(5); count > 0; --count) {
                QString key = String();
                value.Members.push_back({std::move(key), Value(Depth + 1)});
            }
            break;
        default:
            Fail(at, QStringLiteral("an unknown type of value"));
        }
        return value;
    }

    QByteArrayView FData;
    qsizetype FPos;
};

} // namespace

QByteArray StoreForm(const OrderedJson& Description)
{
    Writer writer;
    writer.Value(Description);
    return writer.Data;
}

bool IsStoredForm(QByteArrayView Data)
{
    return Data.startsWith(StoredFormSignature);
}

OrderedJson LoadStoredForm(QByteArrayView Data)
{
    return Reader(Data).Document();
}
