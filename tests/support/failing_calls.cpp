// Preloaded into the program by a test (LD_PRELOAD), to make one system call fail as a system
// can but a test otherwise cannot bring about: a wait that fails for lack of kernel memory, a
// terminal that refuses its settings back, a file that gives EIO.
//
//   CARS_FAIL_CALL   the call: poll, pselect, tcgetpgrp, tcgetattr, tcsetattr or write
//   CARS_FAIL_ERRNO  the errno it fails with (a number)
//   CARS_FAIL_AFTER  how many of its calls succeed first (default 0)
//   CARS_FAIL_FD     for write: only writes to this descriptor fail (default: any)
//
// Every call after the first failure fails too, so that a program which retries a failing
// call for ever is caught by the test's time limit rather than by luck.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

long setting(const char* name, long otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : otherwise;
}

// Whether this call of the named function is to fail; sets errno then.
bool fails(const char* function, int fd = -1)
{
    const char* chosen = std::getenv("CARS_FAIL_CALL");
    if (chosen == nullptr || std::strcmp(chosen, function) != 0) {
        return false;
    }
    const long only_fd = setting("CARS_FAIL_FD", -1);
    if (only_fd >= 0 && fd != only_fd) {
        return false;
    }
    static long calls = 0;
    if (calls++ < setting("CARS_FAIL_AFTER", 0)) {
        return false;
    }
    errno = static_cast<int>(setting("CARS_FAIL_ERRNO", EIO));
    return true;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int poll(pollfd* fds, nfds_t count, int timeout)
{
    if (fails("poll")) {
        return -1;
    }
    return next<int (*)(pollfd*, nfds_t, int)>("poll")(fds, count, timeout);
}

int pselect(int count, fd_set* readable, fd_set* writable, fd_set* failed, const timespec* wait,
            const sigset_t* mask)
{
    if (fails("pselect")) {
        return -1;
    }
    return next<int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*)>(
        "pselect")(count, readable, writable, failed, wait, mask);
}

pid_t tcgetpgrp(int fd)
{
    if (fails("tcgetpgrp")) {
        return -1;
    }
    return next<pid_t (*)(int)>("tcgetpgrp")(fd);
}

int tcgetattr(int fd, termios* mode)
{
    if (fails("tcgetattr")) {
        return -1;
    }
    return next<int (*)(int, termios*)>("tcgetattr")(fd, mode);
}

int tcsetattr(int fd, int when, const termios* mode)
{
    if (fails("tcsetattr")) {
        return -1;
    }
    return next<int (*)(int, int, const termios*)>("tcsetattr")(fd, when, mode);
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (fails("write", fd)) {
        return -1;
    }
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

}  // extern "C"
