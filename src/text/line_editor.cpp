#include "text/line_editor.h"

#include <cstring>

#include "text/bytes.h"
#include "text/utf8.h"

namespace cars {

namespace {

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

void emit_glyph(line_editor& line, const glyph& g, std::size_t start)
{
    if (g.as_itself) {
        emit(line, line.text + start, g.end - start);
    } else {
        emit(line, g.form, g.form_length);
    }
}

// ---------------------------------------------------------------- where glyphs stand

glyph glyph_of(const line_editor& line, std::size_t at)
{
    return glyph_at(line.text, line.length, at, line.setup.width);
}

screen_position advance(const line_editor& line, screen_position at, const glyph& g)
{
    return glyph_end(at, g, line.setup.columns);
}

struct place {
    std::size_t start;      // a glyph boundary
    screen_position after;  // where the glyph before it ends
};

// The glyph that holds the byte before `at` (at itself when at is 0): where it begins, and where
// the one before it ends.
place glyph_before(const line_editor& line, std::size_t at)
{
    screen_position position{0, line.setup.start_column};
    std::size_t i = 0;
    while (i < at) {
        const glyph g = glyph_of(line, i);
        if (g.end >= at) {
            return {i, position};
        }
        position = advance(line, position, g);
        i = g.end;
    }
    return {i, position};
}

// Where the glyph before the boundary `at` ends: where the cursor stands when it is at `at`.
screen_position position_of(const line_editor& line, std::size_t at)
{
    screen_position position{0, line.setup.start_column};
    for (std::size_t i = 0; i < at;) {
        const glyph g = glyph_of(line, i);
        position = advance(line, position, g);
        i = g.end;
    }
    return position;
}

int width_between(const line_editor& line, std::size_t from, std::size_t to)
{
    int width = 0;
    for (std::size_t i = from; i < to;) {
        const glyph g = glyph_of(line, i);
        width += g.width;
        i = g.end;
    }
    return width;
}

bool is_blank_glyph(const line_editor& line, std::size_t start)
{
    return is_blank(static_cast<unsigned char>(line.text[start]));
}

// ---------------------------------------------------------------- drawing

bool can_move(const line_editor& line)
{
    return line.setup.moves != nullptr;
}

bool row_is_full(const line_editor& line, screen_position at)
{
    return at.column >= line.setup.columns;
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

// Moves the terminal's cursor to `target` (a full row's end: the next row's start).
void move_to(line_editor& line, screen_position target)
{
    const cursor_moves& moves = *line.setup.moves;
    const int columns = line.setup.columns;
    if (target.column >= columns) {
        target = {target.row + 1, 0};
    }
    screen_position from = line.shown;
    // A cursor waiting to wrap stands on the last column (xterm) or past it (tmux): either way
    // it is moved, never taken to be where it seems.
    const bool waiting = row_is_full(line, from) && moves.wraps_late;
    if (row_is_full(line, from)) {
        from = moves.wraps_late ? screen_position{from.row, columns - 1}
                                : screen_position{from.row + 1, 0};
    }
    if (from.row == target.row && from.column == target.column && !waiting) {
        line.shown = target;
        return;
    }
    if (from.row > target.row) {
        emit_move(line, moves.up, from.row - target.row);
    }
    for (int row = from.row; row < target.row; ++row) {
        emit(line, "\n", 1);  // the rows below are the answer's own, or scroll into view
    }
    emit_move(line, moves.to_column, target.column);
    line.shown = target;
}

// Writes the glyphs from `from` to the end, the one before `from` having ended at `at`; where there
// are none, the cursor stays where it was put.
void draw_from(line_editor& line, std::size_t from, screen_position at)
{
    for (std::size_t i = from; i < line.length;) {
        const glyph g = glyph_of(line, i);
        at = advance(line, at, g);
        line.shown = at;
        emit_glyph(line, g, i);
        i = g.end;
    }
}

void place_cursor(line_editor& line)
{
    const screen_position target = position_of(line, line.cursor);
    if (target.row != line.shown.row || target.column != line.shown.column) {
        move_to(line, target);
    }
}

// While more keys wait (a paste), what would be drawn again is only noted, and drawn once they
// are taken: a paste inside a line costs one drawing of its rest, not one for every key.
bool defers(line_editor& line)
{
    return line.setup.more_keys != nullptr && line.setup.more_keys();
}

bool drawing_stale(const line_editor& line)
{
    return line.stale_from != no_stale_text || line.cursor_stale;
}

// The text changed from byte `at` on: drawn again from the glyph that holds the byte before it,
// so that a mark added to or taken from a character shows.
void redraw_from(line_editor& line, std::size_t at)
{
    if (defers(line)) {
        line.stale_from = at < line.stale_from ? at : line.stale_from;
        return;
    }
    if (line.stale_from < at) {
        at = line.stale_from;
    }
    line.stale_from = no_stale_text;
    line.cursor_stale = false;
    const place from = glyph_before(line, at);
    move_to(line, from.after);
    clear_to_end(line);
    draw_from(line, from.start, from.after);
    place_cursor(line);
}

// Without cursor moves: the last `width` columns wiped, the cursor back over them.
void wipe_columns(line_editor& line, int width)
{
    for (int i = 0; i < width; ++i) {
        emit(line, "\b \b", 3);
    }
}

// ---------------------------------------------------------------- changing the text

// Without cursor moves, backspaces cannot go back over the start of a row, nor from a cursor
// waiting at the end of a full one: the answer is shown again, on a line of its own.
bool wipes_within_its_row(const line_editor& line, screen_position to)
{
    if (to.column >= line.setup.columns) {
        to = {to.row + 1, 0};  // what follows a full row begins on the next
    }
    return to.row == line.shown.row && line.shown.column < line.setup.columns;
}

void show_on_a_new_line(line_editor& line)
{
    emit(line, "\n", 1);
    line.setup.start_column = 0;
    line.shown = {0, 0};
    draw_from(line, 0, line.shown);
}

void remove_bytes(line_editor& line, std::size_t from, std::size_t to)
{
    if (from >= to) {
        return;
    }
    const int width = can_move(line) ? 0 : width_between(line, from, to);
    std::memmove(line.text + from, line.text + to, line.length - to);
    line.length -= to - from;
    line.cursor = from;
    if (can_move(line)) {
        redraw_from(line, from);
        return;
    }
    const screen_position end = position_of(line, line.length);  // the cursor is at the end
    if (wipes_within_its_row(line, end)) {
        wipe_columns(line, width);
        line.shown = end;
    } else {
        show_on_a_new_line(line);
    }
}

// Whether bytes typed at `at` make one glyph with those before them: a zero-width mark that joins
// the character before it, or continuation bytes that complete a character whose first bytes came
// as a key of their own, cut short. Only such bytes can, so only they cost a look back.
bool joins_glyph_before(const line_editor& line, std::size_t at)
{
    if (at == 0) {
        return false;
    }
    const auto b = static_cast<unsigned char>(line.text[at]);
    const std::size_t length = utf8_length_at(line.text, line.length, at);
    const bool may_join =
        is_utf8_continuation(b) || (b >= 0x80 && length > 0 && line.setup.width != nullptr &&
                                    line.setup.width(utf8_decode(line.text + at, length)) == 0);
    return may_join && glyph_of(line, glyph_before(line, at).start).end > at;
}

// The glyphs before `at` that the new bytes join, shown again as one.
void show_joined_glyph(line_editor& line, std::size_t at)
{
    if (can_move(line)) {
        redraw_from(line, at);
        return;
    }
    const place joined = glyph_before(line, at);
    int shown_width = 0;  // of those bytes as they were shown, before the new ones came
    for (std::size_t i = joined.start; i < at;) {
        const glyph g = glyph_at(line.text, at, i, line.setup.width);
        shown_width += g.width;
        i = g.end;
    }
    wipe_columns(line, shown_width);
    draw_from(line, joined.start, joined.after);
}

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
    if (line.cursor != line.length || drawing_stale(line)) {
        redraw_from(line, at);
    } else if (joins_glyph_before(line, at)) {
        show_joined_glyph(line, at);
    } else {
        draw_from(line, at, line.shown);  // typed at the end: its echo alone
    }
}

// The whole text replaced, as by a line of the history.
void replace_text(line_editor& line, const char* text, std::size_t length)
{
    const bool wipes = wipes_within_its_row(line, {0, line.setup.start_column});
    if (!can_move(line) && wipes) {
        wipe_columns(line, width_between(line, 0, line.length));
    }
    std::memcpy(line.text, text, length);
    line.length = length;
    line.cursor = length;
    if (can_move(line)) {
        redraw_from(line, 0);
    } else if (wipes) {
        line.shown = {0, line.setup.start_column};
        draw_from(line, 0, line.shown);
    } else {
        show_on_a_new_line(line);
    }
}

std::size_t previous_glyph(const line_editor& line, std::size_t at)
{
    return at == 0 ? 0 : glyph_before(line, at).start;
}

std::size_t next_glyph(const line_editor& line, std::size_t at)
{
    return at < line.length ? glyph_of(line, at).end : at;
}

void erase_word(line_editor& line)
{
    std::size_t from = line.cursor;
    while (from > 0 && is_blank_glyph(line, previous_glyph(line, from))) {
        from = previous_glyph(line, from);
    }
    while (from > 0 && !is_blank_glyph(line, previous_glyph(line, from))) {
        from = previous_glyph(line, from);
    }
    remove_bytes(line, from, line.cursor);
}

void move_cursor(line_editor& line, std::size_t to)
{
    if (can_move(line) && to != line.cursor) {
        line.cursor = to;
        if (defers(line)) {
            line.cursor_stale = true;
        } else if (line.stale_from != no_stale_text) {
            redraw_from(line, line.stale_from);
        } else {
            line.cursor_stale = false;
            place_cursor(line);
        }
    }
}

// What was only noted, drawn now.
void draw_what_is_stale(line_editor& line)
{
    if (line.stale_from != no_stale_text) {
        redraw_from(line, line.stale_from);
    } else if (line.cursor_stale) {
        line.cursor_stale = false;
        place_cursor(line);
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

// ---------------------------------------------------------------- the end of a line

void enter(line_editor& line)
{
    if (can_move(line)) {
        line.setup.more_keys = nullptr;  // the line is taken: nothing is left undrawn
        draw_what_is_stale(line);
        const screen_position end = position_of(line, line.length);
        const bool row_waits = row_is_full(line, line.shown) && !line.setup.moves->wraps_late;
        if (line.cursor != line.length || row_waits) {
            const int last = line.setup.columns - 1;
            move_to(line, {end.row, end.column < last ? end.column : last});
        }
    }
    emit(line, "\n", 1);
    remember_line(line.history, line.text, line.length);
    line.cursor = line.length;
    line.text[line.length++] = '\n';
}

void end_without_line_end(line_editor& line)
{
    line.setup.more_keys = nullptr;
    draw_what_is_stale(line);
    move_cursor(line, line.length);
    remember_line(line.history, line.text, line.length);
}

line_state feed_sequence(line_editor& line, key_name name)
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
    case key_name::other:
        break;
    }
    return line_state::typing;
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

line_state feed_byte(line_editor& line, const key& pressed)
{
    const editing_keys& keys = line.setup.keys;
    const auto b = static_cast<unsigned char>(pressed.bytes[0]);
    if (is_line_end(b)) {
        enter(line);
        return line_state::entered;
    }
    if (b == keys.end) {
        if (line.length == 0) {
            return line_state::end_of_input;
        }
        end_without_line_end(line);
        return line_state::ended;
    }
    if (b == del || b == backspace || b == keys.erase) {
        remove_bytes(line, previous_glyph(line, line.cursor), line.cursor);
    } else if (b == keys.word_erase) {
        erase_word(line);
    } else if (b == keys.kill) {
        remove_bytes(line, 0, line.cursor);
    } else if (!feed_control(line, b)) {
        insert_bytes(line, pressed.bytes, 1);
    }
    return line_state::typing;
}

}  // namespace

void start_line(line_editor& line, const line_setup& setup)
{
    line.setup = setup;
    line.length = 0;
    line.cursor = 0;
    line.shown = {0, setup.start_column};
    line.echoed = 0;
    line.recalled = -1;
    line.stale_from = no_stale_text;
    line.cursor_stale = false;
}

line_state feed_key(line_editor& line, const key& pressed)
{
    line_state state = line_state::typing;
    if (pressed.kind == key_kind::sequence) {
        state = feed_sequence(line, pressed.name);
    } else if (pressed.kind == key_kind::character && pressed.length == 1) {
        state = feed_byte(line, pressed);
    } else {
        insert_bytes(line, pressed.bytes, pressed.length);
    }
    if (drawing_stale(line) && !defers(line)) {
        draw_what_is_stale(line);
    }
    flush_echo(line);
    return state;
}

void redraw_line(line_editor& line, int columns, int start_column)
{
    line.setup.columns = columns;
    line.setup.start_column = start_column < columns ? start_column : columns;
    line.shown = {0, line.setup.start_column};
    line.stale_from = no_stale_text;
    line.cursor_stale = false;
    draw_from(line, 0, line.shown);
    if (can_move(line)) {
        place_cursor(line);
    }
    flush_echo(line);
}

void resize_line(line_editor& line, int columns)
{
    if (columns == line.setup.columns || columns <= 0) {
        return;
    }
    if (can_move(line)) {
        move_to(line, {0, line.setup.start_column});  // counted at the old width
        clear_to_end(line);
        redraw_line(line, columns, line.setup.start_column);
    } else {
        line.setup.columns = columns;
    }
}

void write_shown_line(const line_editor& line, echo_target to)
{
    std::size_t end = line.length;
    if (end > 0 && line.text[end - 1] == '\n') {
        --end;  // the line end of an entered line is no glyph of it
    }
    for (std::size_t i = 0; i < end;) {
        const glyph g = glyph_at(line.text, end, i, line.setup.width);
        if (g.as_itself) {
            to.write(to.context, line.text + i, g.end - i);
        } else {
            to.write(to.context, g.form, g.form_length);
        }
        i = g.end;
    }
}

}  // namespace cars
