// The terminal layer on the Windows console: the C runtime's console key reads and the
// console API.
//
// Console API calls:
//   GetConsoleMode                 whether a standard handle is a console at all
//   GetConsoleScreenBufferInfo     the visible window of the screen buffer
//   FillConsoleOutputCharacterA    blank the window (the lines above it are left alone)
//   FillConsoleOutputAttribute     with the colours in use
//   SetConsoleCursorPosition       cursor to the window's top-left corner
//
// Keys: _getch. A key without a character code (arrows, function keys, Home, ...) arrives as
// 0 or 0xE0 and then a second code: both are read as the one key, nothing echoed. Ctrl-Z, the
// console's end-of-input key, is the end of input here too; Ctrl-C interrupts, as it does at a
// typed line. Only printable keys are echoed, so _getche, which would echo the prefix of a
// key without a character code and the Enter key, is not used.

#include "console/console.h"
#include "console/terminal.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include <windows.h>

// From the C runtime's conio.h, which is not included: its old names getch and getche would
// clash with the console's own.
extern "C" int __cdecl _getch(void);

namespace {

constexpr int end_key = 26;       // Ctrl-Z
constexpr int interrupt_key = 3;  // Ctrl-C, which _getch reads as a key

bool is_console(DWORD handle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}

}  // namespace

terminal_kind open_terminal()
{
    const bool screen = is_console(STD_OUTPUT_HANDLE);
    // The console itself keeps one ordered input queue and echoes and edits typed lines.
    return {screen && is_console(STD_INPUT_HANDLE), screen, false};
}

void close_terminal() {}

// The console edits lines itself, so these are never asked for.
long terminal_line(char* /*line*/, std::size_t /*size*/)
{
    return -1;
}

bool terminal_write(const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

void clear_terminal_screen()
{
    std::cout.flush();  // what was written before the clear must not land after it
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) == 0) {
        return;
    }
    const COORD top_left{0, info.srWindow.Top};
    const auto cells = static_cast<DWORD>(info.dwSize.X) *
                       static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD written = 0;
    FillConsoleOutputCharacterA(out, ' ', cells, top_left, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, top_left, &written);
    SetConsoleCursorPosition(out, top_left);
}

int terminal_key(bool echo)
{
    std::cout.flush();
    const int first = _getch();
    if (first == 0 || first == 0xE0) {
        (void)_getch();  // the key's second code
        return first;
    }
    if (first == end_key) {
        return key_end;
    }
    if (first == interrupt_key) {
        std::raise(SIGINT);  // what Ctrl-C does at a typed line; a key only if SIGINT is ignored
    }
    if (echo && is_printable_key(first)) {
        std::cout.put(static_cast<char>(first)).flush();
    }
    return first;
}
