// A fixed plain layout for values that cross to a helper that links no Qt:
// each scalar as eight bytes, each string as its length and its bytes, a list
// of strings as its count and its strings. A type lists its fields once, in a
// function that takes any visitor (see REPLACE_REPORT's VisitFields); the
// writer and the reader are such visitors, so both directions use that one
// list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ipc
{

template <typename T>
concept WireScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

class WireWriter
{
public:
    template <WireScalar T> WireWriter& operator()(const T& value)
    {
        const auto wide = static_cast<std::int64_t>(value);
        Raw(&wide, sizeof wide);
        return *this;
    }
    WireWriter& operator()(const std::string& text)
    {
        (*this)(text.size());
        Raw(text.data(), text.size());
        return *this;
    }
    WireWriter& operator()(const std::vector<std::string>& texts)
    {
        (*this)(texts.size());
        for (const std::string& text : texts)
            (*this)(text);
        return *this;
    }

    const std::string& Bytes() const { return bytes_; }

private:
    void Raw(const void* data, std::size_t size)
    {
        bytes_.append(static_cast<const char*>(data), size);
    }

    std::string bytes_;
};

class WireReader
{
public:
    explicit WireReader(std::string_view bytes) : rest_(bytes) {}

    template <WireScalar T> WireReader& operator()(T& value)
    {
        std::int64_t wide = 0;
        if (Raw(&wide, sizeof wide))
            value = static_cast<T>(wide);
        return *this;
    }
    WireReader& operator()(std::string& text)
    {
        std::size_t size = 0;
        (*this)(size);
        if (ok_ && size <= rest_.size()) {
            text.assign(rest_.data(), size);
            rest_.remove_prefix(size);
        } else {
            ok_ = false;
        }
        return *this;
    }
    WireReader& operator()(std::vector<std::string>& texts)
    {
        std::size_t count = 0;
        (*this)(count);
        texts.clear();
        for (std::size_t i = 0; ok_ && i < count; ++i)
            (*this)(texts.emplace_back());
        return *this;
    }

    // Every field was there, and nothing more.
    bool Complete() const { return ok_ && rest_.empty(); }

private:
    bool Raw(void* data, std::size_t size)
    {
        if (!ok_ || rest_.size() < size) {
            ok_ = false;
            return false;
        }
        std::memcpy(data, rest_.data(), size);
        rest_.remove_prefix(size);
        return true;
    }

    std::string_view rest_;
    bool ok_ = true;
};

// Counts the fields a type's field list visits, for a check that none was
// left out of it.
class WireCounter
{
public:
    template <typename T> constexpr WireCounter& operator()(const T&)
    {
        ++count;
        return *this;
    }
    std::size_t count = 0;
};

} // namespace ipc
