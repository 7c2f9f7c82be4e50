#include "ipc/StandardDescriptors.h"

#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace ipc
{

std::optional<std::bitset<3>> OpenClosedStandardDescriptors()
{
    std::bitset<3> closed;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closed.set(static_cast<std::size_t>(fd));
        // The lowest free number is taken, and those below fd are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened == fd)
            continue;
        if (opened >= 0)
            ::close(opened);
        return std::nullopt;
    }
    return closed;
}

} // namespace ipc
