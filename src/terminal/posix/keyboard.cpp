// The keyboard reader: waits for a byte and reads it, and tells what came instead. Nothing else:
// what a key is, and what to do about a stop or a hang-up, is decided above.
#include <cerrno>
#include <csignal>

#include <ctime>

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

namespace cars::posix {

long long now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

wait_result wait_for_keyboard(int wait_ms)
{
    fd_set keyboard{};
    FD_ZERO(&keyboard);
    FD_SET(STDIN_FILENO, &keyboard);
    const timespec wait{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    const int ready = pselect(STDIN_FILENO + 1, &keyboard, nullptr, nullptr,
                              wait_ms < 0 ? nullptr : &wait, &terminal.jobs.waiting_mask);
    if (ready > 0) {
        return wait_result::ready;
    }
    if (ready == 0) {
        return wait_result::timeout;
    }
    return errno == EINTR ? wait_result::interrupted : wait_result::failed;
}

// SIGCONT is let through the read too: a stop between the wait and the read (bg, then fg) would
// otherwise leave the read waiting in the shell's line mode for a whole line; let through, the
// resume ends the read.
read_result read_keyboard_byte(unsigned char* byte)
{
    sigset_t held{};
    sigprocmask(SIG_SETMASK, &terminal.jobs.waiting_mask, &held);
    const ssize_t n = read(STDIN_FILENO, byte, 1);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &held, nullptr);
    errno = error;
    if (n == 1) {
        return read_result::byte;
    }
    if (n == 0) {
        return read_result::hung_up;  // the end of a terminal in single-key mode is its hang-up
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        return read_result::interrupted;  // a descriptor left non-blocking: wait again
    }
    return errno == EIO ? read_result::io_error : read_result::failed;
}

long read_input(char* into, std::size_t room)
{
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, into, room);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, -1) < 0 && errno != EINTR) {
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace cars::posix
