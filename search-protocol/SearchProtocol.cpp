/*
 * Turns the helper's job and its messages into bytes and back with QDataStream. Each decoder reads
 * the fields in the order its encoder writes them, so a field added or moved on one side must
 * change on the other too. The templates here carry strings and vectors, while installations and
 * unread files bring their own operators. A decoder gives a value only when the whole input was
 * read without error.
 */
#include "search-protocol/SearchProtocol.h"

#include <QDataStream>
#include <QIODevice>

namespace
{

QDataStream& operator<<(QDataStream& out, const std::string& text)
{
    return out << QByteArray::fromStdString(text);
}

QDataStream& operator>>(QDataStream& in, std::string& text)
{
    QByteArray bytes;
    in >> bytes;
    text = bytes.toStdString();
    return in;
}

template <typename T> QDataStream& operator<<(QDataStream& out, const std::vector<T>& items)
{
    out << quint32(items.size());
    for (const T& item : items)
        out << item;
    return out;
}

template <typename T> QDataStream& operator>>(QDataStream& in, std::vector<T>& items)
{
    quint32 count = 0;
    in >> count;
    items.clear();
    // Nothing is reserved from count: the vector grows by one item per read and the loop ends at
    // the first failure. A count of 1,000,000 over data for two strings stops at the third.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i)
        in >> items.emplace_back();
    return in;
}

template <typename T, typename Write> QByteArray Encode(const Write& write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

// Read whole, with nothing missing and nothing over.
template <typename T, typename Read> std::optional<T> Decode(const QByteArray& bytes, Read read)
{
    QDataStream in(bytes);
    T value;
    read(in, value);
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

} // namespace

QByteArray EncodeSearchJob(const SearchJob& job)
{
    return Encode<SearchJob>([&](QDataStream& out) {
        out << job.roots.home << job.roots.dataHome << job.roots.configHome
            << job.roots.winePrefixes << job.silent << job.options.withoutRepairCopy;
    });
}

std::optional<SearchJob> DecodeSearchJob(const QByteArray& bytes)
{
    // parseBound is not in the stream, so a decoded job holds the default kParseBound.
    return Decode<SearchJob>(bytes, [](QDataStream& in, SearchJob& job) {
        in >> job.roots.home >> job.roots.dataHome >> job.roots.configHome >>
            job.roots.winePrefixes >> job.silent >> job.options.withoutRepairCopy;
    });
}

QByteArray EncodeSearchMessage(const SearchMessage& message)
{
    return Encode<SearchMessage>(
        [&](QDataStream& out) { out << quint8(message.kind) << message.found << message.notRead; });
}

std::optional<SearchMessage> DecodeSearchMessage(const QByteArray& bytes)
{
    return Decode<SearchMessage>(bytes, [](QDataStream& in, SearchMessage& message) {
        quint8 kind = 0;
        in >> kind >> message.found >> message.notRead;
        // Done is the last kind, with value 2, so a 3 makes Decode return nothing. A kind added
        // after Done must become the bound here.
        if (kind > quint8(SearchMessage::Kind::Done))
            in.setStatus(QDataStream::ReadCorruptData);
        message.kind = SearchMessage::Kind(kind);
    });
}
