#include "keys_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/bytes.h"
#include "text/glyphs.h"
#include "text/utf8.h"

namespace keys_fuzz {

namespace {

const bool tracing = std::getenv("KEYS_FUZZER_TRACE") != nullptr;

// ---------------------------------------------------------------- what the screen must show

// The prompt and the answer as shown, the last time looked at.
struct text_buffer {
    char bytes[shown_room];
    std::size_t length;
};

text_buffer shown;

void append_shown(void* context, const char* bytes, std::size_t size)
{
    auto& buffer = *static_cast<text_buffer*>(context);
    std::memcpy(buffer.bytes + buffer.length, bytes, size);
    buffer.length += size;
}

// The bytes of the answer as shown that stand before the cursor: every glyph that begins before
// it, a glyph the cursor stands inside of (a character typed before a mark it now joins) whole.
std::size_t shown_before_cursor(const cars::line_editor& editor)
{
    std::size_t before = 0;
    for (std::size_t i = 0; i < editor.cursor;) {
        const cars::glyph g = cars::glyph_at(editor.text, editor.length, i, editor.setup.widths);
        before += g.as_itself ? g.end - i : g.form_length;
        i = g.end;
    }
    return before;
}

// The drawing of the prompt and the answer as shown on a screen of its own, brought up to date:
// fed the rest where the answer grew at its end, else drawn anew.
const screen_model& drawing_of(expected_screen& e, const terminal_shape& t)
{
    const bool grew = e.drawn.has_value() && e.fed_length <= shown.length &&
                      std::memcmp(e.fed, shown.bytes, e.fed_length) == 0;
    if (!grew) {
        e.drawn.emplace(t.columns, true, 0, t.drawing);
        e.fed_length = 0;
    }
    const std::size_t rest = shown.length - e.fed_length;
    e.drawn->feed(std::string(shown.bytes + e.fed_length, rest));
    std::memcpy(e.fed + e.fed_length, shown.bytes + e.fed_length, rest);
    e.fed_length = shown.length;
    return *e.drawn;
}

// Whether neither the answer nor the screen changed since the last look; notes them as they are.
bool unchanged(expected_screen& e, const cars::line_editor& editor, const screen_model& live)
{
    const bool same = e.screen_bytes == live.bytes_fed() && e.length == editor.length &&
                      e.cursor == editor.cursor && e.state == editor.state &&
                      e.start_column == editor.setup.start_column &&
                      std::memcmp(e.text, editor.text, editor.length) == 0;
    std::memcpy(e.text, editor.text, editor.length);
    e.length = editor.length;
    e.cursor = editor.cursor;
    e.state = editor.state;
    e.start_column = editor.setup.start_column;
    e.screen_bytes = live.bytes_fed();
    return same;
}

struct cell {
    int row;
    int column;
    bool waiting;  // at a full row's end, for the next character
};

// Whether a row shows all of another but the glyph at its end (and the blanks before that).
bool ends_short_of(const std::string& row, const std::string& whole)
{
    if (row.size() >= whole.size() || whole.compare(0, row.size(), row) != 0) {
        return false;
    }
    const std::size_t glyph = whole.find_first_not_of(' ', row.size());
    return whole.find(' ', glyph) == std::string::npos;
}

// What a finding shows on its way out: both screens, row by row.
void show_screens(const screen_model& live, const screen_model& drawn, int shift, int from, int to)
{
    std::fprintf(stderr, "the screen's rows %d to %d, the drawing's shifted by %d:\n", from, to - 1,
                 shift);
    for (int r = from; r < to; ++r) {
        std::fprintf(stderr, "  %3d |%s|\n      |%s|\n", r, live.row(r).c_str(),
                     drawn.row(r - shift).c_str());
    }
    std::fprintf(stderr, "the screen's cursor at %d,%d%s\n", live.cursor_row(),
                 live.cursor_column(), live.waiting() ? ", waiting" : "");
}

}  // namespace

void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

void trace(const char* what, const char* bytes, std::size_t size)
{
    if (!tracing) {
        return;
    }
    std::fprintf(stderr, "%s \"", what);
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\') {
            std::fputc(b, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", b);
        }
    }
    std::fprintf(stderr, "\"\n");
}

void check_echo(void* context, const char* bytes, std::size_t size)
{
    auto& check = *static_cast<echo_check*>(context);
    trace("echo", bytes, size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        check.drawing_controls += b == cars::backspace || b == '\n' ? 1 : 0;
        cars::scan_byte(check.scan, b);
    }
    check.screen->feed(std::string(bytes, size));
}

void check_controls(const echo_check& check)
{
    if (check.scan.found != check.drawing_controls + check.move_controls) {
        broken("a control character reached the echo");
    }
    if (cars::utf8_holds(check.scan.decoder)) {
        broken("a drawing ends inside a character");
    }
}

void forget_expected(expected_screen& expected)
{
    expected.drawn.reset();
    expected.fed_length = 0;
    expected.screen_bytes = static_cast<std::size_t>(-1);
}

// The screen must show the answer drawn after the prompt on a screen of its own, with the cursor
// where the next glyph goes. Its rows may stand lower on the terminal than the drawing's (the
// window scrolled, or the answer was shown anew on a line of its own); in a window smaller than
// the answer the window shows consecutive rows of it. A first row drawn lower than the prompt's
// shows blanks where the prompt stood. Where the terminal wraps at once, the window's last row is
// kept for the cursor when the answer does not fit the rows above it (filling it would scroll the
// window), and shows nothing; in a window of one row, the glyph in its last cell is left out.
void check_screen(const cars::line_editor& editor, const screen_model& live,
                  const terminal_shape& t, expected_screen& expected)
{
    if (!live.unknown().empty()) {
        broken("the echo relies on what terminals do differently");
    }
    if (unchanged(expected, editor, live)) {
        return;  // the same screen, for the same answer, was found right
    }
    const auto prompt_length = static_cast<std::size_t>(editor.setup.start_column);
    std::memcpy(shown.bytes, prompt_text, prompt_length);
    shown.length = prompt_length;
    cars::write_shown_line(editor, {append_shown, &shown});
    const screen_model& drawn = drawing_of(expected, t);
    const int last_row = drawn.cursor_row();
    const bool last_row_full = drawn.waiting();
    const std::size_t before = prompt_length + shown_before_cursor(editor);
    cell want_cursor{last_row, drawn.cursor_column(), last_row_full};
    if (before < shown.length) {
        screen_model at_cursor(t.columns, true, 0, t.drawing);
        at_cursor.feed(std::string(shown.bytes, before));
        want_cursor = {at_cursor.cursor_row(), at_cursor.cursor_column(), at_cursor.waiting()};
    }
    if (editor.state == cars::line_state::entered) {
        want_cursor = {last_row + 1, 0, false};
    } else if (!t.moves) {
        // Without moves the cursor is where the last glyph written left it, waiting at a full
        // row's end, or at the next row's start where backspaces wiped a glyph from there.
        if (want_cursor.waiting && !live.waiting() && live.cursor_column() == 0) {
            want_cursor = {last_row + 1, 0, false};
        }
    } else if (want_cursor.waiting) {
        want_cursor = {want_cursor.row + 1, 0, false};
    }
    const int shift =
        live.cursor_row() - want_cursor.row;  // the screen's row of the drawing's first
    const int top = t.rows > 0 ? live.window_top() : 0;
    const int held = live.rows_held();
    if (live.cursor_column() != want_cursor.column || live.waiting() != want_cursor.waiting) {
        std::fprintf(stderr, "the cursor should be at %d,%d%s\n", want_cursor.row,
                     want_cursor.column, want_cursor.waiting ? ", waiting" : "");
        show_screens(live, drawn, shift, top, t.rows > 0 ? top + t.rows : held);
        broken("the cursor is not where the next glyph goes");
    }
    // The rows the answer takes, the row after a full last row among them, where the next glyph
    // would go.
    const int answer_end_row = last_row + (last_row_full ? 1 : 0);
    const int needed = (answer_end_row > want_cursor.row ? answer_end_row : want_cursor.row) + 1;
    const int rows_in_view = t.wraps_late || t.rows <= 1 ? t.rows : t.rows - 1;
    if (t.moves && t.rows > 0 && needed <= rows_in_view &&
        (shift < top || shift + needed > top + t.rows)) {
        show_screens(live, drawn, shift, top, top + t.rows);
        broken("an answer that fits the window is not shown whole");
    }
    int end = top + t.rows;
    if (t.rows == 0) {
        end = held > shift + needed ? held : shift + needed;
    }
    for (int r = top; r < end; ++r) {
        const int f = r - shift;
        if (f < 0) {
            if (t.moves) {
                show_screens(live, drawn, shift, top, end);
                broken("the screen shows rows above the answer");
            }
            continue;  // without moves, what was there before the answer was shown anew
        }
        const std::string want = drawn.row(f);
        // The answer's first row drawn lower than the prompt's, or over it where an earlier view
        // took the prompt's row, shows blanks where the prompt stood.
        std::string blank_prompt = want;
        if (f == 0 && (shift != 0 || t.moves)) {
            screen_model blanked(t.columns, true, 0, t.drawing);
            blanked.feed(std::string(prompt_length, ' ') +
                         std::string(shown.bytes + prompt_length, shown.length - prompt_length));
            blank_prompt = blanked.row(0);
        }
        const std::string row = live.row(r);
        const bool kept_for_the_cursor = t.moves && rows_in_view < t.rows &&
                                         needed > rows_in_view && r == top + t.rows - 1 &&
                                         row.empty();
        const auto shows = [&](const std::string& meant) {
            const bool last_cell_left_out =
                t.moves && !t.wraps_late && t.rows == 1 && ends_short_of(row, meant);
            return row == meant || last_cell_left_out;
        };
        if (!shows(want) && !shows(blank_prompt) && !kept_for_the_cursor) {
            show_screens(live, drawn, shift, top, end);
            std::fprintf(stderr, "row %d should be |%s|\n", r, want.c_str());
            broken("the screen does not show the answer");
        }
    }
}

}  // namespace keys_fuzz
