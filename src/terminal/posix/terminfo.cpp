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

// tputs hands over one byte at a time, padding and all.
int keep_byte(int c)
{
    screen_state& screen = terminal.screen;
    if (screen.rendered_length < sizeof screen.rendered) {
        screen.rendered[screen.rendered_length++] = static_cast<char>(c);
    }
    return c;
}

// Where the sequence is longer than the room, only its padding can be cut.
std::size_t render(const char* sequence, char* out, std::size_t at = 0)
{
    screen_state& screen = terminal.screen;
    screen.rendered_length = 0;
    tputs(sequence, 1, keep_byte);
    std::size_t length = screen.rendered_length;
    if (at + length > sequence_room) {
        length = sequence_room - at;
    }
    std::memcpy(out + at, screen.rendered, length);
    return at + length;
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

void flush_kept_bytes()
{
    screen_state& screen = terminal.screen;
    if (!write_all(STDOUT_FILENO, screen.rendered, screen.rendered_length)) {
        screen.rendering_failed = true;
    }
    screen.rendered_length = 0;
}

// The clear goes out as tputs gives it, however long its padding.
int write_clear_byte(int c)
{
    screen_state& screen = terminal.screen;
    if (screen.rendered_length == sizeof screen.rendered) {
        flush_kept_bytes();
    }
    screen.rendered[screen.rendered_length++] = static_cast<char>(c);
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
    screen.rendered_length = 0;
    screen.rendering_failed = false;
    tputs(screen.clear, screen_rows(), write_clear_byte);  // its padding may be by the line
    flush_kept_bytes();
    return !screen.rendering_failed;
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
    return terminal.screen.entry_lines > 0 ? terminal.screen.entry_lines : 1;
}

}  // namespace cars::posix
