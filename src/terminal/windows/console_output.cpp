#include "terminal/windows/console_output.h"

#include "text/bytes.h"

namespace cars::windows {

namespace {

constexpr wchar_t replacement = 0xfffd;
constexpr std::size_t most_digits = sizeof console_writer::held - 2;  // after ESC [

// UTF-16 gathered for one WriteConsoleW, handed on before a move and at the end of a write.
struct text_run {
    const console_calls& calls;
    wchar_t units[256];
    std::size_t count;
    bool failed;
};

void hand_on(text_run& run)
{
    if (run.count > 0 && !run.failed) {
        run.failed = !run.calls.text(run.calls.context, run.units, run.count);
    }
    run.count = 0;
}

void add_unit(text_run& run, wchar_t unit)
{
    if (run.count == sizeof run.units / sizeof run.units[0]) {
        hand_on(run);
    }
    run.units[run.count++] = unit;
}

void add_code(text_run& run, char32_t code)
{
    if (code >= 0x10000) {
        add_unit(run, static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10)));
        add_unit(run, static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
    } else {
        add_unit(run, static_cast<wchar_t>(code));
    }
}

// The text before a move is on the screen before the cursor leaves it.
void move(text_run& run, bool (*call)(void*, int), int value)
{
    hand_on(run);
    run.failed = run.failed || !call(run.calls.context, value);
}

// Bytes that make no character, each shown so.
void add_replacements(text_run& run, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        add_unit(run, replacement);
    }
}

// What was held is no sequence of ours: handed on as it came (ESC, [ and digits).
void give_back_held(console_writer& writer, text_run& run)
{
    for (std::size_t i = 0; i < writer.held_length; ++i) {
        add_unit(run, static_cast<wchar_t>(writer.held[i]));
    }
    writer.held_length = 0;
    writer.now = console_writer::stage::text;
}

int held_number(const console_writer& writer)
{
    int number = 0;
    for (std::size_t i = 2; i < writer.held_length; ++i) {
        number = number * 10 + (writer.held[i] - '0');
    }
    return number;
}

// True where the byte ends one of the sequences of the moves.
bool end_sequence(console_writer& writer, text_run& run, unsigned char b)
{
    const int number = held_number(writer);
    const bool has_number = writer.held_length > 2;
    const console_calls& calls = run.calls;
    switch (b) {
    case 'A':
        move(run, calls.up, number > 0 ? number : 1);
        break;
    case 'G':
        move(run, calls.to_column, number > 0 ? number - 1 : 0);
        break;
    case 'J':
        if (has_number && number != 0) {
            return false;
        }
        hand_on(run);
        run.failed = run.failed || !calls.clear_to_end(calls.context);
        break;
    default:
        return false;
    }
    writer.held_length = 0;
    writer.now = console_writer::stage::text;
    return true;
}

// True once the byte is taken; false where it is to be taken again as text.
bool in_sequence(console_writer& writer, text_run& run, unsigned char b)
{
    if (writer.now == console_writer::stage::escape) {
        if (b != '[') {
            give_back_held(writer, run);
            return false;
        }
        writer.held[writer.held_length++] = static_cast<char>(b);
        writer.now = console_writer::stage::bracket;
        return true;
    }
    if (b >= '0' && b <= '9' && writer.held_length - 2 < most_digits) {
        writer.held[writer.held_length++] = static_cast<char>(b);
        return true;
    }
    if (end_sequence(writer, run, b)) {
        return true;
    }
    give_back_held(writer, run);
    return false;
}

// True once the byte is taken; false where it broke off a character begun before it, and is to
// be taken again as the start of what follows.
bool in_character(console_writer& writer, text_run& run, unsigned char b)
{
    utf8_decoder& decoder = writer.character;
    switch (utf8_feed(decoder, b)) {
    case utf8_status::more:
        break;
    case utf8_status::character:
        add_code(run, decoder.code);
        break;
    case utf8_status::stray:
        add_replacements(run, decoder.length);
        break;
    case utf8_status::broken:
        add_replacements(run, decoder.length);
        return false;
    }
    return true;
}

// An ESC begins a sequence, but not inside a character, which it breaks off first.
bool in_text(console_writer& writer, text_run& run, unsigned char b)
{
    if (b == escape && !utf8_holds(writer.character)) {
        writer.held[0] = static_cast<char>(b);
        writer.held_length = 1;
        writer.now = console_writer::stage::escape;
        return true;
    }
    return in_character(writer, run, b);
}

std::size_t write_number(int n, char* out)
{
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

std::size_t write_sequence(int n, char final, char* out)
{
    std::size_t length = 0;
    out[length++] = static_cast<char>(escape);
    out[length++] = '[';
    if (n >= 0) {
        length += write_number(n, out + length);
    }
    out[length++] = final;
    return length;
}

}  // namespace

bool write_console(console_writer& writer, const char* data, std::size_t size,
                   const console_calls& calls)
{
    text_run run{calls, {}, 0, false};
    for (std::size_t i = 0; i < size && !run.failed;) {
        const auto b = static_cast<unsigned char>(data[i]);
        const bool taken = writer.now != console_writer::stage::text ? in_sequence(writer, run, b)
                                                                     : in_text(writer, run, b);
        if (taken) {
            ++i;
        }
    }
    hand_on(run);
    return !run.failed;
}

std::size_t console_up(int rows, char* out)
{
    return write_sequence(rows, 'A', out);
}

std::size_t console_to_column(int column, char* out)
{
    return write_sequence(column + 1, 'G', out);
}

std::size_t console_clear_to_end(char* out)
{
    return write_sequence(-1, 'J', out);
}

}  // namespace cars::windows
