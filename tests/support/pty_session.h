// The built program in a real pseudo-terminal, driven key by key.
#pragma once

#include <optional>
#include <string>

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include "screen_model.h"

// What the test's shell writes when its job stops, as shells write a line of their own.
inline constexpr const char* shell_stop_notice = "\r\n[stopped]\r\n";

class pty_session {
public:
    enum class start {
        plain,          // the program leads a session of its own on the terminal
        ignore_sighup,  // the same, with SIGHUP ignored as nohup leaves it
        as_job,         // as a shell runs a job: its own foreground process group below a shell
        as_job_with_sigcont_blocked,  // the same, started with SIGCONT blocked, as a launcher may
                                      // leave it
        as_job_of_a_trusting_shell,   // the same, under a shell that keeps the job's settings
        in_background,                // as a shell runs `cars &`: the shell keeps the terminal
        non_blocking,                 // plain, on a descriptor another program left O_NONBLOCK
        output_to_pipe,               // plain, with standard output a pipe (as in `cars | tee log`)
        input_write_only,             // plain, with standard input the terminal opened for writing
        line_mode_locked,             // plain, on a terminal whose line mode is locked (needs root)
        background_ignoring_sigttin,  // in_background, with SIGTTIN ignored
        orphaned_in_background,       // a background job no shell waits for: stops cannot stop it
        orphaned_in_background_ignoring_sighup,       // the same, with SIGHUP ignored
        orphaned_in_background_with_sigcont_pending,  // the same, started with a SIGCONT held back
        orphaned_in_background_ignoring_sigttin,      // the same, with SIGTTIN ignored
        orphaned_in_foreground,  // the same job, given the terminal (see take_terminal)
        orphaned_in_foreground_ignoring_sighup,  // the same, with SIGHUP ignored
    };

    // term: the program's TERM, whatever the tests' own environment holds; nullptr: none.
    // settings: the terminal's settings at start, or the pseudo-terminal's own.
    // size: the window's size at start, or none (0 by 0).
    explicit pty_session(start how = start::plain, const char* term = "xterm",
                         const termios* settings = nullptr, const winsize* size = nullptr);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    // Sends keys at once, as a paste does; false, and a test failure, when the terminal does not
    // take them all.
    bool send(const std::string& keys);
    // How the terminal answers the program's requests for the cursor's place: at once, as a
    // terminal of 80 columns that draws glyphs as `drawing` says does; or not at all, the answers
    // kept for the test to send when it will (withheld_reports). Call before the first expect.
    void answer_reports_as(screen_model::glyph_drawing drawing);
    void withhold_reports() { withhold_ = true; }
    std::string withheld_reports() const { return withheld_; }
    // Reads what the program writes until it has asked for `count` answers in all; false if it
    // has not within timeout_ms.
    bool expect_requests(int count, int timeout_ms = 5000);

    // Types keys one at a time, as a person does: each is sent once the program has read the one
    // before and waits for the next; false, and a test failure, when it does not get there.
    bool type(const std::string& keys);
    // Waits until text appears in what the program wrote after the last match; true if it did.
    bool expect(const std::string& text, int timeout_ms = 5000);
    // As expect, but text must follow the last match at once.
    bool expect_next(const std::string& text, int timeout_ms = 5000);
    // What arrives within quiet_ms, unmatched; empty when the program stayed silent.
    std::string drain(int quiet_ms);
    // The wait status once the program ends within timeout_ms, or -1.
    int wait_exit(int timeout_ms = 5000);
    void close_terminal();
    // With output_to_pipe: nobody reads the program's output any more; what it writes to the
    // terminal (standard error) is read instead.
    void close_output();

    // What a shell does with a job (as_job and in_background): fg gives it the terminal and
    // continues it; bg continues it in the background. On a stop the shell takes the terminal
    // back with the settings it had at start, as shells do.
    void fg();
    void bg();
    // With orphaned_in_foreground: the session's leader takes the terminal back, the job running
    // on in the background, as when the shell that started it is gone.
    void take_terminal();

    // Fills what the terminal holds of the program's output with a filler of its own, then reads
    // room bytes of it back, so that the program's next large write is taken in part; returns
    // how much of the filler is still to be read (it is skipped by the next expect).
    std::size_t fill_output(std::size_t room);
    // Writes text on the terminal as another program sharing it does, past the program, which
    // cannot know it is there.
    void write_from_elsewhere(const std::string& text);
    // Gives the terminal a new size, as a window's is changed: its foreground job gets SIGWINCH.
    void resize(int columns, int rows);
    // Sends sig to the program; false, and a test failure, when there is none to send it to.
    bool send_signal(int sig);
    // The same, where the program may have ended already (the signal before it ended it).
    bool send_signal_unless_gone(int sig);

    pid_t pid() const { return program_; }  // -1 when no process was started
    // With line_mode_locked: whether the lock was taken, which only root may do.
    bool locked() const { return locked_; }
    // With an orphan: whether the test may wait for it (it is its reaper);
    // where it may not, nothing was started.
    bool reaps_orphans() const { return reaps_orphans_; }
    termios settings() const;              // the terminal's settings now
    void set_settings(const termios& to);  // as another program holding the terminal would
    // Locks canonical mode and echo as they are now (TIOCSLCKTRMIOS); false without the right.
    bool lock_line_mode();
    const termios& settings_at_start() const { return at_start_; }
    // Everything the program wrote, the measuring of glyph widths at its start included.
    const std::string& seen() const { return seen_; }

private:
    bool read_some(int timeout_ms);
    void answer_requests(const std::string& output);
    void tell_shell(char command);

    int master_ = -1;
    int output_ = -1;     // where the program's output is read: the master, or the pipe
    int shell_ = -1;      // commands to the shell, for as_job and in_background
    pid_t child_ = -1;    // what forkpty started
    pid_t program_ = -1;  // the program itself
    termios at_start_{};
    std::string seen_;
    std::size_t matched_ = 0;
    // The terminal's side of the program's requests for the cursor's place, answered as a
    // terminal of 80 columns that draws every character at its wcwidth does; expect and
    // expect_next begin after the measuring they serve.
    screen_model answering_{80};
    bool measured_ = false;
    bool withhold_ = false;
    std::string withheld_;
    int requests_ = 0;
    pid_t waited_ = -1;  // whose end wait_exit reports: the program's, or the shell's for it
    bool reaped_ = false;
    bool locked_ = false;
    bool reaps_orphans_ = false;
};

bool same_settings(const termios& a, const termios& b);
// 'T' while stopped, 'S' while waiting, and so on; 0 once gone.
char process_state(pid_t pid);
// Waits until the process has taken every signal sent to it and sleeps again, up to timeout_ms.
bool takes_its_signals(pid_t pid, int timeout_ms = 5000);
// Waits until the process sleeps in poll (as a writer waits for room), up to timeout_ms.
bool waits_in_poll(pid_t pid, int timeout_ms = 5000);
// Waits until the process is in state, up to timeout_ms; true if it got there.
bool reaches_state(pid_t pid, char state, int timeout_ms = 5000);

// What `tput -x -T term clear` writes to a fresh pseudo-terminal (-x leaves out E3, which
// erases the scrollback); empty where terminfo knows no clear for term, nothing where tput
// cannot be run. Its complaints about a terminal it does not know go elsewhere.
std::optional<std::string> tput_clear(const char* term);
