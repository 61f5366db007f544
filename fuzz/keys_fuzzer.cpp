// Feeds arbitrary bytes through the key decoder into the line editor, as the keyboard would, at a
// terminal with cursor moves or without and of any width, then checks what must hold whatever was
// typed: the line within its limit, and no control character typed ever in the echo.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/posix/posix_terminal.h"
#include "text/bytes.h"
#include "text/controls.h"
#include "text/keys.h"
#include "text/line_editor.h"

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Cursor moves written as printable marks, so that every control byte left in the echo is one the
// editor let through.
std::size_t mark_up(int rows, char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, cars::sequence_room, "{U%d}", rows));
}

std::size_t mark_column(int column, char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, cars::sequence_room, "{C%d}", column));
}

std::size_t mark_clear(char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, cars::sequence_room, "{J}"));
}

const cars::cursor_moves marked_moves{mark_up, mark_column, mark_clear, true};

// The echo may move the cursor with BS (erasing without moves) and LF (a line's end, or down over
// the rows of an answer); nothing else below 0x20, no DEL, no C1.
void check_echo(void* /*context*/, const char* bytes, std::size_t size)
{
    cars::control_scan scan;
    std::size_t allowed = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        allowed += b == cars::backspace || b == '\n' ? 1 : 0;
        cars::scan_byte(scan, b);
    }
    cars::scan_end(scan);
    if (scan.found != allowed) {
        broken("a control character reached the echo");
    }
}

cars::line_editor editor;
bool more_keys_said = false;

// As the keyboard answers in a paste: keys waiting, but for every so many.
bool keys_waiting()
{
    more_keys_said = !more_keys_said;
    return more_keys_said;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    static const bool widths_loaded = (cars::posix::load_widths("C.UTF-8"), true);
    (void)widths_loaded;
    // The first byte chooses the terminal: its width, and whether it has cursor moves.
    const int columns = 1 + data[0] % 120;
    const cars::cursor_moves* moves = (data[0] & 0x80) != 0 ? &marked_moves : nullptr;
    // Half the time more keys are said to be waiting, as in a paste: edits are drawn later.
    const cars::line_setup setup{{127, 23, 21, 4},
                                 {check_echo, nullptr},
                                 moves,
                                 (data[0] & 0x40) != 0 ? keys_waiting : nullptr,
                                 cars::posix::character_width,
                                 columns,
                                 data[1] % (columns + 1)};
    cars::start_line(editor, setup);
    cars::key_decoder decoder;
    for (std::size_t i = 2; i < size;) {
        const cars::decoded d = cars::decode_byte(decoder, data[i]);
        if (d.status != cars::decode_status::key_then_again) {
            ++i;
        }
        if (d.status == cars::decode_status::more) {
            continue;
        }
        if (cars::feed_key(editor, d.pressed) != cars::line_state::typing) {
            cars::start_line(editor, setup);  // the next answer, the history kept
        }
        if (editor.length > cars::line_limit + 1 || editor.cursor > editor.length) {
            broken("the line runs past its limit, or the cursor past the line");
        }
    }
    return 0;
}
