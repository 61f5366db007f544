// Whole writes to a descriptor, whatever it takes them in: parts, interruptions, or a descriptor
// left non-blocking by another program, which is waited on until it takes more.
#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

namespace cars::posix {

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (poll(&room, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace cars::posix
