// The built program in a real pseudo-terminal, driven key by key.
#pragma once

#include <optional>
#include <string>

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include "pty_driver.h"
#include "screen_model.h"

// What the test's shell writes when its job stops, as shells write a line of their own.
inline constexpr const char* shell_stop_notice = "\r\n[stopped]\r\n";

// How the program is started at the terminal: choices that are each independent of the others.
struct pty_start {
    // Who runs it, and in which process group.
    enum class job {
        session_leader,    // it leads a session of its own on the terminal
        shell_foreground,  // a shell's job, in its own process group, given the terminal
        shell_background,  // a shell's job started with &: the shell keeps the terminal
        // A job whose process group is orphaned (no shell waits for it: stops cannot stop it),
        // in the background, or given the terminal (see take_terminal).
        orphan_background,
        orphan_foreground,
    };
    job run = job::session_leader;
    // A shell's: the settings it had are put back at every stop, as shells do; false for one
    // that keeps the job's settings, as some do.
    bool shell_puts_its_settings_back = true;

    // Signals as the program's parent leaves them.
    bool sighup_ignored = false;   // as nohup leaves it
    bool sigttin_ignored = false;  // as a terminal multiplexer's pane or a trap leaves it
    bool sigcont_blocked = false;  // as a launcher may leave it
    bool sigcont_pending = false;  // blocked, with one held back from before

    // The program's standard input and output.
    enum class descriptors {
        terminal,
        non_blocking,      // the terminal, on a descriptor another program left O_NONBLOCK
        input_write_only,  // standard input the terminal opened for writing
        output_to_pipe,    // standard output a pipe, as in `cars | tee log`
    };
    descriptors io = descriptors::terminal;

    // The terminal's line mode locked (TIOCSLCKTRMIOS), so that single-key mode cannot be set;
    // only root may lock it (see locked()).
    bool line_mode_locked = false;

    // The program's TERM, whatever the tests' own environment holds; nullptr: none.
    const char* term = "xterm";
    // The operator's locale (LC_ALL), whatever the tests' own environment holds: a UTF-8 one,
    // at which the program takes the terminal to draw UTF-8 and measures its glyphs.
    const char* locale = "C.UTF-8";
    // The terminal's settings at start, or the pseudo-terminal's own.
    const termios* settings = nullptr;
    // The window's size at start, or none (0 by 0).
    const winsize* size = nullptr;
};

class pty_session {
public:
    explicit pty_session(const pty_start& how = {});
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    // Sends keys at once, as a paste does; false, and a test failure, when the terminal does not
    // take them all.
    bool send(const std::string& keys);
    // Types keys one at a time, as a person does: each is sent once the program has read the one
    // before and waits for the next; false, and a test failure, when it does not get there.
    bool type(const std::string& keys);
    // How the terminal answers the program's requests for the cursor's place: at once, as a
    // terminal of 80 columns that draws glyphs as `drawing` says does; or not at all, the answers
    // kept for the test to send when it will (withheld_reports). Call before the first expect.
    void answer_reports_as(screen_model::glyph_drawing drawing);
    void withhold_reports() { driver_.withhold_reports(); }
    std::string withheld_reports() const { return driver_.withheld_reports(); }
    // Reads what the program writes until it has asked for `count` answers in all; false if it
    // has not within timeout_ms.
    bool expect_requests(int count, int timeout_ms = 5000);

    // Waits until text appears in what the program wrote after the last match; true if it did.
    bool expect(const std::string& text, int timeout_ms = 5000);
    // As expect, but text must follow the last match at once.
    bool expect_next(const std::string& text, int timeout_ms = 5000);
    // As expect, and then the program sleeps waiting for its next key.
    bool waits_after(const std::string& text, int timeout_ms = 5000);
    // What arrives within quiet_ms, unmatched; empty when the program stayed silent.
    std::string drain(int quiet_ms);
    // The wait status once the program ends within timeout_ms, or -1.
    int wait_exit(int timeout_ms = 5000);
    void close_terminal() { driver_.close_terminal(); }
    // With output_to_pipe: nobody reads the program's output any more; what it writes to the
    // terminal (standard error) is read instead.
    void close_output() { driver_.close_output(); }

    // What a shell does with its job: fg gives it the terminal and continues it; bg continues
    // it in the background. On a stop the shell takes the terminal back, with the settings it
    // had at start unless it keeps the job's.
    void fg();
    void bg();
    // With orphan_foreground: the session's leader takes the terminal back, the job running on
    // in the background, as when the shell that started it is gone.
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
    // Whether the terminal is in single-key mode now: no line editing, no echo.
    bool in_single_key_mode() const;
    // Everything the program wrote but the measuring of glyph widths at its start, which is
    // kept apart with the place where it stood.
    const std::string& seen() const { return driver_.seen(); }
    const std::string& measuring() const { return driver_.measuring(); }
    std::size_t measuring_at() const { return driver_.measuring_at(); }

private:
    void tell_shell(char command);
    bool stop_being_a_reaper();

    pty_driver driver_;
    int shell_ = -1;      // commands to the shell or the orphan's session leader
    pid_t child_ = -1;    // what forkpty started
    pid_t program_ = -1;  // the program itself
    termios at_start_{};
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
// Waits until the process sleeps waiting for its terminal, as the program does for a key.
bool waits_for_a_key(pid_t pid, int timeout_ms = 5000);
// Waits until the process is in state, up to timeout_ms; true if it got there.
bool reaches_state(pid_t pid, char state, int timeout_ms = 5000);

// What `tput -x -T term clear` writes to a fresh pseudo-terminal (-x leaves out E3, which
// erases the scrollback); empty where terminfo knows no clear for term, nothing where tput
// cannot be run. Its complaints about a terminal it does not know go elsewhere.
std::optional<std::string> tput_clear(const char* term);
