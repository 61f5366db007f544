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
// It is set once at start, before anything is written, and kept for the whole run: keys and
// typed answers are read from the one keyboard queue, one byte at a time, and the console edits
// and echoes answers itself with the editing keys found at start. Nothing typed ahead is flushed.
//
// Signals, at a terminal, each handled with every other signal blocked: those that end a process
// put the settings found at start back and end it by the same signal; SIGTSTP puts them back and
// stops. SIGCONT is held back except while a byte is awaited, so a resume is never missed: then,
// in the foreground, single-key mode returns and the console repaints the screen. The settings
// belong to the foreground job: a handler changes them only while this process group owns the
// terminal. A signal ignored at start stays ignored.

#include "console/console.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/utf8.h"

#include <cerrno>
#include <csignal>
#include <iostream>

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int key_wait_ms = 50;
constexpr int no_byte = -2;       // nothing arrived within the wait
constexpr int max_sequence = 32;  // longest escape sequence taken as one key

termios found_mode{};  // as found at start: put back on every way out and while stopped
termios key_mode{};
bool mode_changed = false;
sigset_t waiting_mask;  // the signal mask while a byte is awaited: SIGCONT let through
volatile std::sig_atomic_t resumed = 0;

int pushed_byte = no_byte;  // read while looking for the end of a key; begins the next one
line_editor editor;

// ---------------------------------------------------------------- modes

// True too where no owner can be told (a terminal that is not the controlling one, or one that
// hung up): then no job control guards it, and a read tells what there is.
bool in_foreground()
{
    const pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner == getpgrp() || owner < 0;
}

// From the background this stops the program (SIGTTOU) until it is brought to the foreground.
void set_mode(const termios& mode)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------- signals

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);  // no stop can land inside a handler
    action.sa_flags = 0;          // a wait interrupted returns, so a resume is seen at once
    sigaction(sig, &action, nullptr);
}

// SIG_DFL or SIG_IGN.
void set_disposition(int sig, void (*disposition)(int))
{
    struct sigaction action {};
    action.sa_handler = disposition;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// In a handler: the settings found at start, for whoever owns the terminal next.
void put_back_found_mode()
{
    if (in_foreground()) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &found_mode);
    }
}

// Raises sig with its default action and lets it through at once, inside the handler.
void take_default_action(int sig)
{
    set_disposition(sig, SIG_DFL);
    (void)raise(sig);
    // raise returns: sig stays blocked while its handler runs.
    // cppcheck-suppress unreachableCode
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Puts the terminal back, then dies of the same signal so the shell sees the usual status.
// A handler has no one to report a failure to, so results are dropped on purpose.
extern "C" void restore_and_die(int sig)
{
    put_back_found_mode();
    take_default_action(sig);
}

// Ctrl-Z: the settings found at start for the shell while stopped.
extern "C" void restore_and_stop(int sig)
{
    const int saved_errno = errno;
    put_back_found_mode();
    take_default_action(sig);  // stops here until SIGCONT
    catch_signal(sig, restore_and_stop);
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGCONT) != 1) {
        resumed = 1;  // no stop came (an orphaned process group): single-key mode back all the same
    }
    errno = saved_errno;
}

extern "C" void note_resume([[maybe_unused]] int sig)
{
    resumed = 1;
}

// A signal ignored at start (nohup, a background job) stays ignored.
void guard_signal(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        catch_signal(sig, handler);
    }
}

// Every signal whose default action ends the process.
constexpr int ending_signals[] = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV,
                                  SIGBUS,  SIGFPE,    SIGILL,  SIGSYS,  SIGTRAP};

void guard_terminal()
{
    sigset_t held{};
    sigemptyset(&held);
    sigaddset(&held, SIGCONT);
    sigprocmask(SIG_BLOCK, &held, &waiting_mask);
    sigdelset(&waiting_mask, SIGCONT);
    for (const int sig : ending_signals) {
        guard_signal(sig, restore_and_die);
    }
    guard_signal(SIGTSTP, restore_and_stop);
}

// Catches SIGCONT once single-key mode is set: a start in the background is no resume.
void watch_resumes()
{
    set_disposition(SIGCONT, SIG_IGN);  // forgets a SIGCONT held back so far
    catch_signal(SIGCONT, note_resume);
}

// Back in the foreground after a stop: single-key mode again, and the screen as it was.
void resume()
{
    resumed = 0;
    if (in_foreground()) {
        set_mode(key_mode);
        console_repaint();
    }
}

// ---------------------------------------------------------------- reading keys at a terminal

// Waits up to wait_ms (for ever when negative) for the keyboard; true when a byte is there.
bool keyboard_ready(int wait_ms, bool* failed)
{
    for (;;) {
        if (resumed != 0) {
            resume();
        }
        fd_set keyboard{};
        FD_ZERO(&keyboard);
        FD_SET(STDIN_FILENO, &keyboard);
        timespec wait{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
        const int ready = pselect(STDIN_FILENO + 1, &keyboard, nullptr, nullptr,
                                  wait_ms < 0 ? nullptr : &wait, &waiting_mask);
        if (ready > 0 && in_foreground()) {
            return true;
        }
        if (ready > 0) {
            // Keys typed for the shell while this job runs in the background: reading them would
            // stop it inside the read, with the shell's settings, until a whole line came.
            sigsuspend(&waiting_mask);
            continue;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            *failed = true;
            return false;
        }
    }
}

// One byte from the keyboard; no_byte when wait_ms passed first, key_end once the terminal is
// gone. A descriptor left non-blocking is waited on like any other.
int read_byte(int wait_ms)
{
    if (pushed_byte != no_byte) {
        const int b = pushed_byte;
        pushed_byte = no_byte;
        return b;
    }
    for (;;) {
        bool failed = false;
        if (!keyboard_ready(wait_ms, &failed)) {
            return failed ? key_end : no_byte;
        }
        unsigned char b = 0;
        const ssize_t n = read(STDIN_FILENO, &b, 1);
        if (n == 1) {
            return b;
        }
        if (n == 0 || errno == EIO) {
            // The terminal hung up: the SIGHUP that comes with it may land only after this read,
            // so it is raised here, and ends the program unless it is ignored (nohup).
            (void)raise(SIGHUP);
            return key_end;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return key_end;
        }
    }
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

int key_of(cc_t key)
{
    return key == _POSIX_VDISABLE ? no_editing_key : key;
}

// One key from the keyboard; a printable key (a whole UTF-8 character too) is echoed if asked.
int read_terminal_key(bool echo)
{
    const int first = read_byte(-1);
    if (first == key_end || first == key_of(found_mode.c_cc[VEOF])) {
        return key_end;
    }
    if (first == 27) {
        skip_escape_sequence();
        return first;
    }
    char shown[4] = {static_cast<char>(first)};
    int length = 1;
    const auto lead = static_cast<unsigned char>(first);
    const int tail = utf8_tail_length(lead);
    for (int i = 1; i <= tail; ++i) {
        const int b = read_byte(key_wait_ms);
        if (b < 0 ||
            !utf8_continues(lead, static_cast<std::size_t>(i), static_cast<unsigned char>(b))) {
            push_back(b);
            return first;  // a broken character is still one key, but not shown
        }
        shown[length++] = static_cast<char>(b);
    }
    if (echo && (tail > 0 || is_printable_key(first))) {
        std::cout.write(shown, length);  // the line end that follows flushes it
    }
    return first;
}

// The clear sequence, padding and all, is gathered here and written past the screen record.
char clear_bytes[512];
std::size_t clear_length = 0;

int put_screen_byte(int c)
{
    if (clear_length == sizeof clear_bytes) {
        terminal_write(clear_bytes, clear_length);
        clear_length = 0;
    }
    clear_bytes[clear_length++] = static_cast<char>(c);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- the terminal layer

terminal_kind open_terminal()
{
    const bool keys = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &found_mode) == 0;
    const bool screen = isatty(STDOUT_FILENO) == 1 && screen_load(STDOUT_FILENO);
    if (keys) {
        key_mode = found_mode;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        guard_terminal();
        set_mode(key_mode);
        mode_changed = true;
        watch_resumes();
    }
    return {keys, screen, isatty(STDOUT_FILENO) == 1, keys};
}

void close_terminal()
{
    if (mode_changed && in_foreground()) {
        set_mode(found_mode);
    }
    mode_changed = false;
}

void clear_terminal_screen()
{
    clear_length = 0;
    screen_clear(put_screen_byte);
    terminal_write(clear_bytes, clear_length);
}

int terminal_key(bool echo)
{
    std::cout.flush();
    return read_terminal_key(echo);
}

long terminal_line(char* line, std::size_t size)
{
    std::cout.flush();
    const cc_t* keys = found_mode.c_cc;
    start_line(editor, {key_of(keys[VERASE]), key_of(keys[VWERASE]), key_of(keys[VKILL]),
                        key_of(keys[VEOF])});
    for (;;) {
        const int b = read_byte(-1);
        if (b == key_end) {
            return -1;
        }
        const line_state state = feed_line(editor, static_cast<unsigned char>(b), std::cout);
        std::cout.flush();
        if (state == line_state::end_of_input) {
            return -1;
        }
        if (state != line_state::typing) {
            const std::size_t length = editor.length < size ? editor.length : size;
            for (std::size_t i = 0; i < length; ++i) {
                line[i] = editor.text[i];
            }
            return static_cast<long>(length);
        }
    }
}

bool terminal_write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd screen{STDOUT_FILENO, POLLOUT, 0};
            (void)poll(&screen, 1, -1);  // a descriptor left non-blocking: wait until it takes more
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}
