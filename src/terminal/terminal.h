// What each system's terminal code supplies to the console: the only code that touches the
// terminal is behind this. One of terminal/posix and terminal/windows is built.
//
// Sequences written to a terminal (POSIX), and only while standard output is one:
//   clear          the terminal's own clear, from its terminfo entry for $TERM (ESC [ H ESC [ 2 J
//                  on an xterm; never E3, so the scrollback is left alone); none where $TERM is
//                  unset, unknown or has no clear: a line end between menus instead
//   cr, cuu, cuf, ed
//                  carriage return, cursor up, cursor forward and clear to the end of the screen,
//                  from terminfo, to edit an answer inside its line, over a line wrap and after a
//                  change of width; where one of them (or automatic margins) is missing, none of
//                  them is written and answers are edited at their end only
//   LF             cursor down, over the rows of an answer
//   u7             the terminal's cursor position report (ESC [ 6 n on an xterm), asked once at
//                  the start, after a few glyphs that terminals draw at widths of their own, so as
//                  to learn the widths this one draws; the glyphs are wiped with cr and ed before
//                  the first menu, and the terminal's answers are taken out of the keys
// The echo of an answer, also where standard output is no terminal:
//   the character itself             printable ASCII, and a whole UTF-8 character that is no
//                                    control, with the zero-width marks after it
//   a space                          for a tab, a vertical tab or a form feed
//   ^ and a letter                   for C0 and DEL (^A, ^[, ^?): never the byte itself
//   <U+0080> to <U+009F>             for a C1 control, and <U+...> for a character that the
//                                    locale cannot show
//   ?                                for a byte that is no part of a well-formed character
//   BS SP BS                         to wipe a column at the end of the answer, where the
//                                    terminal has no cursor moves
//   LF and the answer                the answer shown anew on a line of its own, where those
//                                    backspaces cannot reach what an erasure took
//   LF                               the Enter that ends an answer
// Single-key mode drops ICANON, ECHO and IEXTEN only: signal keys and output processing stay.
#pragma once

#include <cstddef>

#include "text/glyphs.h"
#include "text/keys.h"
#include "text/line_editor.h"

namespace cars {

// Where keys come one at a time from a keyboard, answers come from the same keyboard queue,
// edited and echoed by the console itself, which shows again what it wrote when the program is
// back in the foreground after a stop.
struct terminal_kind {
    bool keys;    // keys come one at a time from a keyboard
    bool output;  // standard output is a terminal
    bool clears;  // ... whose screen can be cleared
};

// What failed, for the one line on standard error: "cannot set single-key mode", "read error".
struct terminal_failure {
    const char* what;    // nullptr: nothing failed
    const char* reason;  // the system's reason
};

struct terminal_opened {
    terminal_kind kind;
    terminal_failure failure;
};

// Looks at the standard handles; where keys come from a keyboard, waits (stopped) until the
// program holds the foreground, takes the terminal's settings as it finds them there, sets
// single-key mode, and makes sure the settings come back whichever way the program ends.
terminal_opened terminal_open();
// Puts the terminal back as it was found, if the program holds it.
terminal_failure terminal_close();

enum class terminal_event {
    key,
    resumed,  // back in the foreground after a stop, in single-key mode: the screen is to be shown
    resized,  // the terminal's width changed
    ended,    // no more keys: the terminal is gone (hung up, or the program cannot hold it)
    failed,
};

struct terminal_input {
    terminal_event event;
    key pressed;
    terminal_failure failure;
};

// The next key from the keyboard, or what happened instead.
terminal_input terminal_key();
// Whether a key is there to be taken at once (the keys of a paste come so).
bool terminal_key_waiting();

// Reads standard input where it is no keyboard: bytes (at most room), 0 at its end, or -1 with
// errno telling why.
long terminal_read(char* into, std::size_t room);
// Writes straight to standard output; false, with errno telling why, if it could not. Once the
// terminal is gone, nothing more is written to it, and that is no failure: the keys end too.
bool terminal_write(const char* data, std::size_t size);
// Writes the clear sequence; false, with errno, if it could not be written.
bool terminal_clear();

inline constexpr std::size_t stop_text_room = 128;
// What a Ctrl-Z writes to the screen before the program stops, while it holds the terminal: the
// cursor taken past the end of what is shown, then onto a line of its own, so that the shell's
// notice never lands inside an answer. Kept until the next call; bytes past stop_text_room are
// dropped. The stop comes as a signal, whenever it comes: so the console hands the text down
// ahead of time, each time the screen changes.
void terminal_at_stop(const char* text, std::size_t size);

// What the line editor needs of the terminal.
editing_keys terminal_editing_keys();
const cursor_moves* terminal_moves();  // nullptr: none
width_rule terminal_widths();
int terminal_columns();
int terminal_rows();  // of the window; 0 where it is not known

}  // namespace cars
