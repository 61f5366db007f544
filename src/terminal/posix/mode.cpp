// Single-key mode, as a pair: entered at the start and after every resume, left on every way
// out and at every stop. The settings belong to the foreground job: only the program that holds
// the terminal changes them.
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

namespace cars::posix {

namespace {

constexpr tcflag_t line_mode_flags = ICANON | ECHO | IEXTEN;

bool set_mode(const termios& mode)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool get_mode(termios* mode)
{
    while (tcgetattr(STDIN_FILENO, mode) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool in_foreground()
{
    const pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner == terminal.mode.group || owner < 0;
}

void note_process_group()
{
    terminal.mode.group = getpgrp();
}

bool take_found_mode()
{
    mode_state& mode = terminal.mode;
    if (!get_mode(&mode.found)) {
        return false;
    }
    mode.keys = mode.found;
    mode.keys.c_lflag &= ~line_mode_flags;
    mode.keys.c_cc[VMIN] = 1;
    mode.keys.c_cc[VTIME] = 0;
    mode.found_taken = 1;
    return true;
}

// tcsetattr succeeds when it made any of the changes asked for, so what it made is read back;
// where single-key mode is not whole, the settings found are put back as far as they can be.
bool enter_key_mode()
{
    mode_state& mode = terminal.mode;
    termios now{};
    bool entered = set_mode(mode.keys) && get_mode(&now);
    if (entered && ((now.c_lflag & line_mode_flags) != 0 || now.c_cc[VMIN] != 1)) {
        errno = EINVAL;
        entered = false;
    }
    if (!entered) {
        const int error = errno;
        (void)set_mode(mode.found);
        errno = error;
        return false;
    }
    mode.keys_set = true;
    return true;
}

bool leave_key_mode()
{
    mode_state& mode = terminal.mode;
    if (!mode.keys_set) {
        return true;
    }
    mode.keys_set = false;
    return set_mode(mode.found);
}

namespace {

bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

bool settings_are_ours()
{
    const mode_state& mode = terminal.mode;
    if (mode.found_taken == 0) {
        return false;
    }
    if (in_foreground()) {
        return true;
    }
    // In the background, the settings are still the program's only while no one changed them
    // since: then they are put back (with SIGTTOU held, which lets even an orphan do it).
    termios now{};
    return tcgetattr(STDIN_FILENO, &now) == 0 && same_mode(now, mode.keys);
}

void put_back_found_mode()
{
    if (settings_are_ours()) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &terminal.mode.found);
    }
}

}  // namespace cars::posix
