// Single-key mode, as a pair: entered at the start and after every resume, left on every way
// out and at every stop. The settings belong to the foreground job: only the program that holds
// the terminal changes them.
#include <cerrno>
#include <csignal>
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

namespace {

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

bool is_key_mode(const termios& mode)
{
    return (mode.c_lflag & line_mode_flags) == 0 && mode.c_cc[VMIN] == 1;
}

}  // namespace

// Ctrl-Z is held here, as everywhere but in the waits for a key: a stop comes once the mode is
// whole. tcsetattr succeeds when it made any of the changes asked for, so what it made is read
// back. A SIGSTOP cannot be held: the shell may have taken the terminal back meanwhile, and set
// settings of its own, which are then no refusal; the program's own are taken back where they
// are still its own. Where single-key mode is refused, the settings found are put back as far as
// they go.
mode_result enter_key_mode()
{
    mode_state& mode = terminal.mode;
    if (!in_foreground()) {
        return mode_result::background;
    }
    if (mode.found_taken == 0 && !take_found_mode()) {
        return mode_result::unreadable;
    }
    termios now{};
    bool whole = set_mode(mode.keys) && get_mode(&now);
    if (whole && !is_key_mode(now)) {
        errno = EINVAL;
        whole = false;
    }
    const int error = errno;
    mode.keys_set = true;
    if (!in_foreground()) {
        (void)leave_key_mode();
        return mode_result::background;
    }
    if (!whole) {
        mode.keys_set = false;
        (void)set_mode(mode.found);
        errno = error;
        return mode_result::refused;
    }
    return mode_result::set;
}

// With SIGTTOU held, the settings are put back from the background too: before the program stops
// itself there, and on its way out (which lets even an orphan do it).
bool leave_key_mode()
{
    mode_state& mode = terminal.mode;
    if (!mode.keys_set || !settings_are_ours()) {
        return true;
    }
    sigset_t held{};
    sigset_t before{};
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    sigprocmask(SIG_BLOCK, &held, &before);
    mode.keys_set = false;
    const bool left = set_mode(mode.found);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return left;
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
