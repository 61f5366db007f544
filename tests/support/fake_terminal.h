// A terminal of the tests' own, linked in place of the system's: everything terminal.h promises,
// fed as values, so that the console's own rules (the repaint, where an answer begins, the end
// key's cut, a new size, the failure policy, the typed lines) run in this process. What is
// written goes to a screen model; keys come in arrivals, the keys of one arrival at once as those
// of a paste.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "screen_model.h"
#include "terminal/terminal.h"

struct fake_arrival {
    enum class kind {
        inputs,    // keys of one paste, or one event
        stop,      // Ctrl-Z: what the program left for a stop written, then fg: a resume
        new_size,  // the window made columns by rows, what it shows cut at the new width
        snapshot,  // the screen kept as it is now, in fake.snapshots
    };
    kind what = kind::inputs;
    std::vector<cars::terminal_input> inputs;
    int columns = 0;
    int rows = 0;
};

struct fake_terminal_state {
    cars::terminal_kind kind{true, true, true};
    cars::terminal_failure open_failure{};
    cars::terminal_failure close_failure{};
    std::deque<fake_arrival> arrivals;  // once used up, the terminal is gone
    bool gone = false;                  // nothing more is written to it
    int columns = 80;
    int rows = 24;
    cars::editing_keys keys{127, 23, 21, 4};
    bool has_moves = true;
    cars::width_rule widths{nullptr, {}};
    screen_model screen{80, true, 24};
    std::string written;  // every byte, the clears as they were written
    int clears = 0;
    int writes = 0;          // calls of terminal_write
    int failing_write = -1;  // the write, counted from 0, that fails with write_error
    int write_error = 0;
    std::string script;     // what terminal_read reads, where keys come from no keyboard
    std::string stop_text;  // what a stop would write, as the console last said
    bool closed = false;
    // Where written stood when each resume or new size was handed to the program.
    std::vector<std::size_t> events_at;
    std::vector<screen_model> snapshots;  // at each stop, and where a test asked for one
};

extern fake_terminal_state fake;

// The state made anew, every field as above.
void reset_fake_terminal();

// Keys as the keyboard sends them, decoded by the program's own key decoder: typed, each key an
// arrival of its own; pasted, all of them one.
void type_keys(const std::string& bytes);
void paste_keys(const std::string& bytes);
// One event: a resume, a new size (taken from fake.columns and fake.rows), the end, a failure.
void arrive(cars::terminal_event event, cars::terminal_failure failure = {});
// Ctrl-Z and fg: the text the console left for a stop goes to the screen, which is kept in
// fake.snapshots as the shell finds it; then the program is resumed.
void stop_and_fg();
// The window's new size, as a terminal that keeps what it shows, cut at the new width; then the
// program is told.
void resize_to(int columns, int rows);
// The screen kept as it is once the keys before are taken.
void take_snapshot();
