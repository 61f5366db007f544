#include "console/console.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "console/line_editor.h"
#include "console/terminal.h"

namespace {

bool keys_from_terminal = false;
bool screen_is_terminal = false;
bool output_is_terminal = false;
bool own_lines = false;
bool screen_started = false;
bool standard_streams = false;  // the program's own standard input and output, not a test's

// ---------------------------------------------------------------- failures

// Output that could not be written, or input that could not be read, is no success: the
// terminal as found, one line on standard error, and status 1.
[[noreturn]] void give_up(const char* what, int error)
{
    close_terminal();
    // Standard error is the last place to tell: if even that fails, there is nobody to tell.
    (void)std::fprintf(stderr, "cars: %s: %s\n", what, std::strerror(error));
    std::_Exit(1);
}

// ---------------------------------------------------------------- the screen record

// What was written since the screen was last cleared, for the repaint after a stop; when more
// was written than it holds, its newest part.
constexpr std::size_t record_size = 16384;
char record[record_size];
std::size_t recorded = 0;  // bytes written since the clear, of which the last record_size are kept

void remember(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        record[(recorded + i) % record_size] = data[i];
    }
    recorded += size;
}

std::size_t oldest_kept()
{
    return recorded > record_size ? recorded - record_size : 0;
}

char recorded_at(std::size_t at)
{
    return record[at % record_size];
}

// Writes the recorded bytes from `from` (counted since the clear) to the newest.
void write_record(std::size_t from)
{
    while (from < recorded) {
        const std::size_t at = from % record_size;
        const std::size_t run =
            recorded - from < record_size - at ? recorded - from : record_size - at;
        terminal_write(record + at, run);
        from += run;
    }
}

// Where the first whole line of the record begins, once its start has been lost.
std::size_t first_line_start()
{
    const std::size_t oldest = oldest_kept();
    if (oldest == 0) {
        return 0;
    }
    for (std::size_t at = oldest; at < recorded; ++at) {
        if (recorded_at(at) == '\n') {
            return at + 1;
        }
    }
    return oldest;
}

std::size_t current_line_start()
{
    for (std::size_t at = recorded; at > oldest_kept(); --at) {
        if (recorded_at(at - 1) == '\n') {
            return at;
        }
    }
    return oldest_kept();
}

// ---------------------------------------------------------------- the standard streams

// std::cout's buffer for the program's own standard output: written straight out, remembered
// for the repaint, and given up on at the first write that fails.
class screen_output : public std::streambuf {
public:
    screen_output() { setp(pending_, pending_ + sizeof pending_); }

protected:
    int_type overflow(int_type c) override
    {
        send();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        send();
        return 0;
    }

private:
    void send()
    {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        remember(pending_, size);
        if (!hung_up_ && !terminal_write(pending_, size)) {
            // A terminal hung up ends the program at its next read, as the end of input.
            hung_up_ = errno == EIO && output_is_terminal;
            if (!hung_up_) {
                give_up("write error", errno);
            }
        }
        setp(pending_, pending_ + sizeof pending_);
    }

    char pending_[1024];
    bool hung_up_ = false;
};

// std::cin's buffer at a terminal: one edited line at a time from the keyboard queue, so that
// what follows a line's Enter stays queued for the next key or answer.
class typed_lines : public std::streambuf {
public:
    typed_lines() { setg(line_, line_, line_); }

protected:
    // Once a line is used up, nothing more of it can come: the next read waits for a new one.
    std::streamsize showmanyc() override { return -1; }
    // Called once the line is used up.
    int_type underflow() override
    {
        const long length = terminal_line(line_, sizeof line_);
        if (length <= 0) {
            return traits_type::eof();
        }
        setg(line_, line_, line_ + length);
        return traits_type::to_int_type(*gptr());
    }

private:
    char line_[line_limit + 1] = {};
};

screen_output screen;
typed_lines typed;
std::streambuf* found_out = nullptr;
std::streambuf* found_in = nullptr;

// ---------------------------------------------------------------- keys

// A CR was the last key: an LF right after it is the rest of that one line end.
bool after_carriage_return = false;

// A script is the operator's keys and lines in the order typed: keys are its next bytes, but
// CR LF is the one key, so that a script with either line end runs the same. The CR is taken at
// once, not held back until the next byte shows whether an LF follows, since a program driving
// this one through a pipe may wait for what the CR brings before it writes more.
int script_key(bool echo)
{
    std::cout.flush();
    std::streambuf* script = std::cin.rdbuf();
    int key = script->sbumpc();
    if (after_carriage_return && key == '\n') {
        key = script->sbumpc();
    }
    if (key == std::char_traits<char>::eof()) {
        check_end_of_input();
        return key_end;
    }
    after_carriage_return = key == '\r';
    if (echo && is_printable_key(key)) {
        std::cout.put(static_cast<char>(key));
    }
    return key;
}

int read_key(bool echo)
{
    return keys_from_terminal ? terminal_key(echo) : script_key(echo);
}

}  // namespace

// ---------------------------------------------------------------- the console

void console_open()
{
    const terminal_kind found = open_terminal();
    keys_from_terminal = found.keys;
    screen_is_terminal = found.screen;
    output_is_terminal = found.output;
    own_lines = found.own_lines;
    standard_streams = true;
    found_out = std::cout.rdbuf(&screen);
    if (own_lines) {
        found_in = std::cin.rdbuf(&typed);
    }
}

void console_close()
{
    std::cout.flush();
    if (standard_streams) {
        std::cout.rdbuf(found_out);
        standard_streams = false;
    }
    if (own_lines) {
        std::cin.rdbuf(found_in);
        own_lines = false;
    }
    close_terminal();
}

void console_open_script()
{
    standard_streams = false;
    after_carriage_return = false;
    keys_from_terminal = false;
    screen_is_terminal = false;
    own_lines = false;
    screen_started = false;
}

void check_end_of_input()
{
    if (standard_streams && !own_lines && std::ferror(stdin) != 0) {
        give_up("read error", errno);  // errno is still the failed read's
    }
}

// Without a screen to clear, a line end keeps every menu on a line of its own.
void clrscr()
{
    if (screen_is_terminal) {
        std::cout.flush();
        clear_terminal_screen();
    } else if (screen_started) {
        std::cout << '\n';
    }
    screen_started = true;
    recorded = 0;
}

// The whole screen where it can be cleared; elsewhere the line being written, if any, on a new
// line.
void console_repaint()
{
    std::cout.flush();
    if (screen_is_terminal) {
        clear_terminal_screen();
        write_record(first_line_start());
        return;
    }
    const std::size_t line_start = current_line_start();
    if (line_start < recorded) {
        terminal_write("\n", 1);
        write_record(line_start);
    }
}

int getch()
{
    return read_key(false);
}

int getche()
{
    return read_key(true);
}
