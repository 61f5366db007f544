// The console: clearing the screen and reading single keys, at a terminal or from a script, and
// the standard streams wired to it.
//
// Where standard input is a terminal, keys come straight from the keyboard, one at a time, and
// std::cin reads typed answers from the same keyboard queue, edited by the console's own line
// editor. Otherwise the program is scripted: keys are the next bytes of std::cin's own buffer, in
// the order they were typed. Output that cannot be written, input that cannot be read and a
// terminal that cannot be set end the program with the terminal as found, one line on standard
// error and status 1.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <streambuf>

#include "text/line_editor.h"
#include "text/screen_record.h"

namespace cars {

inline constexpr int key_end = -1;  // no more keys: end of a script, Ctrl-D, a terminal gone

// std::cout's buffer for the program's own standard output: written straight out, remembered
// for the repaint.
class screen_output : public std::streambuf {
protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void send();
    char pending_[1024] = {};
};

// std::cin's buffer at a terminal: one edited line at a time from the keyboard queue, so that
// what follows a line's Enter stays queued for the next key or answer.
class typed_lines : public std::streambuf {
public:
    // The line in hand was ended by the end key after some typing: once its bytes are used up,
    // nothing more of it can come.
    const bool* line_has_no_end() const { return &no_end_; }

protected:
    int_type underflow() override;

private:
    char line_[line_limit + 1] = {};  // a whole line with its line end
    bool no_end_ = false;
};

// std::cin's buffer for a script: standard input as it comes.
class script_input : public std::streambuf {
protected:
    int_type underflow() override;

private:
    char bytes_[4096] = {};
};

// A stream buffer's areas are set at its first use, so that a state made anew is whole.
struct console_state {
    bool keys_from_terminal = false;
    bool output_is_terminal = false;
    bool screen_clears = false;
    bool screen_started = false;
    bool after_carriage_return = false;  // the last key: an LF right after it is the same line end
    bool typing = false;                 // an answer is being typed, which a repaint shows too
    screen_record record{};
    line_editor editor{};
    screen_output out;
    typed_lines typed;
    script_input script;
    std::streambuf* found_out = nullptr;
    std::streambuf* found_in = nullptr;
};

// The one console. Made anew (console = console_state{}), it is scripted from std::cin, with the
// screen not yet cleared once: a session in a test starts so.
extern console_state console;

// Chooses the mode from the standard descriptors and wires the standard streams. Call once,
// before the first key.
void console_open();
// Flushes what is left and puts the terminal and the standard streams back as they were found.
void console_close();

// Where the dialogues read their answers: a stream, and whether the line in hand ended without
// a line end (nullptr: every line has one, as in a script).
struct answer_input {
    std::istream& stream;
    const bool* line_has_no_end;
};

// std::cin, as the console has wired it.
answer_input console_answers();

}  // namespace cars

// Blank screen, cursor top-left; without a screen to clear, a line end between two menus.
void clrscr();
// One key press, not echoed: its first byte (0 to 255), cars::code_without_character for a key
// with no character, or cars::key_end.
int getch();
// As getch, echoing the key when it shows as itself.
int getche();
