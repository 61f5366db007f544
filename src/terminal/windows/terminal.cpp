// The terminal on the Windows console: key events from the console's input buffer, and the
// console API for the screen.
//
// Console API calls:
//   GetConsoleMode, SetConsoleMode whether a standard handle is a console at all; the modes
//                                  found, and those the program runs in
//   SetConsoleCtrlHandler          the modes put back at Ctrl-C, Ctrl-Break and the console closed
//   ReadConsoleInputW              the next input event: keys with virtual-key code and UTF-16
//   PeekConsoleInputW              whether a key is waiting
//   WaitForSingleObject            the rest of a key begun (Esc and what follows), key_wait_ms
//   WriteConsoleW                  the program's UTF-8 output, as UTF-16
//   GetConsoleScreenBufferInfo     the width, where the cursor is, the visible window
//   SetConsoleCursorPosition       the cursor moves of the line editor, placed by position
//   ReadConsoleOutputW             the window's top row kept while the glyphs that consoles
//   WriteConsoleOutputW            draw at widths of their own are measured on it at the start,
//                                  and put back after
//   FillConsoleOutputCharacterW    clear to the end of the window, and the whole window
//   FillConsoleOutputAttribute     ... with the colours in use (the lines above stay)
//
// At the console, keys come one at a time with line input and echo off: answers are edited by
// the program's own line editor, as at a POSIX terminal, with the keys of console_keys.h. The
// console keeps processing Ctrl-C as it found it (on, as a rule): Ctrl-C and Ctrl-Break end the
// program, and every other program on the console, as at a typed line, with the console's modes
// put back first. Ctrl-Z is the end key. Nothing depends on the code pages, which stay as found:
// keys come as UTF-16 and go into the program as UTF-8, and the output goes out as UTF-16.
//
// The output mode is set to wrap at a row's end with virtual-terminal processing off, whatever
// was found: then a console moves the cursor to the next row as soon as the last column of a row
// is written (with virtual-terminal processing, conhost waits for the next character), which is
// what the line editor counts rows by. No sequence reaches the console: the moves are carried out
// by position (console_output.h), and the clear by the calls above.
//
// Standard input that is no console is read in binary mode, so that a script's bytes reach the
// program as they do on every system: CR LF stays two bytes (the program takes them for one line
// end) and 0x1A is a control byte like any other. Standard output that is no console stays in
// text mode: files and pipes get CR LF line ends, the Windows convention, and the same bytes as
// on every system otherwise.
#include "terminal/terminal.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>

#include "terminal/windows/windows_terminal.h"
#include "text/bytes.h"

namespace cars {

namespace windows {

terminal_state terminal{};

}  // namespace windows

namespace {

using windows::terminal;

constexpr int end_key = 26;  // Ctrl-Z
constexpr DWORD line_input_modes =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD output_modes = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD sequence_modes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
constexpr DWORD events_peeked = 64;

// The system's reason, without its line end, for the one line on standard error.
const char* system_reason(DWORD error)
{
    static char reason[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reason, sizeof reason, nullptr);
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' ||
                          reason[length - 1] == ' ' || reason[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        (void)std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
    } else {
        reason[length] = '\0';
    }
    return reason;
}

terminal_failure failure(const char* what)
{
    return {what, system_reason(GetLastError())};
}

// ---------------------------------------------------------------- the modes

// Safe on the control handler's thread: only the console's own calls.
bool put_back_found_modes()
{
    windows::mode_state& mode = terminal.mode;
    bool put_back = true;
    if (InterlockedExchange(&mode.input_set, 0) != 0) {
        put_back = SetConsoleMode(mode.in, mode.found_input) != 0;
    }
    if (InterlockedExchange(&mode.output_set, 0) != 0) {
        put_back = SetConsoleMode(mode.out, mode.found_output) != 0 && put_back;
    }
    return put_back;
}

// Ctrl-C, Ctrl-Break, the console closed, the user logging off: the modes as found, then the
// next handler, the system's own, which ends the program as it ends every other.
BOOL WINAPI put_back_on_the_way_out(DWORD /*event*/)
{
    (void)put_back_found_modes();
    return FALSE;
}

bool set_key_mode()
{
    windows::mode_state& mode = terminal.mode;
    const DWORD keys = (mode.found_input & ~line_input_modes) | ENABLE_WINDOW_INPUT;
    if (SetConsoleMode(mode.in, keys) == 0) {
        return false;
    }
    InterlockedExchange(&mode.input_set, 1);
    return true;
}

bool set_output_mode()
{
    windows::mode_state& mode = terminal.mode;
    const DWORD wraps = (mode.found_output | output_modes) & ~sequence_modes;
    if (SetConsoleMode(mode.out, wraps) == 0) {
        return false;
    }
    InterlockedExchange(&mode.output_set, 1);
    return true;
}

// ---------------------------------------------------------------- the screen

bool screen_info(CONSOLE_SCREEN_BUFFER_INFO* info)
{
    return GetConsoleScreenBufferInfo(terminal.mode.out, info) != 0;
}

bool place_cursor(COORD at)
{
    return SetConsoleCursorPosition(terminal.mode.out, at) != 0;
}

bool write_units(void* /*context*/, const wchar_t* units, std::size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        const DWORD part = count < 4096 ? static_cast<DWORD>(count) : 4096;
        if (WriteConsoleW(terminal.mode.out, units, part, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        units += written;
        count -= written;
    }
    return true;
}

bool move_up(void* /*context*/, int rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screen_info(&info)) {
        return false;
    }
    const int row = info.dwCursorPosition.Y - rows;
    return place_cursor({info.dwCursorPosition.X, static_cast<SHORT>(row > 0 ? row : 0)});
}

bool move_to_column(void* /*context*/, int column)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screen_info(&info)) {
        return false;
    }
    const int last = info.dwSize.X - 1;
    return place_cursor(
        {static_cast<SHORT>(column < last ? column : last), info.dwCursorPosition.Y});
}

bool fill_blank(COORD from, DWORD cells, WORD attributes)
{
    DWORD written = 0;
    return FillConsoleOutputCharacterW(terminal.mode.out, L' ', cells, from, &written) != 0 &&
           FillConsoleOutputAttribute(terminal.mode.out, attributes, cells, from, &written) != 0;
}

bool clear_to_end(void* /*context*/)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screen_info(&info)) {
        return false;
    }
    const COORD at = info.dwCursorPosition;
    if (at.Y > info.srWindow.Bottom) {
        return true;  // below the window: none of it to clear
    }
    const DWORD rows = static_cast<DWORD>(info.srWindow.Bottom) - static_cast<DWORD>(at.Y) + 1;
    const DWORD cells = rows * static_cast<DWORD>(info.dwSize.X) - static_cast<DWORD>(at.X);
    return fill_blank(at, cells, info.wAttributes);
}

// ---------------------------------------------------------------- keys

// Waits for the next input event, up to the deadline (0: for ever); false once it passed.
bool wait_for_input(ULONGLONG deadline)
{
    if (deadline == 0) {
        return true;  // the read waits
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
    return WaitForSingleObject(terminal.mode.in, wait) == WAIT_OBJECT_0;
}

void take_press(const KEY_EVENT_RECORD& event)
{
    windows::keyboard_state& keyboard = terminal.keyboard;
    keyboard.ready = windows::keys_of_press(keyboard.reader, event);
    keyboard.taken = 0;
    if (!windows::reader_holds(keyboard.reader)) {
        keyboard.hold_deadline = 0;
    } else if (keyboard.hold_deadline == 0) {
        keyboard.hold_deadline = GetTickCount64() + key_wait_ms;
    }
}

bool has_ready_key()
{
    const windows::keyboard_state& keyboard = terminal.keyboard;
    return keyboard.taken < keyboard.ready.count || keyboard.repeats_left > 0;
}

terminal_input key_input(const key& pressed)
{
    return {terminal_event::key, pressed, {}};
}

}  // namespace

namespace windows {

console_calls screen_calls()
{
    return {write_units, move_up, move_to_column, clear_to_end, nullptr};
}

}  // namespace windows

terminal_opened terminal_open()
{
    terminal = windows::terminal_state{};
    windows::mode_state& mode = terminal.mode;
    mode.in = GetStdHandle(STD_INPUT_HANDLE);
    mode.out = GetStdHandle(STD_OUTPUT_HANDLE);
    terminal_opened opened{};
    terminal_kind& kind = opened.kind;
    kind.keys = GetConsoleMode(mode.in, &mode.found_input) != 0;
    kind.output = GetConsoleMode(mode.out, &mode.found_output) != 0;
    kind.clears = kind.output;
    terminal.screen.is_console = kind.output;
    if (!kind.keys) {
        (void)_setmode(_fileno(stdin), _O_BINARY);  // before the first read
    }
    if (kind.keys || kind.output) {
        (void)SetConsoleCtrlHandler(put_back_on_the_way_out, TRUE);  // before any mode is set
    }
    if (kind.keys && !set_key_mode()) {
        opened.failure = failure("cannot set single-key mode");
    }
    // Where the output mode cannot be set, answers are edited at their end only.
    terminal.screen.has_moves = kind.output && set_output_mode();
    terminal.screen.moves = {windows::console_up, windows::console_to_column,
                             windows::console_clear_to_end, false};
    if (kind.output) {
        terminal.screen.widths = windows::measure_widths();
    }
    return opened;
}

terminal_failure terminal_close()
{
    if (!put_back_found_modes()) {
        return failure("cannot restore the terminal's settings");
    }
    (void)SetConsoleCtrlHandler(put_back_on_the_way_out, FALSE);
    return {};
}

terminal_input terminal_key()
{
    windows::keyboard_state& keyboard = terminal.keyboard;
    for (;;) {
        if (keyboard.taken < keyboard.ready.count) {
            return key_input(keyboard.ready.keys[keyboard.taken++]);
        }
        if (keyboard.repeats_left > 0) {
            --keyboard.repeats_left;
            take_press(keyboard.pressed);
            continue;
        }
        if (!wait_for_input(keyboard.hold_deadline)) {
            keyboard.hold_deadline = 0;
            return key_input(windows::reader_wait_ended(keyboard.reader));
        }
        INPUT_RECORD record{};
        DWORD events = 0;
        if (ReadConsoleInputW(terminal.mode.in, &record, 1, &events) == 0 || events == 0) {
            return {terminal_event::ended, {}, {}};
        }
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            return {terminal_event::resized, {}, {}};
        }
        if (record.EventType == KEY_EVENT && windows::is_press(record.Event.KeyEvent)) {
            keyboard.pressed = record.Event.KeyEvent;
            const WORD repeats = keyboard.pressed.wRepeatCount;
            keyboard.repeats_left = repeats > 1 ? static_cast<WORD>(repeats - 1) : 0;
            take_press(keyboard.pressed);
        }
    }
}

// Only what makes a key counts: releases, focus and mouse events come with every key typed.
bool terminal_key_waiting()
{
    if (has_ready_key()) {
        return true;
    }
    INPUT_RECORD records[events_peeked];
    DWORD events = 0;
    if (PeekConsoleInputW(terminal.mode.in, records, events_peeked, &events) == 0) {
        return false;
    }
    for (DWORD i = 0; i < events; ++i) {
        if (records[i].EventType == KEY_EVENT && windows::is_press(records[i].Event.KeyEvent)) {
            return true;
        }
    }
    return false;
}

long terminal_read(char* into, std::size_t room)
{
    const unsigned int size = room < 65536 ? static_cast<unsigned int>(room) : 65536U;
    return _read(_fileno(stdin), into, size);
}

bool terminal_write(const char* data, std::size_t size)
{
    if (terminal.screen.is_console) {
        if (!windows::write_console(terminal.screen.writer, data, size, windows::screen_calls())) {
            errno = EIO;
            return false;
        }
        return true;
    }
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

bool terminal_clear()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screen_info(&info)) {
        return true;
    }
    const COORD top_left{0, info.srWindow.Top};
    const auto cells = static_cast<DWORD>(info.dwSize.X) *
                       static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    (void)fill_blank(top_left, cells, info.wAttributes);
    (void)place_cursor(top_left);
    return true;
}

// A console has no job control: nothing ever stops the program there.
void terminal_at_stop(const char* /*text*/, std::size_t /*size*/) {}

editing_keys terminal_editing_keys()
{
    return {backspace, ctrl('W'), ctrl('U'), end_key};
}

const cursor_moves* terminal_moves()
{
    return terminal.screen.has_moves ? &terminal.screen.moves : nullptr;
}

width_rule terminal_widths()
{
    return {windows::character_width, terminal.screen.widths};
}

// Where the console wraps a row: its screen buffer's width, which is the window's but where the
// window shows only a part of a wider buffer.
int terminal_columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    for (const DWORD handle : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (GetConsoleScreenBufferInfo(GetStdHandle(handle), &info) != 0 && info.dwSize.X > 0) {
            return info.dwSize.X;
        }
    }
    return 80;  // no console to ask, as on every system
}

// The rows the window shows, which an answer taller than them is seen through.
int terminal_rows()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screen_info(&info)) {
        return 0;
    }
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

}  // namespace cars
