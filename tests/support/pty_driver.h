// The master side of a pseudo-terminal, as the terminal it stands for: what comes out is read
// and kept, keys go in with what comes out read meanwhile (so that neither side waits on a full
// buffer), the program's requests for the cursor's place are answered as a terminal answers
// them, and every wait has a deadline. pty_session and shell_session both drive their terminal
// through it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "screen_model.h"

class pty_driver {
public:
    pty_driver() = default;
    ~pty_driver();
    pty_driver(const pty_driver&) = delete;
    pty_driver& operator=(const pty_driver&) = delete;

    // Takes the master side, and where output does not come out of it (a pipe), output.
    void attach(int master, int output = -1);
    int master() const { return master_; }
    bool attached() const { return master_ >= 0; }
    // The terminal closed, as when its window is: its programs are hung up.
    void close_terminal();
    // With output from a pipe: nobody reads it any more; what the terminal shows is read instead.
    void close_output();

    // Writes keys at once, as a paste comes; a failure with its reason where the terminal takes
    // none of them for timeout_ms.
    testing::AssertionResult send(const std::string& keys, int timeout_ms = 5000);
    // Reads what comes within timeout_ms, once; false when nothing came, or the other side has
    // hung up (hung_up then).
    bool read_some(int timeout_ms);
    bool hung_up() const { return hung_up_; }
    // Reads until done() holds; false once timeout_ms has passed first.
    bool read_until(const std::function<bool()>& done, int timeout_ms);

    // Waits until text comes after the last match, which it then ends; false after timeout_ms.
    bool expect(const std::string& text, int timeout_ms = 5000);
    // As expect, but text must follow the last match at once.
    bool expect_next(const std::string& text, int timeout_ms = 5000);
    // What comes until nothing has for quiet_ms, with what was not matched before it; the
    // match then ends there.
    std::string drain(int quiet_ms);

    // Everything that came out, and where the last match ended.
    const std::string& seen() const { return seen_; }
    std::size_t mark() const { return matched_; }
    // Bytes the test took itself (a filler it wrote and read back): kept, and passed over.
    void pass_over(const std::string& taken);

    // How the terminal answers a request for the cursor's place: as a terminal of columns that
    // draws glyphs as drawing says (by default 80 columns, each character at its wcwidth).
    void answer_reports_as(int columns, screen_model::glyph_drawing drawing);
    // Not at all: the answers are kept, for the test to send when it will.
    void withhold_reports() { withhold_ = true; }
    const std::string& withheld_reports() const { return withheld_; }
    int requests() const { return requests_; }
    // The program measures glyphs at its start, after its first clear of the screen or, where
    // it has none, before anything (each glyph from the row's start and a request after it,
    // then the row written over with blanks): those bytes are left out of what expect and
    // expect_next see.
    void leave_out_the_measuring()
    {
        skip_measuring_ = true;
        measuring_from_ = seen_.size();
    }
    // The measuring's bytes, and where in seen() they stood.
    const std::string& measuring() const { return measuring_; }
    std::size_t measuring_at() const { return measuring_at_; }

private:
    void take(const char* bytes, std::size_t size);
    void answer_requests(const std::string& output);
    void leave_out_measuring_seen();
    std::size_t settled() const;
    static std::string measuring_start();

    int master_ = -1;
    int output_ = -1;  // where output is read: the master, or a pipe
    bool hung_up_ = false;
    std::string seen_;
    std::size_t matched_ = 0;
    screen_model answering_{80};
    bool withhold_ = false;
    std::string withheld_;
    int requests_ = 0;
    bool skip_measuring_ = false;
    std::size_t measuring_from_ = 0;  // where the program's output begins
    std::string measuring_;
    std::size_t measuring_at_ = 0;
};
