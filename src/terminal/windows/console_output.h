// The program's UTF-8 output on the Windows console, with no console in sight: text is handed on
// as UTF-16 for WriteConsoleW, whatever the console's code page, and the cursor moves of the line
// editor are carried out by the console's own calls. Relative moves written as VT sequences are
// not to be trusted there (wine's console counts a sequence's bytes as characters and wraps rows
// by that count); a move placed by position is right on every console, with or without
// virtual-terminal processing.
//
// The moves are written as these sequences, each taken out of the output and carried out:
//   ESC [ n A      n rows up, in the same column
//   ESC [ n G      to column n (from 1) of the same row
//   ESC [ J        blank from the cursor to the end of the screen
// The program writes no other ESC: the echo shows a typed control by a stand-in (^[), and no
// answer with one is kept. An ESC that begins no such sequence (or one with more than six digits)
// is handed on as text with what followed it. Characters are read by the one UTF-8 decoder of the
// program (text/utf8.h): one cut between two writes is handed on whole with the second; bytes that
// make no character are each U+FFFD.
#pragma once

#include <cstddef>

#include "text/utf8.h"

namespace cars::windows {

// What the console is asked to do; each gives false where it could not.
struct console_calls {
    bool (*text)(void* context, const wchar_t* units, std::size_t count);
    bool (*up)(void* context, int rows);
    bool (*to_column)(void* context, int column);  // from 0
    bool (*clear_to_end)(void* context);
    void* context;
};

struct console_writer {
    enum class stage : unsigned char { text, escape, bracket };
    stage now = stage::text;
    utf8_decoder character;  // a character begun and not whole
    char held[8] = {};       // a sequence begun: ESC [ and digits
    std::size_t held_length = 0;
};

// Writes data through the calls; false as soon as one fails.
bool write_console(console_writer& writer, const char* data, std::size_t size,
                   const console_calls& calls);

// The moves, as sequences for write_console (the cursor_moves of the console).
std::size_t console_up(int rows, char* out);
std::size_t console_to_column(int column, char* out);
std::size_t console_clear_to_end(char* out);

}  // namespace cars::windows
