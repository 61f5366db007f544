// The POSIX terminal's state, one part for each concern, and what the parts give each other.
// Nothing here writes to the standard streams or calls the console.
#pragma once

#include <csignal>
#include <cstddef>

#include <locale.h>
#include <sys/types.h>
#include <termios.h>

#include "terminal/terminal.h"
#include "text/keys.h"
#include "text/line_editor.h"

namespace cars::posix {

struct mode_state {
    pid_t group;    // the program's process group, which no one but the program could change
    termios found;  // as found when the program first held the foreground; put back on the way out
    termios keys;   // single-key mode
    volatile std::sig_atomic_t found_taken;  // read by the signal handlers
    bool keys_set;
};

struct job_state {
    sigset_t waiting_mask;   // while a key is awaited: SIGCONT let through
    sigset_t stopping_mask;  // while the program stops itself: SIGCONT and SIGTTIN let through
    volatile std::sig_atomic_t resumed;
    volatile std::sig_atomic_t resized;
    // Every SIGCONT taken, counted by its handler: a stop that took effect is one that a SIGCONT
    // ended. Whether one is pending proves nothing, since a new stop signal drops it.
    volatile std::sig_atomic_t continues;
    // What a Ctrl-Z writes first, in two copies: the console's next one is made in the copy the
    // handler does not use, then handed over, so that the handler never writes one half made.
    char at_stop[2][stop_text_room];
    std::size_t at_stop_length[2];
    volatile std::sig_atomic_t at_stop_current;
};

inline constexpr std::size_t read_ahead_size = 4096;

struct keyboard_state {
    key_decoder decoder;
    int pushed;  // a byte that ended a key it was no part of: the start of the next; -1 if none
    // Bytes read while the program waited for the terminal's reports at the start: keys typed
    // ahead among the reports, taken before anything more is read.
    char ahead[read_ahead_size];
    std::size_t ahead_length;
    std::size_t ahead_taken;
    int reports_due;  // cursor reports asked for and not yet come: each is taken out of the keys
};

struct screen_state {
    bool loaded;
    const char* clear;  // the entry's clear, or nullptr
    bool has_moves;
    cursor_moves moves;
    const char* cr;   // carriage return
    const char* cuu;  // cursor up, and forward, by a number
    const char* cuf;
    const char* ed;             // clear to the end of the screen
    const char* report_cursor;  // u7: asks where the cursor is
    int entry_columns;          // the entry's cols, where the system cannot tell
    int entry_lines;            // the entry's lines, where the system cannot tell
    // tputs hands its bytes to a function with no context: where they go, one protocol each.
    char* move_out;  // a cursor move, into the caller's room of sequence_room bytes
    std::size_t move_length;
    char clear_pending[512];  // the clear, written out whenever this fills
    std::size_t clear_length;
    bool clear_failed;
};

struct width_state {
    locale_t locale;  // the operator's LC_CTYPE where it is UTF-8, else C.UTF-8; 0 if neither
    // The operator's characters are UTF-8: only then is the terminal taken to draw UTF-8, and
    // written glyphs to measure, whose bytes an 8-bit terminal could take for controls.
    bool operators_utf8;
    bool measuring_due;        // at the first clear of the screen
    measured_widths measured;  // as the terminal drew them at the start
};

struct terminal_state {
    mode_state mode;
    job_state jobs;
    keyboard_state keyboard;
    screen_state screen;
    width_state widths;
    bool output;  // standard output is the terminal
    // The terminal is gone: it hung up, or the program is in the background and cannot be
    // stopped there. No key can come, and nothing more is written to it.
    bool gone;
};

extern terminal_state terminal;

// ---------------------------------------------------------------- mode.cpp

// True too where no owner can be told (a terminal that is not the controlling one, or one that
// hung up): then no job control guards it, and a read tells what there is.
bool in_foreground();
void note_process_group();
enum class mode_result {
    set,
    background,  // the program does not hold the foreground, or lost it meanwhile
    unreadable,  // the settings found could not be read (errno)
    refused,     // single-key mode could not be set (errno; EINVAL where line mode was kept)
};
// With Ctrl-Z held, so that a stop meanwhile is taken once the mode is whole: single-key mode set
// and read back while the program holds the foreground; the first time, the settings found are
// taken first.
mode_result enter_key_mode();
// The settings found put back, where they are still the program's (true then, as where there is
// nothing to put back); false with errno.
bool leave_key_mode();
// Whether the terminal's settings are the program's to change: it holds the foreground, or no one
// changed the settings since it set single-key mode.
bool settings_are_ours();
// In a signal handler, where every signal is held: the settings found, for whoever owns the
// terminal next.
void put_back_found_mode();

// ---------------------------------------------------------------- job_control.cpp

// Handlers for every signal that ends or stops the program, SIGCONT and SIGWINCH; SIGCONT and
// SIGTSTP are held back but while a key is awaited, so that a resume is never missed and a stop
// never cuts a drawing short.
void guard_signals();
// Stops the program as the system stops a reader in the background (SIGTTIN to its process
// group), with SIGTTIN's default action even where it was inherited ignored. True once it is
// continued; false if the stop could not take effect (an orphaned process group).
bool stop_until_continued();
// The console's text for a Ctrl-Z, at most stop_text_room bytes of it.
void keep_stop_text(const char* text, std::size_t size);
// Whether the program was continued since it was last asked; a resume is taken once.
bool take_resume();
// The resume so far is no resume (the start), or is already taken.
void forget_resume();
bool take_resize();

// ---------------------------------------------------------------- keyboard.cpp

enum class wait_result { ready, timeout, interrupted, failed };
// Milliseconds of the monotonic clock, for deadlines.
long long now_ms();
// Waits up to wait_ms (for ever when negative) for the keyboard, SIGCONT let through.
wait_result wait_for_keyboard(int wait_ms);
enum class read_result { byte, interrupted, hung_up, io_error, failed };
read_result read_keyboard_byte(unsigned char* byte);
long read_input(char* into, std::size_t room);

// ---------------------------------------------------------------- writer.cpp

bool write_all(int fd, const char* data, std::size_t size);

// ---------------------------------------------------------------- terminfo.cpp

// Loads the entry that $TERM names for the terminal on fd, once. Never writes or exits,
// whatever $TERM holds.
void load_terminfo(int fd);
bool write_clear();  // to standard output; false with errno
// The report request, into out (sequence_room bytes); 0 where the entry has none.
std::size_t report_request(char* out);
int screen_columns();
int screen_rows();  // the window's, else the entry's lines; 0 where neither tells

// ---------------------------------------------------------------- widths.cpp

// The widths of the locale named (the environment's for ""), or of C.UTF-8 where that one's
// characters are not UTF-8; false where neither is there (then every character takes a column).
bool load_widths(const char* name);
int character_width(char32_t c);

// Where the operator's characters are UTF-8: writes the glyphs that terminals draw at widths of
// their own from the start of the cursor's row, each followed by a request for the cursor's
// place, and reads the answers within a deadline (keeping the keys typed among them in the
// keyboard's read-ahead); the widths the terminal drew go into terminal.widths.measured. The
// row is wiped before it returns, the cursor at its start. Done once: it is due no more.
void measure_widths();

}  // namespace cars::posix
