#include "text/line_editor.h"

#include <cstring>

#include "text/bytes.h"
#include "text/utf8.h"

namespace cars {

namespace {

// A window's height where none is known: every row of an answer is in view.
constexpr int rows_not_known = 1 << 20;

bool can_move(const line_editor& line)
{
    return line.setup.moves != nullptr;
}

// ---------------------------------------------------------------- changing the answer

void insert_bytes(line_editor& line, const char* bytes, std::size_t size)
{
    if (size > line_limit - line.length) {
        return;  // past the limit a key is dropped whole: no character is cut
    }
    const std::size_t at = line.cursor;
    std::memmove(line.text + at + size, line.text + at, line.length - at);
    std::memcpy(line.text + at, bytes, size);
    line.length += size;
    line.cursor += size;
}

void remove_bytes(line_editor& line, std::size_t from, std::size_t to)
{
    std::memmove(line.text + from, line.text + to, line.length - to);
    line.length -= to - from;
    line.cursor = from;
}

glyph glyph_of(const line_editor& line, std::size_t at)
{
    return glyph_at(line.text, line.length, at, line.setup.widths);
}

// Where the glyph begins that holds the byte before `at`; 0 at the start.
std::size_t previous_glyph(const line_editor& line, std::size_t at)
{
    std::size_t i = 0;
    while (i < at) {
        const std::size_t end = glyph_of(line, i).end;
        if (end >= at) {
            break;
        }
        i = end;
    }
    return i;
}

std::size_t next_glyph(const line_editor& line, std::size_t at)
{
    return at < line.length ? glyph_of(line, at).end : at;
}

// The blanks before the cursor, then the word before them: in one walk over the glyphs before
// the cursor, so that a long word costs no more than its length.
void erase_word(line_editor& line)
{
    std::size_t word = 0;  // where the last word before the cursor begins
    bool in_word = false;
    for (std::size_t i = 0; i < line.cursor;) {
        const bool blank = is_blank(static_cast<unsigned char>(line.text[i]));
        if (!blank && !in_word) {
            word = i;
        }
        in_word = !blank;
        i = glyph_of(line, i).end;
    }
    remove_bytes(line, word, line.cursor);
}

void move_cursor(line_editor& line, std::size_t to)
{
    if (can_move(line)) {
        line.cursor = to;
    }
}

// ---------------------------------------------------------------- the history

bool is_blank_text(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_blank(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

int history_slot(const line_history& history, int age)
{
    return (history.newest - age + history_size) % history_size;
}

void remember_line(line_history& history, const char* text, std::size_t length)
{
    if (is_blank_text(text, length)) {
        return;
    }
    if (history.count > 0) {
        const int newest = history.newest;
        if (history.lengths[newest] == length &&
            std::memcmp(history.lines[newest], text, length) == 0) {
            return;
        }
    }
    history.newest = (history.newest + 1) % history_size;
    std::memcpy(history.lines[history.newest], text, length);
    history.lengths[history.newest] = length;
    if (history.count < history_size) {
        ++history.count;
    }
}

void replace_text(line_editor& line, const char* text, std::size_t length)
{
    std::memcpy(line.text, text, length);
    line.length = length;
    line.cursor = length;
}

void recall(line_editor& line, int age)
{
    if (age < -1 || age >= line.history.count || age == line.recalled) {
        return;
    }
    if (line.recalled == -1) {
        std::memcpy(line.typed, line.text, line.length);
        line.typed_length = line.length;
    }
    line.recalled = age;
    if (age == -1) {
        replace_text(line, line.typed, line.typed_length);
    } else {
        const int slot = history_slot(line.history, age);
        replace_text(line, line.history.lines[slot], line.history.lengths[slot]);
    }
}

void end_line(line_editor& line, line_state state)
{
    remember_line(line.history, line.text, line.length);
    line.cursor = line.length;
    line.state = state;
}

// ---------------------------------------------------------------- keys

void feed_sequence(line_editor& line, key_name name)
{
    switch (name) {
    case key_name::left:
        move_cursor(line, previous_glyph(line, line.cursor));
        break;
    case key_name::right:
        move_cursor(line, next_glyph(line, line.cursor));
        break;
    case key_name::home:
        move_cursor(line, 0);
        break;
    case key_name::end:
        move_cursor(line, line.length);
        break;
    case key_name::delete_forward:
        if (can_move(line)) {
            remove_bytes(line, line.cursor, next_glyph(line, line.cursor));
        }
        break;
    case key_name::up:
        recall(line, line.recalled + 1);
        break;
    case key_name::down:
        recall(line, line.recalled - 1);
        break;
    case key_name::none:
    case key_name::cursor_report:
    case key_name::other:
        break;
    }
}

// The fixed keys that move the cursor, as in the line editors people know; false for any other.
bool feed_control(line_editor& line, unsigned char b)
{
    if (b == ctrl('K')) {
        if (can_move(line)) {
            remove_bytes(line, line.cursor, line.length);
        }
        return true;
    }
    key_name name = key_name::none;
    if (b == ctrl('A')) {
        name = key_name::home;
    } else if (b == ctrl('E')) {
        name = key_name::end;
    } else if (b == ctrl('B')) {
        name = key_name::left;
    } else if (b == ctrl('F')) {
        name = key_name::right;
    } else {
        return false;
    }
    feed_sequence(line, name);
    return true;
}

void feed_byte(line_editor& line, const key& pressed)
{
    const editing_keys& keys = line.setup.keys;
    const auto b = static_cast<unsigned char>(pressed.bytes[0]);
    if (is_line_end(b)) {
        end_line(line, line_state::entered);
    } else if (b == keys.end) {
        if (line.length == 0) {
            line.state = line_state::end_of_input;
        } else {
            end_line(line, line_state::ended);
        }
    } else if (b == del || b == backspace || b == keys.erase) {
        remove_bytes(line, previous_glyph(line, line.cursor), line.cursor);
    } else if (b == keys.word_erase) {
        erase_word(line);
    } else if (b == keys.kill) {
        remove_bytes(line, 0, line.cursor);
    } else if (!feed_control(line, b)) {
        insert_bytes(line, pressed.bytes, 1);
    }
}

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
    emit(line, sequence, move(value, sequence));
}

void clear_to_end(line_editor& line)
{
    char sequence[sequence_room];
    emit(line, sequence, line.setup.moves->clear_to_end(sequence));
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
    for (std::size_t i = at > back ? at - back : 0; i <= at; ++i) {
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

// The cells of the rows counted one after the other: a glyph's end is the cell after its last.
long long cell_index(const line_editor& line, screen_position at)
{
    return static_cast<long long>(at.row) * line.setup.columns + at.column;
}

screen_position end_at_cell(const line_editor& line, long long index)
{
    const int columns = line.setup.columns;
    return {static_cast<int>((index - 1) / columns), static_cast<int>((index - 1) % columns) + 1};
}

// Writes the glyphs from `from` on, the glyph before it having ended at `at`, that land on the
// rows of the answer from first_row to last_row; the part of a stand-in that runs over the edge
// of those rows is left out, and a glyph below them ends the drawing. On a terminal that wraps
// at once the last cell of those rows is left out too: written, it would send the cursor below
// the window's last row, and the window would scroll the first row in view away.
void draw_glyphs(line_editor& line, place from, const view& v, int first_row, int last_row)
{
    const int columns = line.setup.columns;
    const long long first_cell = static_cast<long long>(first_row) * columns;
    const bool wraps_at_once = can_move(line) && !line.setup.moves->wraps_late;
    const long long past_last_cell =
        (static_cast<long long>(last_row) + 1) * columns - (wraps_at_once ? 1 : 0);
    screen_position at = from.at;
    for (std::size_t i = from.start; i < line.length;) {
        const glyph g = glyph_of(line, i);
        screen_position end = advance(line, at, g);
        if (g.as_itself) {
            if (end.row > last_row || cell_index(line, end) > past_last_cell) {
                return;
            }
            if (end.row >= first_row) {
                emit(line, line.text + i, g.end - i);
            }
        } else {
            // A stand-in's characters take a column each, from the cell after `at` on.
            const screen_position cell = next_cell(line, at);
            const long long start = cell_index(line, cell);
            if (start >= past_last_cell) {
                return;
            }
            for (int k = 0; k < g.width; ++k) {
                if (start + k >= first_cell && start + k < past_last_cell) {
                    emit(line, g.form + k, 1);
                }
            }
            if (cell_index(line, end) > past_last_cell) {
                end = end_at_cell(line, past_last_cell);  // cut at the last cell written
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
    return v.first + window_rows(line) - 1;
}

// The rows in view from `row` on drawn anew: the screen below cleared first. The answer's first
// row keeps what stands before the answer where that is still on the screen's row it was
// written on.
void draw_rows(line_editor& line, const view& v, int row)
{
    const bool after_prompt = row == 0 && v.row == v.first;
    const screen_position clear_from =
        next_cell(line, {row, after_prompt ? line.setup.start_column : 0});
    move_to(line, on_screen(v, clear_from));
    clear_to_end(line);
    if (row == 0) {
        // The first row drawn on a row the prompt is not on shows blanks where it stood.
        move_to(line, on_screen(v, next_cell(line, answer_origin(line))));
    }
    draw_glyphs(line, {0, answer_origin(line)}, v, row, last_row_in_view(line, v));
}

// Which rows are in view: all of them where they fit the window; otherwise those in view
// already, moved as little as holds the cursor.
int rows_in_view_from(const line_editor& line, const answer_layout& layout)
{
    const int rows = window_rows(line);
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

// Where the rows in view go on the screen: where the rows of the answer were drawn so far, while
// that is still within reach of the cursor; otherwise as high as it can reach. A row below the
// answer's first never goes on that row, so that what stands before the answer there is never
// written over.
view place_view(const line_editor& line, int first)
{
    const shown_answer& shown = line.shown;
    const int lowest_allowed = first > 0 ? 1 : 0;
    const int reachable = highest_reachable(line);
    view v{first, first - shown.view_first + shown.view_row};
    if (v.row < reachable || v.row < lowest_allowed) {
        v.row = reachable > lowest_allowed ? reachable : lowest_allowed;
    }
    return v;
}

// The first row of the view that does not show the answer yet: rows come into view, or the view
// moved on the screen; none (past the view) when every row shows it.
int first_row_to_draw(const line_editor& line, const view& v)
{
    const shown_answer& shown = line.shown;
    if (v.row - v.first != shown.view_row - shown.view_first || v.first < shown.view_first) {
        return v.first;
    }
    if (v.first > shown.view_first) {
        // Rows below the old view; where the terminal wraps at once, its last row too, whose
        // last cell was left out.
        const bool wraps_at_once = !line.setup.moves->wraps_late;
        return shown.view_first + window_rows(line) - (wraps_at_once ? 1 : 0);
    }
    return last_row_in_view(line, v) + 1;
}

void remember_shown(line_editor& line, const answer_layout& layout)
{
    shown_answer& shown = line.shown;
    std::memcpy(shown.text, line.text, line.length);
    shown.length = line.length;
    shown.last_glyph = layout.last.start;
    shown.last_at = layout.last.at;
}

void draw_with_moves(line_editor& line)
{
    const place change = first_change(line);
    const answer_layout layout = lay_out(line, change);
    const view v = place_view(line, rows_in_view_from(line, layout));
    int from_row = first_row_to_draw(line, v);
    const bool same_text = change.start == line.length && line.length == line.shown.length;
    const screen_position changed = next_cell(line, change.at);
    const bool change_above_view = !same_text && changed.row < v.first;
    if (change_above_view) {
        from_row = v.first;  // the change is above the rows in view: they all move
    }
    if (!same_text && !change_above_view && changed.row < from_row) {
        move_to(line, on_screen(v, changed));
        if (change.start < line.shown.length) {
            clear_to_end(line);  // what stood after the change is gone or moved
        }
        draw_glyphs(line, change, v, v.first, last_row_in_view(line, v));
    } else if (from_row <= last_row_in_view(line, v)) {
        draw_rows(line, v, from_row);
    }
    line.shown.view_first = v.first;
    line.shown.view_row = v.row;
    remember_shown(line, layout);
    if (line.state == line_state::entered) {
        // The line end from the answer's last row: an answer that fills its last row exactly
        // leaves no empty row under it.
        const screen_position end = layout.end;
        if (end.column >= line.setup.columns && end.row >= v.first) {
            move_to(line, on_screen(v, {end.row, line.setup.columns - 1}));
        } else {
            move_to(line, on_screen(v, layout.cursor));
        }
        emit(line, "\n", 1);
        return;
    }
    move_to(line, on_screen(v, layout.cursor));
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
        note_cursor(line, {0, 0});
        line.shown.lowest = 0;
        draw_glyphs(line, {0, answer_origin(line)}, whole_answer, 0, rows_not_known);
        remember_shown(line, lay_out(line, {0, answer_origin(line)}));
        return;
    }
    remember_shown(line, layout);
}

void forget_shown(line_editor& line)
{
    shown_answer& shown = line.shown;
    shown.length = 0;
    shown.lowest = 0;
    shown.view_first = 0;
    shown.view_row = 0;
    shown.last_glyph = 0;
    shown.last_at = answer_origin(line);
    shown.cursor = cursor_after(line, answer_origin(line));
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

void start_line(line_editor& line, const line_setup& setup)
{
    line.setup = setup;
    line.length = 0;
    line.cursor = 0;
    line.state = line_state::typing;
    line.echoed = 0;
    line.recalled = -1;
    forget_shown(line);
}

line_state feed_key(line_editor& line, const key& pressed)
{
    if (line.state != line_state::typing) {
        return line.state;
    }
    if (pressed.kind == key_kind::sequence) {
        feed_sequence(line, pressed.name);
    } else if (pressed.kind == key_kind::character && pressed.length == 1) {
        feed_byte(line, pressed);
    } else {
        insert_bytes(line, pressed.bytes, pressed.length);
    }
    return line.state;
}

void draw_line(line_editor& line)
{
    draw(line);
}

void redraw_line(line_editor& line, int columns, int rows, int start_column)
{
    line.setup.columns = columns;
    line.setup.rows = rows;
    line.setup.start_column = start_column < columns ? start_column : columns;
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
    forget_shown(line);
    draw(line);
}

void write_shown_line(const line_editor& line, echo_target to)
{
    for (std::size_t i = 0; i < line.length;) {
        const glyph g = glyph_of(line, i);
        if (g.as_itself) {
            to.write(to.context, line.text + i, g.end - i);
        } else {
            to.write(to.context, g.form, g.form_length);
        }
        i = g.end;
    }
}

}  // namespace cars
