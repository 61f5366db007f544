// The Windows console's state, one part for each concern, and what the parts give each other.
// Nothing here writes to the standard streams or calls the console layer.
#pragma once

#include <cstddef>

#include <windows.h>

#include "terminal/windows/console_keys.h"
#include "terminal/windows/console_output.h"
#include "text/glyphs.h"
#include "text/line_editor.h"

namespace cars::windows {

// The console's modes as found, put back on every way out; the code pages are never changed.
struct mode_state {
    HANDLE in;
    HANDLE out;
    DWORD found_input;
    DWORD found_output;
    // Read by the control handler, which the system runs on a thread of its own.
    volatile LONG input_set;
    volatile LONG output_set;
};

struct keyboard_state {
    key_reader reader;
    press_keys ready;  // made by the last press and not taken yet
    int taken;
    KEY_EVENT_RECORD pressed;  // the last press, translated again for each of its repeats
    WORD repeats_left;
    ULONGLONG hold_deadline;  // while the reader holds a key begun: when it is whole; 0: none
};

struct screen_state {
    bool is_console;  // standard output is the console
    console_writer writer;
    cursor_moves moves;
    bool has_moves;
    measured_widths widths;  // as the console drew them at the start
};

struct terminal_state {
    mode_state mode;
    keyboard_state keyboard;
    screen_state screen;
};

extern terminal_state terminal;

// ---------------------------------------------------------------- terminal.cpp

// The console's calls for write_console, on standard output.
console_calls screen_calls();

// ---------------------------------------------------------------- character_widths.cpp

// As the C library's wcwidth gives it under C.UTF-8 on the POSIX systems: the same echo there.
int character_width(char32_t c);

// ---------------------------------------------------------------- measure.cpp

// How many columns the console takes for text (one row of it at most), measured on the console
// itself: written at the start of the window's top row, the cursor read back, and the row and
// the cursor put back as they were. -1 where standard output is no console, or the text is
// longer than a row.
int measure_columns(const char* text, std::size_t size);
// The glyphs that consoles draw at widths of their own (text/width_probes.h), each measured so.
measured_widths measure_widths();

}  // namespace cars::windows
