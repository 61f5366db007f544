// The terminal layer on the Windows console: key events from the console's input buffer, and
// the console API for the screen.
//
// Console API calls:
//   GetConsoleMode                 whether a standard handle is a console at all
//   ReadConsoleInputW              the next input event: keys with virtual-key code and UTF-16
//   GetConsoleCP                   the input code page, in which the menu sees a key's character
//   GetConsoleScreenBufferInfo     the visible window of the screen buffer
//   FillConsoleOutputCharacterA    blank the window (the lines above it are left alone)
//   FillConsoleOutputAttribute     with the colours in use
//   SetConsoleCursorPosition       cursor to the window's top-left corner
//
// Keys come from the console whenever standard input is one, whatever standard output is. Only
// presses count. Releases, Shift, Ctrl, Alt, the Windows keys and the lock keys on
// their own, and mouse, focus, menu and window events are passed over. A key with a character
// is that character in the input code page, its first byte where the code page needs several,
// whatever its code: 0xE0 is à in code page 1252, not the prefix of a key. A key without one
// (arrows, function keys, Home, ...) is the one key 0, nothing echoed. A key held until it
// repeats counts once per repeat. Ctrl-Z, the console's end-of-input key, is the end of input
// here too. Ctrl-C interrupts, as it does at a typed line: the console raises it itself while
// it processes input, and where it does not the key is raised here.
//
// Standard input that is no console is read in binary mode, so that a script's bytes reach the
// program as they do on every system: CR LF stays two bytes (the program takes them for one line
// end) and 0x1A is a control byte like any other. At the console it stays in text mode,
// where Ctrl-Z typed on a line is the end of input, as it is at a key.

#include "console/console.h"
#include "console/terminal.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr int end_key = 26;          // Ctrl-Z
constexpr int interrupt_key = 3;     // Ctrl-C, a key only where the console leaves it to us
constexpr int no_character_key = 0;  // arrows, function keys and the like

int repeated_key = no_character_key;
WORD repeats_left = 0;  // of repeated_key, reported by the console in one event

bool is_console(DWORD handle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}

// Keys that change what other keys type rather than being keys themselves.
bool is_modifier(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// A character as the menu sees it: its first byte in the console's input code page.
int character_code(const wchar_t* units, int count)
{
    char bytes[8];
    const int length =
        WideCharToMultiByte(GetConsoleCP(), 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
    return length > 0 ? static_cast<unsigned char>(bytes[0]) : no_character_key;
}

// The next key press, or key_end once the console cannot be read.
int next_key()
{
    if (repeats_left > 0) {
        --repeats_left;
        return repeated_key;
    }
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t high_surrogate =
        0;  // the first half of a character beyond 16 bits, awaiting its second
    for (;;) {
        INPUT_RECORD record{};
        DWORD events = 0;
        if (ReadConsoleInputW(in, &record, 1, &events) == 0 || events == 0) {
            return key_end;
        }
        if (record.EventType != KEY_EVENT) {
            continue;
        }
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        const wchar_t unit = event.uChar.UnicodeChar;
        if (event.bKeyDown == 0 || (unit == 0 && is_modifier(event.wVirtualKeyCode))) {
            continue;
        }
        if (IS_HIGH_SURROGATE(unit)) {
            high_surrogate = unit;
            continue;
        }
        int key = no_character_key;
        if (IS_LOW_SURROGATE(unit) && high_surrogate != 0) {
            const wchar_t pair[] = {high_surrogate, unit};
            key = character_code(pair, 2);
        } else if (unit != 0) {
            key = character_code(&unit, 1);
        }
        repeated_key = key;
        repeats_left = event.wRepeatCount > 1 ? static_cast<WORD>(event.wRepeatCount - 1) : 0;
        return key;
    }
}

}  // namespace

terminal_kind open_terminal()
{
    const bool keys = is_console(STD_INPUT_HANDLE);
    if (!keys) {
        (void)_setmode(_fileno(stdin), _O_BINARY);  // before the first read
    }
    // The console itself keeps one ordered input queue and echoes and edits typed lines.
    const bool screen = is_console(STD_OUTPUT_HANDLE);
    return {keys, screen, screen, false};
}

void close_terminal() {}

// The console edits lines itself, so this is never asked for.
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
    const int key = next_key();
    if (key == end_key) {
        return key_end;
    }
    if (key == interrupt_key) {
        (void)std::raise(SIGINT);  // as at a typed line; a key only if SIGINT is ignored
    }
    if (echo && is_printable_key(key)) {
        std::cout.put(static_cast<char>(key)).flush();
    }
    return key;
}
