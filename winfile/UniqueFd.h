// An owned file descriptor, closed through the layer's system-call table
// (detail/SysCalls.h) so that a test's seam sees every close.
#pragma once

#include "winfile/detail/SysCalls.h"

#include <utility>

namespace winfile
{

// Owns one file descriptor and closes it when it goes out of scope (RAII).
// Close errors are ignored: every descriptor whose data matters is fsync()ed
// (and the error checked) before it is closed.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            detail::sysCalls().close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

} // namespace winfile
