/*
 * Answers the console's terminal calls from one shared state, which a test fills before running
 * the program's code and reads afterwards. The helpers at the top queue arrivals; terminal_key
 * takes them off the front in order, carrying out stops, new sizes and snapshots as it reaches
 * them, so each acts on the screen as it stands at that point. Output goes through terminal_write
 * into both the raw bytes and the screen model. Since the state outlives a test,
 * reset_fake_terminal has to come before the next one queues anything.
 */
#include "fake_terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cases.h"
#include "text/keys.h"

fake_terminal_state fake;

namespace {

// Kept outside the shared state, so the reset has to clear it separately.
bool amid_arrival = false;  // keys of the arrival in hand are still to come

std::size_t ansi_up(int rows, char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, cars::sequence_room, "\x1b[%dA", rows));
}

std::size_t ansi_to_column(int column, char* out)
{
    // Column 0 needs its own form: terminals take a count of 0 as 1, so "\x1b[0C" would land in
    // column 1. Column 5 is a return, then five to the right.
    return static_cast<std::size_t>(
        column == 0 ? std::snprintf(out, cars::sequence_room, "\r")
                    : std::snprintf(out, cars::sequence_room, "\r\x1b[%dC", column));
}

std::size_t ansi_clear_to_end(char* out)
{
    return static_cast<std::size_t>(std::snprintf(out, cars::sequence_room, "\x1b[J"));
}

const cars::cursor_moves xterm_moves{ansi_up, ansi_to_column, ansi_clear_to_end, true};

std::vector<cars::terminal_input> keys_of(const std::string& bytes)
{
    std::vector<cars::terminal_input> keys;
    cars::key_decoder decoder;
    for (std::size_t i = 0; i < bytes.size();) {
        const cars::decoded d = cars::decode_byte(decoder, static_cast<unsigned char>(bytes[i]));
        // On key_then_again the byte only ended the key before it, so the index stays and the same
        // byte is decoded afresh.
        if (d.status != cars::decode_status::key_then_again) {
            ++i;
        }
        if (d.status != cars::decode_status::more) {
            keys.push_back({cars::terminal_event::key, d.pressed, {}});
        }
    }
    // Bytes that end inside an unfinished sequence still give a key, as if the wait for more had
    // run out.
    if (cars::decoder_holds(decoder)) {
        keys.push_back({cars::terminal_event::key, cars::decode_wait_ended(decoder), {}});
    }
    return keys;
}

}  // namespace

void reset_fake_terminal()
{
    fake = fake_terminal_state{};
    fake.widths = {utf8_width, {}};
    amid_arrival = false;
}

void type_keys(const std::string& bytes)
{
    // Decoding comes before the split, so an escape sequence stays one key in one arrival.
    for (const cars::terminal_input& key : keys_of(bytes)) {
        fake.arrivals.push_back({fake_arrival::kind::inputs, {key}});
    }
}

void paste_keys(const std::string& bytes)
{
    fake.arrivals.push_back({fake_arrival::kind::inputs, keys_of(bytes)});
}

void arrive(cars::terminal_event event, cars::terminal_failure failure)
{
    fake.arrivals.push_back({fake_arrival::kind::inputs, {{event, {}, failure}}});
}

void stop_and_fg()
{
    fake.arrivals.push_back({fake_arrival::kind::stop, {}});
}

void resize_to(int columns, int rows)
{
    fake.arrivals.push_back({fake_arrival::kind::new_size, {}, columns, rows});
}

void take_snapshot()
{
    fake.arrivals.push_back({fake_arrival::kind::snapshot, {}});
}

namespace cars {

terminal_opened terminal_open()
{
    fake.closed = false;
    return {fake.kind, fake.open_failure};
}

terminal_failure terminal_close()
{
    fake.closed = true;
    return fake.close_failure;
}

terminal_input terminal_key()
{
    for (;;) {
        if (fake.arrivals.empty()) {
            // Running out also sets gone, after which writes to a terminal output are dropped yet
            // reported as successful.
            amid_arrival = false;
            fake.gone = true;
            return {terminal_event::ended, {}, {}};
        }
        fake_arrival& arrival = fake.arrivals.front();
        switch (arrival.what) {
        case fake_arrival::kind::inputs:
            break;
        case fake_arrival::kind::snapshot:
            fake.snapshots.push_back(fake.screen);
            fake.arrivals.pop_front();
            continue;
        case fake_arrival::kind::stop:
            fake.written += fake.stop_text;
            fake.screen.feed(fake.stop_text);
            fake.snapshots.push_back(fake.screen);
            fake.arrivals.pop_front();
            // Noted after the stop's text is added, so the offset marks where the output following
            // the resume begins.
            fake.events_at.push_back(fake.written.size());
            return {terminal_event::resumed, {}, {}};
        case fake_arrival::kind::new_size:
            fake.columns = arrival.columns;
            fake.rows = arrival.rows;
            fake.screen.resize(arrival.columns);
            fake.arrivals.pop_front();
            fake.events_at.push_back(fake.written.size());
            return {terminal_event::resized, {}, {}};
        }
        // Copied out first, because the erase and the pop below destroy the original. For a pasted
        // "ab", taking a leaves amid_arrival true; taking b makes it false and drops the arrival.
        const terminal_input in = arrival.inputs.front();
        arrival.inputs.erase(arrival.inputs.begin());
        amid_arrival = !arrival.inputs.empty();
        if (!amid_arrival) {
            fake.arrivals.pop_front();
        }
        if (in.event == terminal_event::resumed || in.event == terminal_event::resized) {
            fake.events_at.push_back(fake.written.size());
        }
        return in;
    }
}

bool terminal_key_waiting()
{
    return amid_arrival;
}

long terminal_read(char* into, std::size_t room)
{
    // Hands over at most room bytes: a script of 10 read with room for 4 gives 4, 4, 2, then 0 at
    // its end.
    const std::size_t n = fake.script.size() < room ? fake.script.size() : room;
    fake.script.copy(into, n);
    fake.script.erase(0, n);
    return static_cast<long>(n);
}

bool terminal_write(const char* data, std::size_t size)
{
    if (fake.gone && fake.kind.output) {
        return true;
    }
    // The count moves on even when the write fails, so just one write does: with failing_write 2
    // the third fails and the fourth succeeds. The default of -1 matches none. A failed write
    // leaves the bytes and the screen untouched.
    if (fake.writes++ == fake.failing_write) {
        errno = fake.write_error;
        return false;
    }
    fake.written.append(data, size);
    fake.screen.feed(std::string(data, size));
    return true;
}

bool terminal_clear()
{
    if (fake.gone) {
        return true;
    }
    ++fake.clears;
    // A clear counts as a write too, so it can be the one chosen to fail.
    return terminal_write(xterm_clear.data(), xterm_clear.size());
}

void terminal_at_stop(const char* text, std::size_t size)
{
    fake.stop_text.assign(text, size);
}

editing_keys terminal_editing_keys()
{
    return fake.keys;
}

const cursor_moves* terminal_moves()
{
    return fake.has_moves ? &xterm_moves : nullptr;
}

width_rule terminal_widths()
{
    return fake.widths;
}

int terminal_columns()
{
    return fake.columns;
}

int terminal_rows()
{
    return fake.rows;
}

}  // namespace cars
