// What each system's terminal layer supplies to the console; one of terminal_posix.cpp and
// terminal_windows.cpp is built. The only code that touches the terminal is behind this.
#pragma once

// The keys that are echoed: ASCII letters, digits, punctuation and the space.
inline constexpr bool is_printable_key(int c)
{
    return c >= 32 && c <= 126;
}

struct terminal_kind {
    bool keys;    // keys can be read one at a time from a keyboard
    bool screen;  // standard output is a screen that can be cleared
};

// Looks at the standard handles; where keys come from a keyboard, also makes sure the
// terminal's settings come back whichever way the program ends.
terminal_kind open_terminal();
// Blank screen, cursor top-left.
void clear_terminal_screen();
// One key press from the keyboard, echoed if asked and printable: its first byte, or key_end.
int terminal_key(bool echo);
