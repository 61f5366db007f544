// The console's own editing of a typed answer: keys in; the echo and the finished line out. It
// knows nothing of terminals beyond what it is told (the width, the cursor moves the terminal
// has, the width of each character), so its rules can be tried without one.
//
// Keys:
//   Enter (CR or LF)          takes the whole line, wherever the cursor is
//   the erase key, DEL, BS    erases the glyph before the cursor (a character and its marks)
//   the word-erase key        the blanks before the cursor, then the word before them
//   the kill key              everything before the cursor
//   the end key               on an empty answer: the end of input; else ends the line as it is
//   Left, Right, Ctrl-B, F    one glyph back or on
//   Home, End, Ctrl-A, E      to the start or the end
//   Delete                    erases the glyph under the cursor
//   Ctrl-K                    everything from the cursor on
//   Up, Down                  the lines entered earlier, newest first; Down past the newest
//                             brings back the line being typed
//   any other sequence        nothing
// Every other key is typed at the cursor. Without cursor moves the cursor stays at the end of
// the answer: typing and erasing work there, and the keys that move it do nothing.
#pragma once

#include <cstddef>

#include "text/glyphs.h"
#include "text/keys.h"

namespace cars {

inline constexpr int no_editing_key = -1;  // a key the terminal has switched off
// Bytes a line holds before its Enter, as a terminal's own line does; more are dropped.
inline constexpr std::size_t line_limit = 4095;
inline constexpr int history_size = 32;
inline constexpr std::size_t sequence_room = 512;  // for one cursor move, padding and all
inline constexpr std::size_t no_stale_text = static_cast<std::size_t>(-1);

// The terminal's own editing keys, each a byte or no_editing_key.
struct editing_keys {
    int erase;       // DEL and Backspace erase too, whatever this is
    int word_erase;  // Ctrl-W as a rule
    int kill;        // Ctrl-U as a rule
    int end;         // Ctrl-D as a rule
};

struct echo_target {
    void (*write)(void* context, const char* bytes, std::size_t size);
    void* context;
};

// The cursor moves of a terminal, each writing its sequence into out (sequence_room bytes) and
// giving its length.
struct cursor_moves {
    std::size_t (*up)(int rows, char* out);
    std::size_t (*to_column)(int column, char* out);  // on the same row
    std::size_t (*clear_to_end)(char* out);           // from the cursor to the end of the screen
    // After the last column of a row is written, the cursor stays on it until the next character
    // (terminfo's xenl); otherwise it is at the start of the next row at once.
    bool wraps_late;
};

struct line_setup {
    editing_keys keys;
    echo_target echo;
    const cursor_moves* moves;  // nullptr: the terminal has none
    // Whether more keys are there to be taken at once (nullptr: never asked); while they are, an
    // edit inside the line is drawn only once they are taken.
    bool (*more_keys)();
    width_rule width;
    int columns;       // of the terminal
    int start_column;  // where the answer begins on its row; columns when the row is full
};

enum class line_state {
    typing,
    entered,       // Enter: the line ends with its line end
    ended,         // the end key after some typing: the line ends without one
    end_of_input,  // the end key on an empty answer
};

struct line_history {
    char lines[history_size][line_limit];
    std::size_t lengths[history_size];
    int count;   // lines kept
    int newest;  // the slot of the newest
};

struct line_editor {
    line_setup setup;
    char text[line_limit + 1];  // room for the line end after a full line
    std::size_t length;
    std::size_t cursor;
    screen_position shown;   // where the terminal's cursor is, from the answer's first row
    std::size_t stale_from;  // the text from here on is not drawn yet; no_stale_text: all is
    bool cursor_stale;       // the cursor is not where it is drawn
    char echo[1024];         // written out at the end of every key
    std::size_t echoed;
    line_history history;
    int recalled;  // the line of the history shown, newest 0; -1: the line being typed
    char typed[line_limit];
    std::size_t typed_length;
};

// A new answer, with the terminal's cursor where it begins. The history stays.
void start_line(line_editor& line, const line_setup& setup);
line_state feed_key(line_editor& line, const key& pressed);
// The answer drawn again with its cursor, once the screen up to where it begins is shown again.
void redraw_line(line_editor& line, int columns, int start_column);
// The terminal's width changed: the answer is drawn again at the new width.
void resize_line(line_editor& line, int columns);
// The answer as the screen shows it, without cursor moves.
void write_shown_line(const line_editor& line, echo_target to);

}  // namespace cars
