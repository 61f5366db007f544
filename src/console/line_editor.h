// The console's own editing of a typed answer: bytes from the keyboard in, the echo and the
// finished line out. Knows nothing of terminals, so its rules can be tried without one.
#pragma once

#include <cstddef>
#include <iosfwd>

inline constexpr int no_editing_key = -1;  // a key the terminal has switched off
// Bytes a line holds before its Enter, as a terminal's own line does; more are dropped.
inline constexpr std::size_t line_limit = 4095;

// The terminal's own editing keys, each a byte or no_editing_key.
struct editing_keys {
    int erase;       // also DEL and Backspace, whatever this is
    int word_erase;  // Ctrl-W as a rule
    int kill;        // Ctrl-U as a rule
    int end;         // Ctrl-D as a rule: end of input on an empty answer
};

enum class line_state {
    typing,
    entered,       // Enter: the line ends with its line end
    ended,         // the end key after some typing: the line ends without one
    end_of_input,  // the end key on an empty answer
};

struct line_editor {
    editing_keys keys;
    char text[line_limit + 1];  // room for the line end after a full line
    std::size_t length;
    std::size_t
        pending_start;    // where a UTF-8 character not yet complete, so not yet shown, begins
    int pending_missing;  // its continuation bytes still to come
};

void start_line(line_editor& line, const editing_keys& keys);
// Takes one byte, writes its echo (erasures as backspace, space, backspace) to echo.
line_state feed_line(line_editor& line, unsigned char byte, std::ostream& echo);
