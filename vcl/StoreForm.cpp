#include "vcl/StoreForm.h"

#include "vcl/Exception.h"

#include <QCborStreamWriter>
#include <nlohmann/json.hpp>

#include <string>

namespace
{

// Writes each JSON event as it is read: nothing of the text is lost or reordered on the way.
class CborWriter
{
public:
    explicit CborWriter(QByteArray* Out) : FOut(Out) {}

    bool null()
    {
        FOut.append(nullptr);
        return true;
    }
    bool boolean(bool Value)
    {
        FOut.append(Value);
        return true;
    }
    bool number_integer(std::int64_t Value)
    {
        FOut.append(qint64(Value));
        return true;
    }
    bool number_unsigned(std::uint64_t Value)
    {
        FOut.append(quint64(Value));
        return true;
    }
    bool number_float(double Value, const std::string& /*Text*/)
    {
        FOut.append(Value);
        return true;
    }
    bool string(std::string& Value)
    {
        FOut.append(QString::fromStdString(Value));
        return true;
    }
    bool binary(nlohmann::json::binary_t& /*Value*/) { return false; } // not in JSON text
    bool start_object(std::size_t /*Members*/)
    {
        FOut.startMap();
        return true;
    }
    bool key(std::string& Key) { return string(Key); }
    bool end_object() { return FOut.endMap(); }
    bool start_array(std::size_t /*Items*/)
    {
        FOut.startArray();
        return true;
    }
    bool end_array() { return FOut.endArray(); }
    bool parse_error(std::size_t /*Position*/, const std::string& /*Token*/,
                     const nlohmann::detail::exception& Error)
    {
        // The reader's message ("parse error at line 1, column 32: ...") without its
        // "[json.exception.parse_error.101] " tag.
        const std::string message = Error.what();
        const std::size_t tag = message.find("] ");
        throw Exception(
            QStringLiteral("malformed JSON: ") +
            QString::fromStdString(tag == std::string::npos ? message : message.substr(tag + 2)));
    }

private:
    QCborStreamWriter FOut;
};

} // namespace

QByteArray StoreForm(const QByteArray& Json)
{
    QByteArray stored;
    CborWriter writer(&stored);
    nlohmann::json::sax_parse(Json.begin(), Json.end(), &writer);
    return stored;
}
