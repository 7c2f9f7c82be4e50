/*
 * Turns restore jobs and reports into bytes and back. Both directions walk the type's one
 * VisitFields list, so writer and reader agree on the order. The bytes carry no field names or
 * version, so both processes must be built with the same list.
 */
#include "restore-protocol/RestoreProtocol.h"

#include "ipc/FieldCount.h"
#include "ipc/Wire.h"

namespace
{

template <typename T> std::string Encode(const T& value)
{
    ipc::WireWriter writer;
    VisitFields(value, writer);
    return writer.Bytes();
}

template <typename T> std::optional<T> Decode(std::string_view bytes)
{
    T value;
    ipc::WireReader reader(bytes);
    VisitFields(value, reader);
    // Bytes cut short and bytes left over are both refused.
    if (!reader.Complete())
        return std::nullopt;
    return value;
}

// Every field of each type is in its one list, so none is lost on the way.
template <typename T> constexpr std::size_t FieldsListed()
{
    T value{};
    ipc::WireCounter counter;
    VisitFields(value, counter);
    return counter.count;
}
// A field added to the struct but not to VisitFields stops the build here.
static_assert(FieldCount<REPLACE_REPORT>() == FieldsListed<REPLACE_REPORT>());
static_assert(FieldCount<RestoreJob>() == FieldsListed<RestoreJob>());

} // namespace

std::string EncodeJob(const RestoreJob& job)
{
    return Encode(job);
}

std::optional<RestoreJob> DecodeJob(std::string_view bytes)
{
    return Decode<RestoreJob>(bytes);
}

std::string EncodeReport(const REPLACE_REPORT& report)
{
    return Encode(report);
}

std::optional<REPLACE_REPORT> DecodeReport(std::string_view bytes)
{
    return Decode<REPLACE_REPORT>(bytes);
}
