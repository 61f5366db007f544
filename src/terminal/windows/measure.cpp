// A text's width as the console itself draws it, where the rule of widths cannot know: a font's
// emoji, a console that gives a wide character one cell. Nothing of it stays on the screen.
#include <cstring>

#include "terminal/windows/windows_terminal.h"
#include "text/width_probes.h"

namespace cars::windows {

namespace {

constexpr SHORT widest_row = 512;  // the cells kept to put the row back

}  // namespace

int measure_columns(const char* text, std::size_t size)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (GetConsoleScreenBufferInfo(out, &before) == 0 || before.dwSize.X > widest_row) {
        return -1;
    }
    const SHORT width = before.dwSize.X;
    const COORD start{0, before.srWindow.Top};
    CHAR_INFO row[widest_row];
    SMALL_RECT region{0, start.Y, static_cast<SHORT>(width - 1), start.Y};
    if (ReadConsoleOutputW(out, row, {width, 1}, {0, 0}, &region) == 0 ||
        SetConsoleCursorPosition(out, start) == 0) {
        return -1;
    }
    console_writer writer{};
    const bool written = write_console(writer, text, size, screen_calls());
    CONSOLE_SCREEN_BUFFER_INFO after{};
    const bool read = GetConsoleScreenBufferInfo(out, &after) != 0;
    region = {0, start.Y, static_cast<SHORT>(width - 1), start.Y};
    (void)WriteConsoleOutputW(out, row, {width, 1}, {0, 0}, &region);
    (void)SetConsoleCursorPosition(out, before.dwCursorPosition);
    if (!written || !read) {
        return -1;
    }
    const COORD end = after.dwCursorPosition;
    if (end.Y == start.Y) {
        return end.X;
    }
    // A text that fills the row puts the cursor at the start of the next.
    return end.Y == start.Y + 1 && end.X == 0 ? width : -1;
}

measured_widths measure_widths()
{
    measured_widths widths{};
    for (const width_probe& probe : width_probes) {
        note_width_seen(widths, probe, measure_columns(probe.glyph, std::strlen(probe.glyph)));
    }
    return widths;
}

}  // namespace cars::windows
