// The number of fields of an aggregate, counted by the compiler: beside each
// type that crosses to a helper, a static_assert that the one list of its
// fields (from which both directions stream it) leaves none out. Written
// without concepts, which moc cannot read where a header is shared with it.
#pragma once

#include <cstddef>
#include <utility>

namespace field_count
{

struct AnyField {
    template <typename T> operator T() const;
};

template <typename T, typename... Fields>
constexpr auto Initialisable(int) -> decltype(T{std::declval<Fields>()...}, true)
{
    return true;
}

template <typename T, typename... Fields> constexpr bool Initialisable(...)
{
    return false;
}

template <typename T, typename... Fields> constexpr std::size_t Count()
{
    if constexpr (Initialisable<T, Fields..., AnyField>(0))
        return Count<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

} // namespace field_count

template <typename T> constexpr std::size_t FieldCount()
{
    return field_count::Count<T>();
}
