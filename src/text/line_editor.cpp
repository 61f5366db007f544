#include "text/line_editor.h"

#include <cstring>

#include "text/bytes.h"

namespace cars {

namespace {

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
