// Memory a helper shares with the program that started it: a memfd the
// program makes and maps, handed to the helper as a descriptor, which the
// helper maps in turn. It holds lock-free atomics and plain values only,
// since two processes use it at once.
#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <type_traits>

namespace ipc
{

class SharedBlock
{
public:
    SharedBlock() = default;
    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock();

    // A new zeroed block of size bytes, and its descriptor (close-on-exec),
    // sealed at that size: nobody can shrink or grow it.
    static SharedBlock Create(std::size_t size, std::error_code& error);
    // The block behind fd (taken over), which must hold at least size bytes.
    static SharedBlock Map(int fd, std::size_t size, std::error_code& error);

    // A T made in a block just created (zeroed memory, then T's initialisers).
    template <typename T> T& Make()
    {
        static_assert(std::is_trivially_destructible_v<T>);
        return *::new (data_) T{};
    }
    // The T a block mapped from another process holds.
    template <typename T> T& As() { return *std::launder(static_cast<T*>(data_)); }

    int Fd() const { return fd_; }
    // The descriptor is no longer needed once the helper has its own.
    void CloseFd();
    explicit operator bool() const { return data_ != nullptr; }

private:
    void Release();

    void* data_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1;
};

} // namespace ipc
