// What each system's terminal layer supplies to the console; one of terminal_posix.cpp and
// terminal_windows.cpp is built. The only code that touches the terminal is behind this.
#pragma once

#include <cstddef>

// The keys that are echoed: ASCII letters, digits, punctuation and the space.
inline constexpr bool is_printable_key(int c)
{
    return c >= 32 && c <= 126;
}

struct terminal_kind {
    bool keys;    // keys can be read one at a time from a keyboard
    bool screen;  // standard output is a screen that can be cleared
    bool output;  // standard output is a terminal, which can be cleared or not
    // Answers come from the same keyboard queue as keys, edited and echoed by the console itself,
    // and the console repaints what it wrote when the program is resumed after a stop.
    bool own_lines;
};

// Looks at the standard handles; where keys come from a keyboard, also makes sure the
// terminal's settings come back whichever way the program ends.
terminal_kind open_terminal();
// Puts the terminal back as it was found.
void close_terminal();
// Blank screen, cursor top-left.
void clear_terminal_screen();
// One key press from the keyboard, echoed if asked and printable: its first byte, or key_end.
int terminal_key(bool echo);
// With own_lines: one typed answer, edited and echoed, into line; its length (the line end
// included, when it has one), or -1 at the end of input.
long terminal_line(char* line, std::size_t size);
// Writes straight to standard output; false, with errno telling why, if it could not.
bool terminal_write(const char* data, std::size_t size);

// What the console supplies to the terminal layer: shows again what it wrote since the screen was
// last cleared, after the program was stopped and is back in the foreground.
void console_repaint();
