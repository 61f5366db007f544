// The terminal on the Windows console: key events from the console's input buffer, and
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
// (arrows, function keys, Home, ...) is a key with no character, named as on every system. A key
// held until it repeats counts once per repeat. Ctrl-Z is the console's end-of-input key, here too.
// Ctrl-C interrupts, as it does at a typed line: the console raises it itself while it processes
// input, and where it does not the key is raised here.
//
// Standard input that is no console is read in binary mode, so that a script's bytes reach the
// program as they do on every system: CR LF stays two bytes (the program takes them for one line
// end) and 0x1A is a control byte like any other. At the console it stays in text mode,
// where Ctrl-Z typed on a line is the end of input, as it is at a key.

#include "terminal/terminal.h"

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace cars {

namespace {

constexpr unsigned char end_key = 26;       // Ctrl-Z
constexpr unsigned char interrupt_key = 3;  // Ctrl-C, a key only where the console leaves it to us

// The console's state: a key held down reported once with its count of repeats.
struct console_keys {
    key repeated;
    WORD repeats_left;
};

console_keys keyboard{};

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

key_name name_of(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_UP:
        return key_name::up;
    case VK_DOWN:
        return key_name::down;
    case VK_LEFT:
        return key_name::left;
    case VK_RIGHT:
        return key_name::right;
    case VK_HOME:
        return key_name::home;
    case VK_END:
        return key_name::end;
    case VK_DELETE:
        return key_name::delete_forward;
    default:
        return key_name::other;
    }
}

// A character as the menu sees it: its first byte in the console's input code page.
key character_key(const wchar_t* units, int count, WORD virtual_key)
{
    char bytes[8];
    const int length =
        WideCharToMultiByte(GetConsoleCP(), 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
    if (length <= 0) {
        return {key_kind::sequence, name_of(virtual_key), 0, {}};
    }
    return byte_key(static_cast<unsigned char>(bytes[0]));
}

// The next key press, or false once the console cannot be read.
bool next_key(key* pressed)
{
    if (keyboard.repeats_left > 0) {
        --keyboard.repeats_left;
        *pressed = keyboard.repeated;
        return true;
    }
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t high_surrogate =
        0;  // the first half of a character beyond 16 bits, awaiting its second
    for (;;) {
        INPUT_RECORD record{};
        DWORD events = 0;
        if (ReadConsoleInputW(in, &record, 1, &events) == 0 || events == 0) {
            return false;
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
        if (IS_LOW_SURROGATE(unit) && high_surrogate != 0) {
            const wchar_t pair[] = {high_surrogate, unit};
            *pressed = character_key(pair, 2, event.wVirtualKeyCode);
        } else if (unit != 0) {
            *pressed = character_key(&unit, 1, event.wVirtualKeyCode);
        } else {
            *pressed = {key_kind::sequence, name_of(event.wVirtualKeyCode), 0, {}};
        }
        keyboard.repeated = *pressed;
        keyboard.repeats_left =
            event.wRepeatCount > 1 ? static_cast<WORD>(event.wRepeatCount - 1) : 0;
        return true;
    }
}

}  // namespace

terminal_opened terminal_open()
{
    keyboard = console_keys{};
    terminal_opened opened{};
    opened.kind.keys = is_console(STD_INPUT_HANDLE);
    if (!opened.kind.keys) {
        (void)_setmode(_fileno(stdin), _O_BINARY);  // before the first read
    }
    // The console itself keeps one ordered input queue and echoes and edits typed lines.
    opened.kind.output = is_console(STD_OUTPUT_HANDLE);
    opened.kind.clears = opened.kind.output;
    return opened;
}

terminal_failure terminal_close()
{
    return {};
}

terminal_input terminal_key()
{
    key pressed{};
    if (!next_key(&pressed)) {
        return {terminal_event::ended, {}, {}};
    }
    if (key_code(pressed) == interrupt_key) {
        (void)std::raise(SIGINT);  // as at a typed line; a key only if SIGINT is ignored
    }
    return {terminal_event::key, pressed, {}};
}

// The console edits typed lines itself, so this is never asked for.
bool terminal_key_waiting()
{
    return false;
}

long terminal_read(char* into, std::size_t room)
{
    const unsigned int size = room < 65536 ? static_cast<unsigned int>(room) : 65536U;
    return _read(_fileno(stdin), into, size);
}

bool terminal_write(const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

bool terminal_gone(int /*error*/)
{
    return false;
}

bool terminal_clear()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) == 0) {
        return true;
    }
    const COORD top_left{0, info.srWindow.Top};
    const auto cells = static_cast<DWORD>(info.dwSize.X) *
                       static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD written = 0;
    FillConsoleOutputCharacterA(out, ' ', cells, top_left, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, top_left, &written);
    SetConsoleCursorPosition(out, top_left);
    return true;
}

// A console has no job control: nothing ever stops the program there.
void terminal_at_stop(const char* /*text*/, std::size_t /*size*/) {}

// The console edits typed lines itself: only its end key counts here.
editing_keys terminal_editing_keys()
{
    return {no_editing_key, no_editing_key, no_editing_key, end_key};
}

const cursor_moves* terminal_moves()
{
    return nullptr;
}

width_rule terminal_widths()
{
    return nullptr;
}

int terminal_columns()
{
    return 80;
}

}  // namespace cars
