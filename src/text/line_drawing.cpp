// The drawing of an answer: the whole answer laid out at the terminal's width, compared with what
// the screen shows of it, and the difference written, with the cursor put where the next
// character goes.
#include <cstring>

#include "text/line_editor.h"
#include "text/utf8.h"

namespace cars {

namespace {

// A window's height where none is known: every row of an answer is in view.
constexpr int rows_not_known = 1 << 20;

// ---------------------------------------------------------------- the echo

void flush_echo(line_editor& line)
{
    if (line.echoed > 0) {
        line.setup.echo.write(line.setup.echo.context, line.echo, line.echoed);
        line.echoed = 0;
    }
}

void emit(line_editor& line, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (line.echoed == sizeof line.echo) {
            flush_echo(line);
        }
        line.echo[line.echoed++] = bytes[i];
    }
}

void emit_move(line_editor& line, std::size_t (*move)(int, char*), int value)
{
    char sequence[sequence_room];
    const std::size_t length = move(value, sequence);
    emit(line, sequence, length);
}

void clear_to_end(line_editor& line)
{
    char sequence[sequence_room];
    const std::size_t length = line.setup.moves->clear_to_end(sequence);
    emit(line, sequence, length);
}

// ---------------------------------------------------------------- the layout

screen_position advance(const line_editor& line, screen_position at, const glyph& g)
{
    return glyph_end(at, g, line.setup.columns);
}

// Where the next glyph goes after `at`: past a full row's end, the next row's start.
screen_position next_cell(const line_editor& line, screen_position at)
{
    return at.column >= line.setup.columns ? screen_position{at.row + 1, 0} : at;
}

// Where the terminal's cursor stands once a glyph has filled a row to its end: still on the row,
// waiting to wrap, or at the next row's start already.
screen_position cursor_after(const line_editor& line, screen_position at)
{
    const bool waits = line.setup.moves == nullptr || line.setup.moves->wraps_late;
    return waits ? at : next_cell(line, at);
}

screen_position answer_origin(const line_editor& line)
{
    return {0, line.setup.start_column};
}

// A glyph boundary and where the glyph before it ends.
struct place {
    std::size_t start;
    screen_position at;
};

// Whether bytes typed after the glyph at `at` may make a whole character with a lead byte shown
// as no character, there or just before it (the bytes of one typed apart, or brought together
// by an erasure between them): the character may then be a mark that joins the glyph before.
bool may_complete_character(const shown_answer& shown, std::size_t at)
{
    const std::size_t back = utf8_max_length - 1;
    for (std::size_t i = at > back ? at - back : 0; i <= at && i < shown.length; ++i) {
        char32_t code = 0;
        if (utf8_tail_length(static_cast<unsigned char>(shown.text[i])) > 0 &&
            utf8_character_at(shown.text, shown.length, i, &code) == 0) {
            return true;
        }
    }
    return false;
}

// The first glyph that the screen does not show as it is, and where the one before it ends.
// An answer typed at its end changes its last glyph at most (a mark or a second regional
// indicator joins it), but where it ends a character begun as broken bytes: so the walk begins
// at the last glyph when it can.
place first_change(const line_editor& line)
{
    const shown_answer& shown = line.shown;
    const std::size_t common = shown.length < line.length ? shown.length : line.length;
    std::size_t same = 0;
    while (same < common && shown.text[same] == line.text[same]) {
        ++same;
    }
    place p{0, answer_origin(line)};
    if (shown.length > 0) {
        char32_t code = 0;
        const std::size_t first =
            utf8_character_at(shown.text, shown.length, shown.last_glyph, &code);
        if (shown.last_glyph + (first > 0 ? first : 1) <= same &&
            !may_complete_character(shown, shown.last_glyph)) {
            p = {shown.last_glyph, shown.last_at};
        }
    }
    while (p.start < same) {
        const glyph now = glyph_of(line, p.start);
        const glyph before = glyph_at(shown.text, shown.length, p.start, line.setup.widths);
        if (now.end != before.end || now.end > same) {
            break;
        }
        p = {now.end, advance(line, p.at, now)};
    }
    return p;
}

struct answer_layout {
    screen_position end;     // where the last glyph ends
    screen_position cursor;  // where the cursor goes: never at a full row's end
    int rows;                // rows the answer and its cursor take
    place last;              // the last glyph
};

// Where the glyph before `at` ends, walking from `from`, a boundary at or before it.
screen_position position_from(const line_editor& line, place from, std::size_t at)
{
    screen_position position = from.at;
    for (std::size_t i = from.start; i < at;) {
        const glyph g = glyph_of(line, i);
        position = advance(line, position, g);
        i = g.end;
    }
    return position;
}

// The cursor stands after every glyph that begins before it: where a character typed before a
// mark has joined it, the cursor inside that glyph stands after it.
answer_layout lay_out(const line_editor& line, place from)
{
    const place origin{0, answer_origin(line)};
    if (from.start == line.length && from.start > 0) {
        from = origin;  // the last glyph lies before the change: found from the start
    }
    answer_layout layout{from.at, from.at, 0, from};
    for (std::size_t i = from.start; i < line.length;) {
        const glyph g = glyph_of(line, i);
        layout.last = {i, layout.end};
        layout.end = advance(line, layout.end, g);
        if (line.cursor > i && line.cursor <= g.end) {
            layout.cursor = layout.end;
        }
        i = g.end;
    }
    if (line.cursor < from.start) {
        layout.cursor = position_from(line, origin, line.cursor);
    }
    if (line.state == line_state::entered) {
        // Taken by Enter: the line end goes after the last glyph, on its own row even where that
        // row is full, so that no empty row is left under the answer.
        layout.cursor = {layout.end.row, layout.end.column < line.setup.columns
                                             ? layout.end.column
                                             : line.setup.columns - 1};
        layout.rows = layout.end.row + 1;
        return layout;
    }
    layout.cursor = next_cell(line, layout.cursor);
    const int end_row = next_cell(line, layout.end).row;
    layout.rows = (end_row > layout.cursor.row ? end_row : layout.cursor.row) + 1;
    return layout;
}

// ---------------------------------------------------------------- drawing

int window_rows(const line_editor& line)
{
    return line.setup.rows > 0 ? line.setup.rows : rows_not_known;
}

// The rows an answer is seen through. Where a full row puts the cursor on the next at once, the
// row under them is kept for it, so that filling their last row scrolls none of them away.
int view_rows(const line_editor& line)
{
    const int rows = window_rows(line);
    const bool wraps_late = line.setup.moves == nullptr || line.setup.moves->wraps_late;
    return wraps_late || rows == 1 || rows == rows_not_known ? rows : rows - 1;
}

// Rows of the answer in view, and the terminal's row the first of them is drawn on.
struct view {
    int first;
    int row;
};

screen_position on_screen(const view& v, screen_position at)
{
    return {at.row - v.first + v.row, at.column};
}

// The terminal's highest row the cursor can still reach: rows above have scrolled away.
int highest_reachable(const line_editor& line)
{
    return line.shown.lowest - (window_rows(line) - 1);
}

void note_cursor(line_editor& line, screen_position at)
{
    line.shown.cursor = at;
    line.shown.lowest = at.row > line.shown.lowest ? at.row : line.shown.lowest;
}

// Moves the terminal's cursor to `target` on the screen, a cell on a row (never a full row's end).
void move_to(line_editor& line, screen_position target)
{
    const cursor_moves& moves = *line.setup.moves;
    const int columns = line.setup.columns;
    screen_position from = line.shown.cursor;
    // A cursor waiting to wrap stands on the last column (xterm) or past it (tmux): either way
    // it is moved, never taken to be where it seems.
    const bool waiting = from.column >= columns;
    if (waiting) {
        from.column = columns - 1;
    }
    if (from.row == target.row && from.column == target.column && !waiting) {
        return;
    }
    if (from.row > target.row) {
        emit_move(line, moves.up, from.row - target.row);
    }
    for (int row = from.row; row < target.row; ++row) {
        emit(line, "\n", 1);  // the rows below are the answer's own, or scroll into view
    }
    emit_move(line, moves.to_column, target.column);
    note_cursor(line, target);
}

// Where a full row puts the cursor on the next at once and the window has but one row, no row
// can be kept under it for the cursor: the last cell of the row is left out, which written would
// scroll the window.
bool leaves_out_last_cell(const line_editor& line)
{
    return can_move(line) && !line.setup.moves->wraps_late && line.setup.rows == 1;
}

long long cell_index(const line_editor& line, screen_position at)
{
    return static_cast<long long>(at.row) * line.setup.columns + at.column;
}

// Writes the glyphs from `from` on, the glyph before it having ended at `at`, that land on the
// rows of the answer from first_row to last_row; the part of a stand-in that runs over the edge
// of those rows is left out, and a glyph below them ends the drawing.
void draw_glyphs(line_editor& line, place from, const view& v, int first_row, int last_row)
{
    const int columns = line.setup.columns;
    const long long first_cell = static_cast<long long>(first_row) * columns;
    const long long past_last_cell =
        (static_cast<long long>(last_row) + 1) * columns - (leaves_out_last_cell(line) ? 1 : 0);
    screen_position at = from.at;
    bool placed = false;
    for (std::size_t i = from.start; i < line.length;) {
        const glyph g = glyph_of(line, i);
        screen_position end = advance(line, at, g);
        if (g.as_itself && (end.row > last_row || cell_index(line, end) > past_last_cell)) {
            return;  // below the rows in view, with all that follows
        }
        if (can_move(line) && end.row >= first_row) {
            // A glyph that does not fit on its row is put at the next row's start: a terminal
            // wraps a wide character by itself, but not one that only its marks make wide.
            const screen_position cell = next_cell(line, at);
            const bool wraps = g.as_itself && cell.column > 0 && cell.column + g.width > columns;
            if (wraps) {
                move_to(line, on_screen(v, {cell.row + 1, 0}));
            } else if (!placed) {
                // The first glyph drawn goes where it stands, or to the first row's start.
                move_to(line,
                        on_screen(v, cell.row < first_row ? screen_position{first_row, 0} : cell));
            }
            placed = true;
        }
        if (g.as_itself) {
            if (end.row >= first_row) {
                emit(line, line.text + i, g.end - i);
            }
        } else {
            // A stand-in's characters take a column each, from the cell after `at` on.
            const long long start = cell_index(line, next_cell(line, at));
            if (start >= past_last_cell) {
                return;
            }
            for (int k = 0; k < g.width; ++k) {
                if (start + k >= first_cell && start + k < past_last_cell) {
                    emit(line, g.form + k, 1);
                }
            }
            if (cell_index(line, end) > past_last_cell) {
                // Cut at the last cell written.
                const long long last = past_last_cell - 1;
                end = {static_cast<int>(last / columns), static_cast<int>(last % columns) + 1};
            }
        }
        if (end.row >= first_row) {
            note_cursor(line, on_screen(v, cursor_after(line, end)));
        }
        if (cell_index(line, end) >= past_last_cell) {
            return;
        }
        at = end;
        i = g.end;
    }
}

int last_row_in_view(const line_editor& line, const view& v)
{
    return v.first + view_rows(line) - 1;
}

// The rows in view from `row` on drawn anew: the screen below cleared first. The answer's first
// row keeps what stands before the answer where that is still on the screen's row it was
// written on, and no other row of the answer was drawn over it.
void draw_rows(line_editor& line, const view& v, int row)
{
    const bool after_prompt = row == 0 && v.row == v.first && !line.shown.prompt_overwritten;
    const screen_position clear_from =
        next_cell(line, {row, after_prompt ? line.setup.start_column : 0});
    const screen_position on_the_screen = on_screen(v, clear_from);
    move_to(line, on_the_screen);
    clear_to_end(line);
    if (row == 0 && !after_prompt && line.setup.prompt != nullptr) {
        // The answer's first row drawn anew shows again what stood before the answer.
        emit(line, line.setup.prompt, line.setup.prompt_length);
        note_cursor(line, on_screen(v, cursor_after(line, answer_origin(line))));
        if (on_the_screen.row == 0) {
            line.shown.prompt_overwritten = false;  // written again where it stood
        }
    } else if (on_the_screen.row == 0 && on_the_screen.column == 0) {
        line.shown.prompt_overwritten = true;
    }
    draw_glyphs(line, {0, answer_origin(line)}, v, row, last_row_in_view(line, v));
}

// Which rows are in view: all of them where they fit the window; otherwise those in view
// already, moved as little as holds the cursor.
int rows_in_view_from(const line_editor& line, const answer_layout& layout)
{
    const int rows = view_rows(line);
    if (layout.rows <= rows) {
        return 0;
    }
    int first = line.shown.view_first;
    if (layout.cursor.row < first) {
        first = layout.cursor.row;
    } else if (layout.cursor.row >= first + rows) {
        first = layout.cursor.row - rows + 1;
    }
    return first < layout.rows - rows ? first : layout.rows - rows;
}

void remember_shown(line_editor& line, const answer_layout& layout)
{
    shown_answer& shown = line.shown;
    std::memcpy(shown.text, line.text, line.length);
    shown.length = line.length;
    shown.last_glyph = layout.last.start;
    shown.last_at = layout.last.at;
    shown.end = layout.end;
}

// Where the answer goes on the screen, as the row its rows are counted from: where it was drawn
// so far, while it fits the rows in view and its first row is within reach of the cursor; else as
// high as the cursor can reach (never above the answer's first row, which the screen may not
// hold). Rows above that are off the screen, or stand before the answer.
int answer_offset(const line_editor& line, bool fits, int first)
{
    const int reachable = highest_reachable(line) > 0 ? highest_reachable(line) : 0;
    const shown_answer& shown = line.shown;
    const int kept = shown.view_row - shown.view_first;
    return fits && kept >= reachable ? kept : reachable - first;
}

// The row kept under an answer seen through a window of its rows is brought onto the screen, so
// that the window shows that row and the rows in view, and nothing that stood before the answer
// above them: drawn from a row low in the window, the rows in view alone scroll it one row short.
void bring_in_the_kept_row(line_editor& line, const view& v)
{
    const int kept = v.row + view_rows(line);
    if (view_rows(line) < window_rows(line) && line.shown.lowest < kept) {
        move_to(line, {kept, 0});
    }
}

void draw_with_moves(line_editor& line)
{
    const place change = first_change(line);
    const answer_layout layout = lay_out(line, change);
    shown_answer& shown = line.shown;
    const bool fits = layout.rows <= view_rows(line);
    const int first = rows_in_view_from(line, layout);
    const view v{first, first + answer_offset(line, fits, first)};
    // An answer that fits is drawn from its first change; one seen through a window of its rows,
    // or one placed anew, is drawn whole, so that every row below the answer's first shows a row
    // of it or nothing.
    const bool in_place =
        fits && shown.fits && v.row - v.first == shown.view_row - shown.view_first;
    const bool same_text = change.start == line.length && line.length == shown.length;
    if (!in_place) {
        draw_rows(line, v, first);
        if (!fits) {
            bring_in_the_kept_row(line, v);
        }
    } else if (!same_text) {
        move_to(line, on_screen(v, next_cell(line, change.at)));
        if (change.start < shown.length) {
            clear_to_end(line);  // what stood after the change is gone or moved
        }
        draw_glyphs(line, change, v, 0, last_row_in_view(line, v));
    }
    shown.view_first = v.first;
    shown.view_row = v.row;
    shown.fits = fits;
    remember_shown(line, layout);
    move_to(line, on_screen(v, layout.cursor));
    if (line.state == line_state::entered) {
        emit(line, "\n", 1);
    }
}

// Without cursor moves: BS SP BS wipes the last `width` columns and puts the cursor back over them.
void wipe_columns(line_editor& line, int width)
{
    for (int i = 0; i < width; ++i) {
        emit(line, "\b \b", 3);
    }
}

const view whole_answer{0, 0};

// Without cursor moves the cursor stays at the end of what is shown: what changed is wiped back
// with backspaces within the cursor's row, and written anew. Backspaces cannot go back over the
// start of a row, nor from a cursor waiting at the end of a full one: the answer is then shown
// anew, on a line of its own.
void draw_at_the_end(line_editor& line)
{
    const place change = first_change(line);
    const answer_layout layout = lay_out(line, change);
    const screen_position wiped_to = next_cell(line, change.at);
    const screen_position cursor = line.shown.cursor;
    if (change.start == line.shown.length) {
        draw_glyphs(line, change, whole_answer, 0, rows_not_known);
    } else if (wiped_to.row == cursor.row && cursor.column < line.setup.columns) {
        wipe_columns(line, cursor.column - wiped_to.column);
        note_cursor(line, wiped_to);
        draw_glyphs(line, change, whole_answer, 0, rows_not_known);
    } else {
        emit(line, "\n", 1);
        line.setup.start_column = 0;
        line.setup.prompt = nullptr;
        note_cursor(line, {0, 0});
        line.shown.lowest = 0;
        draw_glyphs(line, {0, answer_origin(line)}, whole_answer, 0, rows_not_known);
        remember_shown(line, lay_out(line, {0, answer_origin(line)}));
        return;
    }
    remember_shown(line, layout);
}

void draw(line_editor& line)
{
    if (can_move(line)) {
        draw_with_moves(line);
    } else {
        draw_at_the_end(line);
        // Backspaces that wiped a row back to its start leave the cursor at the start of the
        // row after a full one, where the line end would go: no empty row under the answer.
        const screen_position cursor = line.shown.cursor;
        const bool after_full_row = cursor.row > 0 && cursor.column == 0;
        if (line.state == line_state::entered && !after_full_row) {
            emit(line, "\n", 1);
        }
    }
    flush_echo(line);
}

}  // namespace

void forget_shown(line_editor& line)
{
    shown_answer& shown = line.shown;
    shown.length = 0;
    shown.lowest = 0;
    shown.view_first = 0;
    shown.view_row = 0;
    shown.fits = true;
    shown.last_glyph = 0;
    shown.last_at = answer_origin(line);
    shown.end = answer_origin(line);
    shown.cursor = cursor_after(line, answer_origin(line));
    shown.prompt_overwritten = false;
}

void draw_line(line_editor& line)
{
    draw(line);
}

void redraw_line(line_editor& line, int columns, int rows, int start_column, const char* prompt,
                 std::size_t prompt_length)
{
    line.setup.columns = columns;
    line.setup.rows = rows;
    line.setup.start_column = start_column < columns ? start_column : columns;
    line.setup.prompt = prompt;
    line.setup.prompt_length = prompt_length;
    forget_shown(line);
    draw(line);
}

void resize_line(line_editor& line, int columns, int rows)
{
    if (columns <= 0) {
        return;
    }
    if (!can_move(line) || columns == line.setup.columns) {
        line.setup.columns = columns;
        line.setup.rows = rows;
        return;
    }
    // Counted at the old width: where the first glyph in view was drawn, the answer is drawn again.
    const shown_answer& shown = line.shown;
    const int first_column = shown.view_first == 0 ? line.setup.start_column : 0;
    const screen_position origin = next_cell(line, {shown.view_row, first_column});
    move_to(line, origin);
    clear_to_end(line);
    line.setup.columns = columns;
    line.setup.rows = rows;
    line.setup.start_column = origin.column < columns ? origin.column : columns;
    if (origin.column == 0) {
        line.setup.prompt = nullptr;  // the answer now begins a row of its own
    }
    forget_shown(line);
    draw(line);
}

// Asked before every key is awaited: from what the last drawing noted, never by a walk over the
// answer, which would cost every key the whole answer's length.
int rows_shown_below_cursor(const line_editor& line)
{
    const shown_answer& shown = line.shown;
    const view v{shown.view_first, shown.view_row};
    int last = on_screen(v, shown.end).row;
    if (can_move(line) && last > last_row_in_view(line, v) - v.first + v.row) {
        last = last_row_in_view(line, v) - v.first + v.row;  // rows below the view are not shown
    }
    return last > shown.cursor.row ? last - shown.cursor.row : 0;
}

}  // namespace cars
