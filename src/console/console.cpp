#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "terminal/terminal.h"
#include "text/bytes.h"
#include "text/glyphs.h"

namespace cars {

console_state console;

namespace {

using traits = std::char_traits<char>;

// ---------------------------------------------------------------- failures

// Output that could not be written, input that could not be read, a terminal that could not be
// set: no success. The terminal as found, one line on standard error, and status 1.
[[noreturn]] void give_up(const char* what, const char* reason)
{
    (void)terminal_close();
    // Standard error is the last place to tell: if even that fails, there is nobody to tell.
    (void)std::fprintf(stderr, "cars: %s: %s\n", what, reason);
    std::_Exit(1);
}

[[noreturn]] void give_up(const terminal_failure& failure)
{
    give_up(failure.what, failure.reason);
}

// ---------------------------------------------------------------- the screen

// Straight to the screen, past the record.
void write_screen(const char* data, std::size_t size)
{
    if (!terminal_write(data, size)) {
        give_up("write error", std::strerror(errno));
    }
}

void write_echo(void* /*context*/, const char* bytes, std::size_t size)
{
    write_screen(bytes, size);
}

void record_bytes(void* /*context*/, const char* bytes, std::size_t size)
{
    record_append(console.record, bytes, size);
}

void write_record(std::size_t from)
{
    write_screen(console.record.bytes + from, console.record.length - from);
}

void clear_screen()
{
    if (!terminal_clear()) {
        give_up("write error", std::strerror(errno));
    }
}

// Where an answer begins, and what stands before it on its row: after what was written since the
// last line end, which the record holds once std::cout is flushed.
struct answer_start {
    int column;
    const char* prompt;  // in the record, which nothing is written to while an answer is typed
    std::size_t prompt_length;
};

answer_start where_the_answer_begins(int columns)
{
    std::cout.flush();
    const screen_record& record = console.record;
    const char* line = record.bytes + record_line_start(record);
    const std::size_t length = record.length - record_line_start(record);
    const width_rule widths = terminal_widths();
    const std::size_t row = last_row_start(line, length, columns, widths);
    return {text_end(line, length, {0, 0}, columns, widths).column,
            row < length || length == 0 ? line + row : nullptr, row < length ? length - row : 0};
}

// The screen as it was: all of it where it can be cleared; elsewhere the line being written, if
// any, on a new line. After a stop, and when the operator asks.
void repaint()
{
    std::cout.flush();
    const screen_record& record = console.record;
    if (console.screen_clears) {
        clear_screen();
        write_record(record_repaint_start(record));
    } else {
        const std::size_t line_start = record_line_start(record);
        if (line_start == record.length && !(console.typing && console.editor.length > 0)) {
            return;
        }
        write_screen("\n", 1);
        write_record(line_start);
    }
    if (console.typing) {
        const int columns = terminal_columns();
        const answer_start start = where_the_answer_begins(columns);
        redraw_line(console.editor, columns, terminal_rows(), start.column, start.prompt,
                    start.prompt_length);
    }
}

// What a Ctrl-Z writes before the shell's notice: the cursor down to the answer's last row, then
// onto a line of its own; nothing where it is at the start of an empty line already.
void note_stop_text()
{
    if (!console.output_is_terminal) {
        return;
    }
    const screen_record& record = console.record;
    const line_editor& editor = console.editor;
    const bool answer_shown = console.typing && editor.length > 0;
    char text[stop_text_room];
    std::size_t length = 0;
    if (answer_shown) {
        for (int row = rows_shown_below_cursor(editor); row > 0 && length + 2 < sizeof text;
             --row) {
            text[length++] = '\n';
        }
    }
    if (answer_shown || record_line_start(record) != record.length) {
        text[length++] = '\r';
        text[length++] = '\n';
    }
    terminal_at_stop(text, length);
}

// ---------------------------------------------------------------- keys

bool is_end_key(const key& pressed)
{
    return pressed.kind == key_kind::character && pressed.length == 1 &&
           static_cast<unsigned char>(pressed.bytes[0]) == terminal_editing_keys().end;
}

// Ctrl-L, in an answer: the screen shown anew, as line editors do.
bool is_refresh_key(const key& pressed)
{
    return pressed.kind == key_kind::character && pressed.length == 1 &&
           static_cast<unsigned char>(pressed.bytes[0]) == ctrl('L');
}

bool shows_as_itself(const key& pressed)
{
    if (pressed.kind != key_kind::character) {
        return false;
    }
    const glyph g = glyph_at(pressed.bytes, pressed.length, 0, terminal_widths());
    return g.as_itself && g.end == pressed.length;
}

// The next key from the keyboard, the screen shown again after a stop or at a new size.
terminal_input next_key()
{
    for (;;) {
        note_stop_text();
        const terminal_input in = terminal_key();
        switch (in.event) {
        case terminal_event::resumed:
            repaint();
            break;
        case terminal_event::resized:
            // Terminals wrap what they show again at a new width, or not: where the screen can be
            // cleared, it is shown anew at the new width, whatever this terminal did.
            if (console.screen_clears) {
                repaint();
            } else if (console.typing) {
                resize_line(console.editor, terminal_columns(), terminal_rows());
            }
            break;
        case terminal_event::failed:
            give_up(in.failure);
        case terminal_event::ended:
        case terminal_event::key:
            return in;
        }
    }
}

int terminal_key_code(bool echo)
{
    std::cout.flush();  // a prompt written without a line end is on the screen before the wait
    const terminal_input in = next_key();
    if (in.event == terminal_event::ended || is_end_key(in.pressed)) {
        return key_end;
    }
    if (echo && shows_as_itself(in.pressed)) {
        std::cout.write(in.pressed.bytes, static_cast<std::streamsize>(in.pressed.length));
    }
    return key_code(in.pressed);
}

// A script is the operator's keys and lines in the order typed: keys are its next bytes, but CR
// LF is the one key, so that a script with either line end runs the same. The CR is taken at
// once, not held back until the next byte shows whether an LF follows, since a program driving
// this one through a pipe may wait for what the CR brings before it writes more.
int script_key(bool echo)
{
    std::streambuf* script = std::cin.rdbuf();
    int key = script->sbumpc();
    if (console.after_carriage_return && key == '\n') {
        key = script->sbumpc();
    }
    if (key == traits::eof()) {
        return key_end;
    }
    console.after_carriage_return = key == '\r';
    if (echo && shows_as_itself(byte_key(static_cast<unsigned char>(key)))) {
        std::cout.put(static_cast<char>(key));
    }
    return key;
}

int read_key(bool echo)
{
    return console.keys_from_terminal ? terminal_key_code(echo) : script_key(echo);
}

// ---------------------------------------------------------------- typed answers

void start_answer()
{
    const int columns = terminal_columns();
    const answer_start start = where_the_answer_begins(columns);
    const line_setup setup{terminal_editing_keys(),
                           {write_echo, nullptr},
                           console.output_is_terminal ? terminal_moves() : nullptr,
                           terminal_widths(),
                           columns,
                           terminal_rows(),
                           start.column,
                           start.prompt,
                           start.prompt_length};
    start_line(console.editor, setup);
    draw_line(console.editor);  // after a prompt that fills its row, the cursor starts the next
    console.typing = true;
}

// The answer as the screen shows it goes into the record, for a repaint.
void record_answer(line_state state)
{
    write_shown_line(console.editor, {record_bytes, nullptr});
    if (state == line_state::entered) {
        record_append(console.record, "\n", 1);
    }
}

// The keys of one answer, up to its end. The keys of a paste come all at once: every key that is
// waiting is taken before the answer is drawn, so that a paste costs one drawing.
line_state type_answer()
{
    line_editor& editor = console.editor;
    for (;;) {
        const terminal_input in = next_key();
        if (in.event == terminal_event::ended) {
            return line_state::end_of_input;  // nothing more can be shown
        }
        if (is_refresh_key(in.pressed)) {
            repaint();
            continue;
        }
        const line_state state = feed_key(editor, in.pressed);
        if (state == line_state::typing && terminal_key_waiting()) {
            continue;
        }
        draw_line(editor);
        if (state != line_state::typing) {
            return state;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the stream buffers

void screen_output::send()
{
    if (pbase() != nullptr) {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        record_append(console.record, pending_, size);
        write_screen(pending_, size);
    }
    setp(pending_, pending_ + sizeof pending_);
}

screen_output::int_type screen_output::overflow(int_type c)
{
    send();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int screen_output::sync()
{
    send();
    return 0;
}

typed_lines::int_type typed_lines::underflow()
{
    start_answer();
    const line_state state = type_answer();
    console.typing = false;
    if (state == line_state::end_of_input) {
        return traits_type::eof();
    }
    record_answer(state);
    const line_editor& editor = console.editor;
    std::memcpy(line_, editor.text, editor.length);
    std::size_t length = editor.length;
    if (state == line_state::entered) {
        line_[length++] = '\n';
    }
    no_end_ = state == line_state::ended;
    setg(line_, line_, line_ + length);
    return traits_type::to_int_type(*gptr());
}

script_input::int_type script_input::underflow()
{
    std::cout.flush();  // what a program driving this one through a pipe waits for
    const long length = terminal_read(bytes_, sizeof bytes_);
    if (length < 0) {
        give_up("read error", std::strerror(errno));
    }
    if (length == 0) {
        return traits_type::eof();
    }
    setg(bytes_, bytes_, bytes_ + length);
    return traits_type::to_int_type(*gptr());
}

// ---------------------------------------------------------------- the console

void console_open()
{
    const terminal_opened opened = terminal_open();
    if (opened.failure.what != nullptr) {
        give_up(opened.failure);
    }
    console.keys_from_terminal = opened.kind.keys;
    console.output_is_terminal = opened.kind.output;
    console.screen_clears = opened.kind.clears;
    console.found_out = std::cout.rdbuf(&console.out);
    console.found_in =
        std::cin.rdbuf(console.keys_from_terminal ? static_cast<std::streambuf*>(&console.typed)
                                                  : &console.script);
}

void console_close()
{
    std::cout.flush();
    if (console.found_out != nullptr) {
        std::cout.rdbuf(console.found_out);
        std::cin.rdbuf(console.found_in);
        console.found_out = nullptr;
    }
    const terminal_failure failure = terminal_close();
    if (failure.what != nullptr) {
        give_up(failure);
    }
}

answer_input console_answers()
{
    return {std::cin, console.keys_from_terminal ? console.typed.line_has_no_end() : nullptr};
}

}  // namespace cars

void clrscr()
{
    using cars::console;
    std::cout.flush();
    if (console.screen_clears) {
        cars::clear_screen();
    } else if (console.screen_started) {
        std::cout << '\n'
                  << std::flush;  // without a screen to clear, each menu on a line of its own
    }
    console.screen_started = true;
    record_clear(console.record);
}

int getch()
{
    return cars::read_key(false);
}

int getche()
{
    return cars::read_key(true);
}
