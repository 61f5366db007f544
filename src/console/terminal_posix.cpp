// The terminal layer on POSIX systems: termios, and reads of single bytes from the keyboard.
//
// Escape sequences written, only while standard output is a terminal:
//   clear      the terminal's own clear sequence, as its terminfo entry for $TERM gives it
//              (ESC [ H ESC [ 2 J on an xterm; never E3, so the scrollback is left alone); none
//              where $TERM is unset, unknown or has no clear, and a line end between menus instead
//
// Keys read as one, at a terminal:
//   ESC [ parameters final     cursor, Home, End, Insert, Delete, Page and function keys
//   ESC [ [ letter             function keys of the Linux console
//   ESC O letter               cursor and function keys in application mode
//   ESC printable              Alt and a key
//   ESC                        Esc itself, once nothing follows within key_wait_ms
//   a UTF-8 sequence           one character of two to four bytes
//   the terminal's VEOF key    Ctrl-D as a rule: end of input
//
// Single-key mode drops ICANON, ECHO and IEXTEN only: signal keys and output processing stay.
// It is entered for each key and left after it, so typed lines are read cooked, and settings are
// changed with TCSANOW, never flushing keys typed ahead.
//
// Signals, at a terminal: SIGINT, SIGQUIT, SIGTERM and SIGHUP put the settings found at start
// back and die of the same signal; SIGTSTP puts them back and stops, and after SIGCONT single-key
// mode returns if a key was being awaited. A signal ignored at start stays ignored.

#include "console/console.h"
#include "console/screen.h"
#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int key_wait_ms = 50;
constexpr int no_byte = -2;       // nothing arrived within the wait
constexpr int max_sequence = 32;  // longest escape sequence taken as one key

termios cooked_mode{};  // as found at start: put back after every key and on every way out
termios key_mode{};
volatile std::sig_atomic_t in_key_mode = 0;

int pushed_byte = no_byte;  // read while looking for the end of a key; begins the next one

// ---------------------------------------------------------------- single-key mode

void enter_key_mode()
{
    in_key_mode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
}

// The flag drops first, so a stop in between cannot put single-key mode back afterwards.
void leave_key_mode()
{
    in_key_mode = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &cooked_mode);
}

// ---------------------------------------------------------------- signals

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a typed line being read must not end early
    sigaction(sig, &action, nullptr);
}

// Puts the terminal back, then dies of the same signal so the shell sees the usual status.
// A handler has no one to report a failure to, so results are dropped on purpose.
extern "C" void restore_and_die(int sig)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &cooked_mode);
    (void)std::signal(sig, SIG_DFL);
    (void)std::raise(sig);  // delivered as the handler returns
}

// Ctrl-Z: a cooked terminal for the shell while stopped; single-key mode again after fg.
extern "C" void restore_and_stop([[maybe_unused]] int sig)
{
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &cooked_mode);
    (void)std::signal(SIGTSTP, SIG_DFL);
    (void)std::raise(SIGTSTP);
    // raise returns: the signal stays blocked while its handler runs.
    // cppcheck-suppress unreachableCode
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
    catch_signal(SIGTSTP, restore_and_stop);
    if (in_key_mode != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
    }
    errno = saved_errno;
}

// A signal ignored at start (nohup, a background job) stays ignored.
void guard_signal(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        catch_signal(sig, handler);
    }
}

void guard_terminal()
{
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        guard_signal(sig, restore_and_die);
    }
    guard_signal(SIGTSTP, restore_and_stop);
}

// ---------------------------------------------------------------- reading keys at a terminal

// One byte from the keyboard; wait_ms < 0 waits for ever. key_end once the terminal is gone.
int read_byte(int wait_ms)
{
    if (pushed_byte != no_byte) {
        const int b = pushed_byte;
        pushed_byte = no_byte;
        return b;
    }
    if (wait_ms >= 0) {
        pollfd keyboard{STDIN_FILENO, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&keyboard, 1, wait_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            return no_byte;
        }
    }
    unsigned char b = 0;
    ssize_t n = 0;
    do {
        n = read(STDIN_FILENO, &b, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? b : key_end;
}

void push_back(int b)
{
    if (b >= 0) {
        pushed_byte = b;
    }
}

// Reads what follows an ESC, so that the whole sequence counts as the one key.
void skip_escape_sequence()
{
    int b = read_byte(key_wait_ms);
    if (b == '[') {
        b = read_byte(key_wait_ms);
        if (b == '[') {
            b = read_byte(key_wait_ms);
        }
        for (int i = 0; i < max_sequence && b >= 0x20 && b < 0x40; ++i) {
            b = read_byte(key_wait_ms);
        }
        if (b >= 0x40 && b <= 0x7e) {
            return;
        }
    } else if (b == 'O') {
        b = read_byte(key_wait_ms);
        if (is_printable_key(b)) {
            return;
        }
    } else if (is_printable_key(b)) {
        return;
    }
    push_back(b);  // a key of its own, not part of this one
}

// Continuation bytes a UTF-8 lead byte announces, or 0.
int utf8_tail_length(int lead)
{
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 1;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 2;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 3;
    }
    return 0;
}

// One key from the keyboard; a printable key (a whole UTF-8 character too) is echoed if asked.
int read_terminal_key(bool echo)
{
    const int first = read_byte(-1);
    const cc_t end_key = cooked_mode.c_cc[VEOF];
    if (first == key_end || (end_key != _POSIX_VDISABLE && first == end_key)) {
        return key_end;
    }
    if (first == 27) {
        skip_escape_sequence();
        return first;
    }
    char shown[4] = {static_cast<char>(first)};
    int length = 1;
    const int tail = utf8_tail_length(first);
    for (int i = 0; i < tail; ++i) {
        const int b = read_byte(key_wait_ms);
        if (b < 0x80 || b > 0xbf) {
            push_back(b);
            return first;  // a broken character is still one key, but not shown
        }
        shown[length++] = static_cast<char>(b);
    }
    if (echo && (tail > 0 || is_printable_key(first))) {
        std::cout.write(shown, length).flush();
    }
    return first;
}

int put_screen_byte(int c)
{
    std::cout.put(static_cast<char>(c));
    return c;
}

}  // namespace

// ---------------------------------------------------------------- the terminal layer

terminal_kind open_terminal()
{
    const bool output = isatty(STDOUT_FILENO) == 1;
    const bool keys =
        output && isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &cooked_mode) == 0;
    const bool screen = output && screen_load(STDOUT_FILENO);
    if (keys) {
        key_mode = cooked_mode;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        guard_terminal();
    }
    return {keys, screen};
}

void clear_terminal_screen()
{
    screen_clear(put_screen_byte);
}

int terminal_key(bool echo)
{
    enter_key_mode();  // before the flush: a key pressed as soon as the prompt shows is not echoed
    std::cout.flush();
    const int key = read_terminal_key(echo);
    leave_key_mode();
    return key;
}
