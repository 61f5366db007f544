// The terminal's own sequences, from its terminfo entry: the clear, and the cursor moves that edit
// an answer. The curses headers define macros such as getch and clear, so they stay in this file.
#include <cstring>
#include <initializer_list>

#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

// Last: their macros (columns, lines, ...) would rename what the headers above declare.
#include <curses.h>
#include <term.h>

namespace cars::posix {

namespace {

// The capability, or nullptr where the entry lacks it; (char*)-1 is tigetstr's answer for a name
// that is no string capability.
const char* capability(const char* name)
{
    const char* sequence = tigetstr(name);
    const bool usable =
        sequence != nullptr && sequence != reinterpret_cast<char*>(-1) && sequence[0] != '\0';
    return usable ? sequence : nullptr;
}

// tputs hands over one byte at a time, padding and all: a move goes into its caller's room,
// where only its padding can be cut.
int keep_move_byte(int c)
{
    screen_state& screen = terminal.screen;
    if (screen.move_length < sequence_room) {
        screen.move_out[screen.move_length++] = static_cast<char>(c);
    }
    return c;
}

std::size_t render(const char* sequence, char* out, std::size_t at = 0)
{
    screen_state& screen = terminal.screen;
    screen.move_out = out;
    screen.move_length = at;
    tputs(sequence, 1, keep_move_byte);
    return screen.move_length;
}

std::size_t move_up(int rows, char* out)
{
    return render(tparm(terminal.screen.cuu, rows), out);
}

std::size_t move_to_column(int column, char* out)
{
    const std::size_t length = render(terminal.screen.cr, out);
    return column > 0 ? render(tparm(terminal.screen.cuf, column), out, length) : length;
}

std::size_t clear_to_end(char* out)
{
    return render(terminal.screen.ed, out);
}

void flush_clear()
{
    screen_state& screen = terminal.screen;
    if (!write_all(STDOUT_FILENO, screen.clear_pending, screen.clear_length)) {
        screen.clear_failed = true;
    }
    screen.clear_length = 0;
}

// The clear goes out as tputs gives it, however long its padding.
int write_clear_byte(int c)
{
    screen_state& screen = terminal.screen;
    if (screen.clear_length == sizeof screen.clear_pending) {
        flush_clear();
    }
    screen.clear_pending[screen.clear_length++] = static_cast<char>(c);
    return c;
}

}  // namespace

void load_terminfo(int fd)
{
    screen_state& screen = terminal.screen;
    if (screen.loaded) {
        return;
    }
    screen.loaded = true;
    int found = 0;  // with somewhere to report to, setupterm neither prints nor exits
    if (setupterm(nullptr, fd, &found) != OK) {
        return;
    }
    screen.clear = capability("clear");  // never E3: the scrollback stays
    screen.cr = capability("cr");
    screen.cuu = capability("cuu");
    screen.cuf = capability("cuf");
    screen.ed = capability("ed");
    screen.report_cursor = capability("u7");
    screen.entry_columns = tigetnum("cols");
    screen.entry_lines = tigetnum("lines");
    screen.has_moves = tigetflag("am") > 0 && screen.cr != nullptr && screen.cuu != nullptr &&
                       screen.cuf != nullptr && screen.ed != nullptr;
    screen.moves = {move_up, move_to_column, clear_to_end, tigetflag("xenl") > 0};
}

bool write_clear()
{
    screen_state& screen = terminal.screen;
    if (screen.clear == nullptr) {
        return true;
    }
    screen.clear_length = 0;
    screen.clear_failed = false;
    const int rows = screen_rows();
    tputs(screen.clear, rows > 0 ? rows : 1, write_clear_byte);  // its padding may be by the line
    flush_clear();
    return !screen.clear_failed;
}

std::size_t report_request(char* out)
{
    return terminal.screen.report_cursor != nullptr ? render(terminal.screen.report_cursor, out)
                                                    : 0;
}

namespace {

// The window's size, from the first of standard output and input that tells one; zeros if none.
winsize window_size()
{
    winsize size{};
    for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            return size;
        }
    }
    return {};
}

}  // namespace

int screen_columns()
{
    const winsize size = window_size();
    if (size.ws_col > 0) {
        return size.ws_col;
    }
    return terminal.screen.entry_columns > 0 ? terminal.screen.entry_columns : 80;
}

int screen_rows()
{
    const winsize size = window_size();
    if (size.ws_row > 0) {
        return size.ws_row;
    }
    return terminal.screen.entry_lines > 0 ? terminal.screen.entry_lines : 0;
}

}  // namespace cars::posix
