// Feeds arbitrary bytes through the key decoder into the line editor, as the keyboard would, at a
// terminal the first bytes choose, and after every key, or every paste, checks what must hold
// whatever was typed (keys_check.h): the line within its limit and the cursor within it; no
// control character typed ever in the echo, which never stops inside a character; and on a
// model of that terminal, the screen showing exactly the answer, or in a window smaller than the
// answer a true part of it, with the cursor where the next glyph goes.
//
// The input: three bytes for the terminal, then the keys. Typed, every key is drawn as it comes;
// pasted, a byte before each run of keys gives its length (1 to 256), and the run is fed whole
// before one drawing, as the console takes every key waiting. Every input begins with a new
// decoder and a new editor, its history empty, so that whatever fails fails again alone.
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "keys_check.h"
#include "screen_model.h"
#include "terminal/posix/posix_terminal.h"
#include "text/glyphs.h"
#include "text/keys.h"
#include "text/line_editor.h"

namespace keys_fuzz {

namespace {

// ---------------------------------------------------------------- the terminal chosen

// Where the cursor moves count the control bytes they write: the echo may hold those.
echo_check* moves_counted_in = nullptr;

std::size_t counted(int length, const char* sequence)
{
    const auto size = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < size; ++i) {
        moves_counted_in->move_controls += static_cast<unsigned char>(sequence[i]) < 0x20 ? 1 : 0;
    }
    return size;
}

// The moves as xterm's terminfo entry gives them, which the screen model knows.
std::size_t ansi_up(int rows, char* out)
{
    return counted(std::snprintf(out, cars::sequence_room, "\x1b[%dA", rows), out);
}

std::size_t ansi_to_column(int column, char* out)
{
    if (column == 0) {
        return counted(std::snprintf(out, cars::sequence_room, "\r"), out);
    }
    return counted(std::snprintf(out, cars::sequence_room, "\r\x1b[%dC", column), out);
}

std::size_t ansi_clear_to_end(char* out)
{
    return counted(std::snprintf(out, cars::sequence_room, "\x1b[J"), out);
}

const cars::cursor_moves late_wrap_moves{ansi_up, ansi_to_column, ansi_clear_to_end, true};
const cars::cursor_moves early_wrap_moves{ansi_up, ansi_to_column, ansi_clear_to_end, false};

int locale_width(char32_t c)
{
    return cars::posix::character_width(c);
}

// The widths of the glyphs terminals disagree on, as two kinds of terminal draw them: each
// character by itself (xterm, tmux, mlterm), or emoji, flags and skin tones together (kitty).
constexpr cars::measured_widths drawn_apart{1, 1, 4, 2, 2, 1, 2};
constexpr cars::measured_widths drawn_together{1, 2, 2, 0, 2, 2, 4};

struct terminal_choice {
    terminal_shape shape;
    int start_column;
    const cars::cursor_moves* moves;
    bool pasted;
    cars::measured_widths measured;
};

constexpr std::size_t header_size = 3;

// Byte 0: the width (1 to 120, the low seven bits), 0x80 cursor moves. Byte 1: the column the
// answer begins at (the low seven bits), after a prompt that may fill its row, 0x80 pasted.
// Byte 2: the rows (the low five bits: 0 not known, 1 to 30), 0x20 wrapping at once, and the top
// two bits the widths seen: none, the screen drawing apart or together (a glyph not seen must
// show on either), or as the screen draws apart or together. Without moves the editor is not
// told how the terminal wraps and takes it to wait at a full row's end, as terminals without
// moves do: the screen does so too.
terminal_choice choose_terminal(const std::uint8_t* data)
{
    terminal_choice t{};
    terminal_shape& shape = t.shape;
    shape.columns = 1 + (data[0] & 0x7f) % 120;
    shape.moves = (data[0] & 0x80) != 0;
    t.start_column = (data[1] & 0x7f) % (shape.columns + 1);
    t.pasted = (data[1] & 0x80) != 0;
    shape.rows = (data[2] & 0x1f) % 31;
    shape.wraps_late = !shape.moves || (data[2] & 0x20) == 0;
    if (shape.moves) {
        t.moves = shape.wraps_late ? &late_wrap_moves : &early_wrap_moves;
    }
    const int widths = data[2] >> 6;
    t.measured = widths == 2 ? drawn_apart : widths == 3 ? drawn_together : cars::measured_widths{};
    shape.drawing = widths % 2 == 0 ? screen_model::glyph_drawing::apart
                                    : screen_model::glyph_drawing::together;
    return t;
}

// ---------------------------------------------------------------- one input

cars::line_editor editor;
expected_screen expected;

struct session {
    terminal_choice terminal;
    cars::line_setup setup;
    echo_check check;
    std::optional<screen_model> live;
};

void draw_and_check(session& s)
{
    cars::draw_line(editor);
    check_controls(s.check);
    check_screen(editor, *s.live, s.terminal.shape, expected);
}

// A new answer after the prompt, on a screen of its own; the history stays.
void start_answer(session& s)
{
    const terminal_shape& t = s.terminal.shape;
    s.live.emplace(t.columns, t.wraps_late, t.rows, t.drawing);
    s.live->feed(std::string(prompt_text, static_cast<std::size_t>(s.terminal.start_column)));
    s.check.screen = &*s.live;
    forget_expected(expected);
    cars::start_line(editor, s.setup);
    draw_and_check(s);  // as the console does: after a prompt that fills its row
}

// One key; drawn unless more wait in the paste. A line ended is drawn at once, and the next
// answer begins.
void press(session& s, const cars::key& pressed, bool more_waiting)
{
    const bool sequence = pressed.kind == cars::key_kind::sequence;
    trace(sequence ? "key (a sequence)" : "key", pressed.bytes, sequence ? 0 : pressed.length);
    const cars::line_state state = cars::feed_key(editor, pressed);
    if (editor.length > cars::line_limit || editor.cursor > editor.length) {
        broken("the line runs past its limit, or the cursor past the line");
    }
    if (state != cars::line_state::typing) {
        draw_and_check(s);
        start_answer(s);
    } else if (!more_waiting) {
        draw_and_check(s);
    }
}

void run(const std::uint8_t* data, std::size_t size)
{
    static const bool widths_loaded = cars::posix::load_widths("C.UTF-8");
    (void)widths_loaded;
    ::new (static_cast<void*>(&editor)) cars::line_editor{};
    session s{choose_terminal(data), {}, {}, std::nullopt};
    moves_counted_in = &s.check;
    const terminal_choice& t = s.terminal;
    // The prompt is one row of start_column columns, or a row it fills.
    s.setup = {{127, 23, 21, 4},
               {check_echo, &s.check},
               t.moves,
               {locale_width, t.measured},
               t.shape.columns,
               t.shape.rows,
               t.start_column,
               prompt_text,
               static_cast<std::size_t>(t.start_column)};
    start_answer(s);
    cars::key_decoder decoder;
    for (std::size_t i = header_size; i < size;) {
        std::size_t run_end = size;
        if (t.pasted) {
            run_end = i + 2 + data[i] < size ? i + 2 + data[i] : size;
            ++i;
        }
        while (i < run_end) {
            const cars::decoded d = cars::decode_byte(decoder, data[i]);
            if (d.status != cars::decode_status::key_then_again) {
                ++i;
            }
            if (d.status != cars::decode_status::more) {
                press(s, d.pressed, t.pasted);
            }
        }
        if (t.pasted) {
            draw_and_check(s);
        }
    }
    if (cars::decoder_holds(decoder)) {
        press(s, cars::decode_wait_ended(decoder), false);
    }
}

}  // namespace

}  // namespace keys_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= keys_fuzz::header_size) {
        keys_fuzz::run(data, size);
    }
    return 0;
}
