/*
 * Owns a memfd and its shared mapping for two processes. The program creates the block, and a
 * helper maps the descriptor it was handed; both ways end in Map, which gives the object its
 * address, size and descriptor together. Moves empty their source, so one object at a time unmaps
 * and closes.
 */
#include "ipc/SharedBlock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc
{
namespace
{

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

} // namespace

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1))
{
}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept
{
    // Without this check a self-move would release the mapping it is about to keep.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SharedBlock::~SharedBlock()
{
    Release();
}

void SharedBlock::Release()
{
    if (data_)
        ::munmap(data_, size_);
    CloseFd();
    data_ = nullptr;
    size_ = 0;
}

// The mapping stays valid after its descriptor is closed. The reset to -1 makes a second call do
// nothing.
void SharedBlock::CloseFd()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

SharedBlock SharedBlock::Create(std::size_t size, std::error_code& error)
{
    const int fd = ::memfd_create("quorvale-dos-repair", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        error = LastError();
        return {};
    }
    // Sealed at its size before any helper holds it: a helper that shrank it
    // would end the program with SIGBUS at its next look.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        // Read before close, which may change errno.
        error = LastError();
        ::close(fd);
        return {};
    }
    return Map(fd, size, error);
}

// Takes fd over even on failure, where it is closed, so a caller must not close it again.
SharedBlock SharedBlock::Map(int fd, std::size_t size, std::error_code& error)
{
    // A successful fstat of too small a file leaves errno at 0, which then selects
    // invalid_argument below.
    errno = 0;
    struct ::stat st {
    };
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) {
        error = errno != 0 ? LastError() : std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return {};
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        error = LastError();
        ::close(fd);
        return {};
    }
    SharedBlock block;
    block.data_ = data;
    block.size_ = size;
    block.fd_ = fd;
    return block;
}

} // namespace ipc
