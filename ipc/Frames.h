// Messages between the program and its helpers: each one a frame, its length
// (four bytes, host order) and then its bytes, written whole, so that a reader
// never sees half a message and two messages never merge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ipc
{

// Far above any message the program sends; a length beyond it is not a frame.
inline constexpr std::uint32_t kMaxFrame = 64u << 20;

// Writes one frame whole to a pipe, retrying after signals. False with errno
// set when it cannot (EPIPE: nobody reads any more).
bool WriteFrame(int fd, std::string_view message);
// The same to a socket, without ever raising SIGPIPE.
bool SendFrame(int socket, std::string_view message);

// Reads one frame, waiting for it. std::nullopt at the end of the stream, on a
// read error or on a length that is no frame's; errno is 0 at a clean end.
// A signal that interrupts the wait ends it too (errno EINTR) when
// stopOnSignal is set, so that a signal handler's flag is looked at.
std::optional<std::string> ReadFrame(int fd, bool stopOnSignal = false);

// Cuts bytes read as they come into whole frames.
class FrameSplitter
{
public:
    void Append(std::string_view bytes) { pending_.append(bytes); }
    // The next whole frame, if it has arrived.
    std::optional<std::string> Next();
    // A length that is no frame's was read: nothing after it can be trusted.
    bool Broken() const { return broken_; }
    // Bytes of a frame not yet whole.
    bool HasPartial() const { return !pending_.empty(); }

private:
    std::string pending_;
    bool broken_ = false;
};

} // namespace ipc
