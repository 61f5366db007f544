#include "console/line_editor.h"

#include <ostream>

#include "console/utf8.h"

namespace {

constexpr unsigned char backspace = 8;
constexpr unsigned char del = 127;

bool is_control(unsigned char b)
{
    return b < 32 || b == del;
}

// What separates two words of an answer; the line ends never stay in a line being typed.
bool is_blank(unsigned char b)
{
    return b == ' ' || b == '\t' || b == '\v' || b == '\f';
}

unsigned char byte_at(const line_editor& line, std::size_t i)
{
    return static_cast<unsigned char>(line.text[i]);
}

bool is_whole_character(const line_editor& line, std::size_t start, std::size_t end)
{
    const unsigned char lead = byte_at(line, start);
    if (end - start < 2 || static_cast<std::size_t>(utf8_tail_length(lead)) != end - start - 1) {
        return false;
    }
    for (std::size_t i = start + 1; i < end; ++i) {
        if (!utf8_continues(lead, i - start, byte_at(line, i))) {
            return false;
        }
    }
    return true;
}

// Where the last character begins: a whole UTF-8 character goes at once, any other byte alone.
std::size_t last_character_start(const line_editor& line)
{
    std::size_t lead = line.length - 1;
    while (lead > 0 && line.length - lead <= 3 && is_utf8_continuation(byte_at(line, lead))) {
        --lead;
    }
    return is_whole_character(line, lead, line.length) ? lead : line.length - 1;
}

// A control byte shows as ^ and a letter, a byte that is no part of a character as ?, and a
// blank (tab, vertical tab, form feed) as the space between words that it is.
void show_byte(unsigned char b, std::ostream& echo)
{
    if (b >= 0x80) {
        echo << '?';
    } else if (is_blank(b)) {
        echo << ' ';
    } else if (is_control(b)) {
        echo << '^' << static_cast<char>(b ^ 0x40);
    } else {
        echo << static_cast<char>(b);
    }
}

// A character cut short by a byte that cannot continue it: each of its bytes shows as ?.
void show_broken_character(line_editor& line, std::ostream& echo)
{
    if (line.pending_missing > 0) {
        for (std::size_t i = line.pending_start; i < line.length; ++i) {
            echo << '?';
        }
        line.pending_missing = 0;
    }
}

void erase_columns(int columns, std::ostream& echo)
{
    for (int i = 0; i < columns; ++i) {
        echo << "\b \b";
    }
}

void erase_last_character(line_editor& line, std::ostream& echo)
{
    if (line.length == 0) {
        return;
    }
    if (line.pending_missing > 0) {  // not shown yet, so nothing to wipe
        line.length = line.pending_start;
        line.pending_missing = 0;
        return;
    }
    const unsigned char last = byte_at(line, line.length - 1);
    erase_columns(is_control(last) && !is_blank(last) ? 2 : 1, echo);
    line.length = last_character_start(line);
}

bool ends_in_blank(const line_editor& line)
{
    return line.length > 0 && line.pending_missing == 0 && is_blank(byte_at(line, line.length - 1));
}

void erase_last_word(line_editor& line, std::ostream& echo)
{
    while (ends_in_blank(line)) {
        erase_last_character(line, echo);
    }
    while (line.length > 0 && !ends_in_blank(line)) {
        erase_last_character(line, echo);
    }
}

void erase_line(line_editor& line, std::ostream& echo)
{
    while (line.length > 0) {
        erase_last_character(line, echo);
    }
}

// Stores a byte and shows it; a UTF-8 character shows once it is whole.
void take_byte(line_editor& line, unsigned char b, std::ostream& echo)
{
    if (line.pending_missing > 0) {
        const unsigned char lead = byte_at(line, line.pending_start);
        if (utf8_continues(lead, line.length - line.pending_start, b)) {
            if (line.length < line_limit) {
                line.text[line.length++] = static_cast<char>(b);
                if (--line.pending_missing == 0) {
                    echo.write(line.text + line.pending_start,
                               static_cast<std::streamsize>(line.length - line.pending_start));
                }
            }
            return;
        }
        show_broken_character(line, echo);
    }
    if (line.length >= line_limit) {
        return;
    }
    line.text[line.length++] = static_cast<char>(b);
    const int tail = utf8_tail_length(b);
    if (tail > 0) {
        line.pending_start = line.length - 1;
        line.pending_missing = tail;
    } else {
        show_byte(b, echo);
    }
}

}  // namespace

void start_line(line_editor& line, const editing_keys& keys)
{
    line.keys = keys;
    line.length = 0;
    line.pending_start = 0;
    line.pending_missing = 0;
}

line_state feed_line(line_editor& line, unsigned char byte, std::ostream& echo)
{
    const editing_keys& keys = line.keys;
    if (byte == '\r' || byte == '\n') {
        show_broken_character(line, echo);
        line.text[line.length++] = '\n';
        echo << '\n';
        return line_state::entered;
    }
    if (byte == keys.end) {
        if (line.length == 0) {
            return line_state::end_of_input;
        }
        show_broken_character(line, echo);
        return line_state::ended;
    }
    if (byte == del || byte == backspace || byte == keys.erase) {
        erase_last_character(line, echo);
    } else if (byte == keys.word_erase) {
        erase_last_word(line, echo);
    } else if (byte == keys.kill) {
        erase_line(line, echo);
    } else {
        take_byte(line, byte, echo);
    }
    return line_state::typing;
}
