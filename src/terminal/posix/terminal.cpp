// The terminal on POSIX systems: termios, terminfo and one byte at a time from the keyboard.
//
// Single-key mode is set once the program holds the foreground, before anything is written, and
// kept for the whole run: keys and typed answers come from the one keyboard queue, and nothing
// typed ahead is flushed. The terminal is gone only when the system says so: a read that gives
// nothing, or fails with EIO while the program holds the foreground; then SIGHUP is raised here,
// since the one that comes with a hang-up may land only after the read, and ends the program
// unless it is ignored (nohup), when the keys simply end.
#include "terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

namespace cars {

namespace posix {

terminal_state terminal{};

}  // namespace posix

namespace {

using posix::terminal;

terminal_failure failure(const char* what)
{
    return {what, std::strerror(errno)};
}

terminal_input failed(const char* what)
{
    return {terminal_event::failed, {}, failure(what)};
}

terminal_input ended()
{
    return {terminal_event::ended, {}, {}};
}

terminal_input hang_up()
{
    (void)std::raise(SIGHUP);
    // raise returns where SIGHUP is ignored (nohup): then no key can ever come.
    // cppcheck-suppress unreachableCode
    terminal.gone = true;
    return ended();
}

// Stopped until the program holds the foreground; false where it cannot be stopped. Before each
// stop, the settings found are put back where they are still the program's: a shell that does
// not repair the terminal itself is not left in single-key mode.
bool wait_for_foreground()
{
    while (!posix::in_foreground()) {
        (void)posix::leave_key_mode();  // a terminal gone has nothing to put back
        if (!posix::stop_until_continued()) {
            return false;
        }
    }
    return true;
}

// Stopped as often as it takes until the program holds the foreground in single-key mode: the
// start, and every resume, however many stops and continues came in whatever order.
terminal_input come_to_the_foreground()
{
    for (;;) {
        if (!wait_for_foreground()) {
            return hang_up();  // no key can ever come
        }
        posix::forget_resume();  // the fg that brought it back is part of this resume
        switch (posix::enter_key_mode()) {
        case posix::mode_result::set:
            return {terminal_event::resumed, {}, {}};
        case posix::mode_result::background:
            continue;
        case posix::mode_result::unreadable:
            return failed("cannot read the terminal's settings");
        case posix::mode_result::refused:
            return failed("cannot set single-key mode");
        }
    }
}

terminal_input key_input(const key& pressed)
{
    return {terminal_event::key, pressed, {}};
}

// True once the byte ends a key. The terminal's answers to the program's own requests are no
// keys: they are taken out.
bool decode(unsigned char b, key* pressed)
{
    posix::keyboard_state& keyboard = terminal.keyboard;
    const decoded result = decode_byte(keyboard.decoder, b);
    if (result.status == decode_status::key_then_again) {
        keyboard.pushed = b;
    }
    *pressed = result.pressed;
    if (result.status != decode_status::more && pressed->name == key_name::cursor_report &&
        keyboard.reports_due > 0) {
        --keyboard.reports_due;
        return false;
    }
    return result.status != decode_status::more;
}

// A byte already in hand: one that ended the key before it, or one read ahead at the start.
bool byte_in_hand(unsigned char* b)
{
    posix::keyboard_state& keyboard = terminal.keyboard;
    if (keyboard.pushed >= 0) {
        *b = static_cast<unsigned char>(keyboard.pushed);
        keyboard.pushed = -1;
        return true;
    }
    if (keyboard.ahead_taken < keyboard.ahead_length) {
        *b = static_cast<unsigned char>(keyboard.ahead[keyboard.ahead_taken++]);
        return true;
    }
    return false;
}

bool write_to_terminal(bool written)
{
    if (!written && terminal.output && errno == EIO) {
        terminal.gone = true;  // hung up: the next read tells
        return true;
    }
    return written;
}

}  // namespace

terminal_opened terminal_open()
{
    const locale_t widths = terminal.widths.locale;  // kept, for load_widths to free
    terminal = posix::terminal_state{};
    terminal.widths.locale = widths;
    terminal.keyboard.pushed = -1;
    terminal_opened opened{};
    terminal_kind& kind = opened.kind;
    kind.keys = isatty(STDIN_FILENO) == 1;
    kind.output = isatty(STDOUT_FILENO) == 1;
    terminal.output = kind.output;
    if (kind.keys) {
        posix::note_process_group();
        posix::guard_signals();
        // A start in the background is no resume: the screen is drawn once.
        opened.failure = come_to_the_foreground().failure;
        posix::load_widths("");
    }
    if (kind.output) {
        posix::load_terminfo(STDOUT_FILENO);
        kind.clears = terminal.screen.clear != nullptr;
    }
    if (kind.keys && kind.output && !terminal.gone && opened.failure.what == nullptr) {
        // On the screen the first clear leaves, before anything else is written: nothing is
        // written before that clear. At once where the terminal has none.
        terminal.widths.measuring_due = true;
        if (!kind.clears) {
            posix::measure_widths();
        }
    }
    return opened;
}

// A terminal that is gone has no settings left to put back (EIO).
terminal_failure terminal_close()
{
    if (!posix::leave_key_mode() && errno != EIO) {
        return failure("cannot restore the terminal's settings");
    }
    return {};
}

terminal_input terminal_key()
{
    posix::keyboard_state& keyboard = terminal.keyboard;
    for (;;) {
        if (terminal.gone) {
            return ended();
        }
        // Found in the background with no resume seen: the terminal was taken back while the
        // resume is held, or an orphan lost it. Either way it is shown anew once held again.
        if (posix::take_resume() || !posix::in_foreground()) {
            return come_to_the_foreground();
        }
        if (posix::take_resize()) {
            return {terminal_event::resized, {}, {}};
        }
        if (unsigned char b = 0; byte_in_hand(&b)) {
            if (key pressed{}; decode(b, &pressed)) {
                return key_input(pressed);
            }
            continue;
        }
        const bool holds = decoder_holds(keyboard.decoder);
        switch (posix::wait_for_keyboard(holds ? key_wait_ms : -1)) {
        case posix::wait_result::timeout:
            return key_input(decode_wait_ended(keyboard.decoder));
        case posix::wait_result::failed:
            return failed("read error");
        case posix::wait_result::interrupted:
            continue;
        case posix::wait_result::ready:
            break;
        }
        // Moved to the background since: the system stops the read as this program stops itself.
        unsigned char b = 0;
        switch (posix::read_keyboard_byte(&b)) {
        case posix::read_result::byte:
            if (key pressed{}; decode(b, &pressed)) {
                return key_input(pressed);
            }
            continue;
        case posix::read_result::hung_up:
            return hang_up();
        case posix::read_result::io_error:
            if (posix::in_foreground()) {
                return hang_up();
            }
            continue;  // a read from the background, with SIGTTIN ignored: stopped above
        case posix::read_result::interrupted:
            continue;
        case posix::read_result::failed:
            return failed("read error");
        }
    }
}

bool terminal_key_waiting()
{
    const posix::keyboard_state& keyboard = terminal.keyboard;
    return keyboard.pushed >= 0 || keyboard.ahead_taken < keyboard.ahead_length ||
           posix::wait_for_keyboard(0) == posix::wait_result::ready;
}

long terminal_read(char* into, std::size_t room)
{
    return posix::read_input(into, room);
}

bool terminal_write(const char* data, std::size_t size)
{
    if (terminal.gone && terminal.output) {
        return true;
    }
    return write_to_terminal(posix::write_all(STDOUT_FILENO, data, size));
}

bool terminal_clear()
{
    if (terminal.gone) {
        return true;
    }
    const bool written = posix::write_clear();
    if (written && terminal.widths.measuring_due) {
        posix::measure_widths();
    }
    return write_to_terminal(written);
}

void terminal_at_stop(const char* text, std::size_t size)
{
    posix::keep_stop_text(text, size);
}

editing_keys terminal_editing_keys()
{
    const cc_t* keys = terminal.mode.found.c_cc;
    const auto key_of = [](cc_t key) { return key == _POSIX_VDISABLE ? no_editing_key : key; };
    return {key_of(keys[VERASE]), key_of(keys[VWERASE]), key_of(keys[VKILL]), key_of(keys[VEOF])};
}

const cursor_moves* terminal_moves()
{
    return terminal.screen.has_moves ? &terminal.screen.moves : nullptr;
}

width_rule terminal_widths()
{
    return {posix::character_width, terminal.widths.measured};
}

int terminal_columns()
{
    return posix::screen_columns();
}

int terminal_rows()
{
    return posix::screen_rows();
}

}  // namespace cars
