#include "ipc/Frames.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace ipc
{
namespace
{

// Every byte, retrying after signals: by send() on a socket (it never raises
// SIGPIPE, which would end a program that has not ignored it when a helper
// went away), by write() on a pipe.
bool WriteAll(int fd, const char* data, std::size_t size, bool socket)
{
    while (size > 0) {
        const ssize_t written =
            socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteWhole(int fd, std::string_view message, bool socket)
{
    if (message.size() > kMaxFrame) {
        errno = EMSGSIZE;
        return false;
    }
    const auto length = static_cast<std::uint32_t>(message.size());
    // One write for a small frame: the reader wakes once.
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(message);
    return WriteAll(fd, frame.data(), frame.size(), socket);
}

// Reads exactly size bytes. False at the end of the stream (errno 0) or on an error.
bool ReadAll(int fd, char* data, std::size_t size, bool stopOnSignal)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0) {
            if (errno == EINTR && !stopOnSignal)
                continue;
            return false;
        }
        if (got == 0) {
            errno = 0;
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool WriteFrame(int fd, std::string_view message)
{
    return WriteWhole(fd, message, false);
}

bool SendFrame(int socket, std::string_view message)
{
    return WriteWhole(socket, message, true);
}

std::optional<std::string> ReadFrame(int fd, bool stopOnSignal)
{
    std::uint32_t length = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length, stopOnSignal))
        return std::nullopt;
    if (length > kMaxFrame) {
        errno = EMSGSIZE;
        return std::nullopt;
    }
    std::string message(length, '\0');
    if (!ReadAll(fd, message.data(), length, stopOnSignal)) {
        if (errno == 0)
            errno = EPIPE; // the stream ended inside a frame
        return std::nullopt;
    }
    return message;
}

std::optional<std::string> FrameSplitter::Next()
{
    std::uint32_t length = 0;
    if (broken_ || pending_.size() < sizeof length)
        return std::nullopt;
    std::memcpy(&length, pending_.data(), sizeof length);
    if (length > kMaxFrame) {
        broken_ = true;
        return std::nullopt;
    }
    if (pending_.size() - sizeof length < length)
        return std::nullopt;
    std::string message = pending_.substr(sizeof length, length);
    pending_.erase(0, sizeof length + length);
    return message;
}

} // namespace ipc
