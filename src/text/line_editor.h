// The console's own editing of a typed answer. A key changes the answer only: its text, its
// cursor and the history. One drawing then brings the screen to show the answer: it lays out the
// whole answer at the terminal's width, compares that with what the screen shows, and writes the
// difference. It knows nothing of terminals beyond what it is told (the width and height of the
// window, the cursor moves the terminal has, the width of each glyph), so its rules can be tried
// without one.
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
//                             brings back the line being typed (an edit of a recalled line is
//                             dropped on moving away from it)
//   any other sequence        nothing
// Every other key is typed at the cursor. Without cursor moves the cursor stays at the end of
// the answer: typing and erasing work there, and the keys that move it do nothing.
//
// An answer taller than the window is shown as a window of its rows that holds the cursor: the
// screen shows only what the answer holds, and the cursor where the next character goes.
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
    width_rule widths;
    int columns;       // of the terminal
    int rows;          // of its window; 0 where not known: every row taken to be in view
    int start_column;  // where the answer begins on its row; columns when the row is full
    // What the screen shows before the answer on the answer's first row (kept by the caller
    // while the answer is typed), written again where that row is drawn anew; nullptr: blanks.
    const char* prompt;
    std::size_t prompt_length;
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

// What the screen shows of the answer, which the next drawing compares with. Rows are counted
// from the row the answer began on; the cursor never waits at the end of a full row, but where
// the terminal has no moves.
struct shown_answer {
    char text[line_limit];
    std::size_t length;
    int start_column;         // where text begins; 0 once it was shown anew on a line of its own
    screen_position cursor;   // the terminal's
    int lowest;               // the lowest row the cursor has been on: the window's last, or above
    int view_first;           // the answer's first row in view
    int view_row;             // the row it is drawn on
    bool fits;                // the answer fits the rows in view: all of them are drawn
    bool prompt_overwritten;  // what stood before the answer on its first row is drawn over
    std::size_t last_glyph;   // where the last glyph shown begins, and where the glyph before it
    screen_position last_at;  // ended: the drawing of an answer typed at its end starts there
    screen_position end;      // where the last glyph shown ends
};

struct line_editor {
    line_setup setup;
    char text[line_limit];
    std::size_t length;
    std::size_t cursor;
    line_state state;
    line_history history;
    int recalled;  // the line of the history shown, newest 0; -1: the line being typed
    char typed[line_limit];
    std::size_t typed_length;
    shown_answer shown;
    char echo[1024];  // written out at the end of every drawing
    std::size_t echoed;
};

inline bool can_move(const line_editor& line)
{
    return line.setup.moves != nullptr;
}

inline glyph glyph_of(const line_editor& line, std::size_t at)
{
    return glyph_at(line.text, line.length, at, line.setup.widths);
}

// A new answer, with the terminal's cursor where it begins. The history stays.
void start_line(line_editor& line, const line_setup& setup);
// The answer changed by one key; nothing is drawn.
line_state feed_key(line_editor& line, const key& pressed);
// The screen brought to show the answer, with the cursor where the next character goes; at the
// end of a line taken by Enter, the line end after it.
void draw_line(line_editor& line);
// The screen taken to show nothing of the answer yet, with the terminal's cursor where it begins.
void forget_shown(line_editor& line);
// The answer drawn again with its cursor, once the screen up to where it begins is shown again;
// prompt as in line_setup.
void redraw_line(line_editor& line, int columns, int rows, int start_column, const char* prompt,
                 std::size_t prompt_length);
// The window's size changed: the answer is drawn again at the new width from where it began.
void resize_line(line_editor& line, int columns, int rows);
// Rows of the answer the screen shows below the terminal's cursor.
int rows_shown_below_cursor(const line_editor& line);
// The answer as the screen shows it whole, without cursor moves.
void write_shown_line(const line_editor& line, echo_target to);

}  // namespace cars
