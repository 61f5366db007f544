// A real interactive shell with job control in a pseudo-terminal, driven through the master as a
// user types at it, with the built program run from its command line.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "pty_driver.h"

// What differs from one shell to the next, for the moves the tests make.
struct shell_dialect {
    const char* name;                    // the shell's program, looked up in PATH
    std::vector<std::string> arguments;  // interactive (job control on), no start-up files
    const char* status_after_fg;         // the exit status of the job fg ended; nullptr: not told
    const char* kill_stopped_job;        // what a user types to end stopped job 1 by SIGTERM
    const char* terminated;              // in the shell's notice of a job ended by SIGTERM
    const char* stopped;                 // in the shell's notice of a job stopped by Ctrl-Z
    const char* start_file;  // in HOME, where the shell takes its prompt from; nullptr: none
    // The shell takes the terminal's settings at each prompt for its own, and puts them back
    // after every job: after a SIGSTOP, which no program can prepare for, those are the job's.
    bool keeps_the_settings_at_its_prompt;
};

void PrintTo(const shell_dialect& shell, std::ostream* out);

// bash, dash, yash, zsh, fish and mksh.
const std::vector<shell_dialect>& job_control_shells();

class shell_session {
public:
    enum class signals_at_start {
        as_usual,
        // SIGTTIN and SIGTTOU ignored, as in the panes some terminal multiplexers start.
        ttin_and_ttou_ignored,
    };
    // label: names the case in every failure message.
    shell_session(const shell_dialect& shell, std::string label,
                  signals_at_start signals = signals_at_start::as_usual);
    ~shell_session();
    shell_session(const shell_session&) = delete;
    shell_session& operator=(const shell_session&) = delete;

    // The shell is installed (false: nothing else is tried).
    bool installed() const { return installed_; }
    // The shell's first prompt.
    testing::AssertionResult started();

    // Keys as typed, unchanged, all at once; a test failure where the terminal does not take
    // them. command adds Enter.
    void type(const std::string& keys);
    void command(const std::string& line) { type(line + "\r"); }

    // Waits until text appears on the screen after the last match; what: for the message.
    testing::AssertionResult expect(const std::string& text, const std::string& what);
    // The shell's prompt after the last match: it reads a command line again.
    testing::AssertionResult prompt(const std::string& after);
    // Runs `stty -g` at the shell and gives what it wrote.
    testing::AssertionResult stty(std::string& settings);
    // Whether the shell's jobs start with sig ignored, as a job of its own tells.
    testing::AssertionResult jobs_ignore(int sig, bool& ignored);

    enum class start {
        foreground,  // cars
        background,  // cars &
        // cars &, but the program itself runs only once the shell shows its prompt again and so
        // has the terminal in its own line-editing settings: the order that plain & leaves to
        // the scheduler.
        background_after_prompt,
    };
    // Types the command line that starts the program and finds the program among the shell's
    // jobs; with &, also waits for the shell's prompt.
    testing::AssertionResult start_program(start how);
    const shell_dialect& shell() const { return shell_; }
    const std::string& program_path() const { return path_; }
    pid_t program() const { return program_; }
    // Waits until the program is in one of states (letters as /proc shows them).
    testing::AssertionResult program_reaches(const std::string& states, const std::string& why);
    // Waits until the program has ended: gone, or a zombie the shell is yet to reap.
    testing::AssertionResult program_gone(const std::string& why);
    // Context switches of the program so far.
    unsigned long program_switches() const;
    // Waits until the program has run since it had switches (after a continue) and waits or
    // stops again: by then the shell has been told that it continued.
    testing::AssertionResult program_ran_since(unsigned long switches, const std::string& why);
    // As another terminal would signal it; false when it is no longer the shell's job.
    bool signal_program(int sig);
    // Pairs of stop_signal and SIGCONT, sent as fast as a loop can, as from another terminal;
    // false when the program is not the shell's job, or it ended before all were sent.
    bool signal_storm(int stop_signal, int pairs);
    // Whether a SIGSTOP was sent.
    bool sigstop_sent() const { return sigstop_sent_; }
    // Waits until the program and the shell are both at rest: each asleep or stopped, with no
    // signal left to take, and neither has run across one more look at the screen.
    testing::AssertionResult at_rest(const std::string& why);
    // Whether the program's process group holds the terminal.
    bool program_holds_terminal() const;
    // Whether the terminal is in single-key mode (no line editing, no echo).
    bool in_single_key_mode() const;
    // Everything written to the terminal so far.
    const std::string& seen() const { return driver_.seen(); }
    // What the program wrote to its standard error so far.
    std::string program_errors() const;

    // Where the last match ended, for since().
    std::size_t mark() const { return driver_.mark(); }
    std::string since(std::size_t mark) const { return seen().substr(mark); }

    // The case, the program's state, the end of the screen and the program's standard error.
    std::string describe(const std::string& what) const;

private:
    // A letter that tells one command line's output from the next.
    std::string next_tag();
    // What a command line writes after "q", its tag and "=": hexadecimal digits and colons, to
    // the line's end; then the prompt.
    testing::AssertionResult tagged_output(const std::string& tag, const std::string& what,
                                           std::string& output);
    // Reads the screen until done() holds, or the deadline; false then.
    bool wait_until(const std::function<bool()>& done);
    std::string waited_for(const std::string& what) const;
    // The shell's child, or its child's (a subshell's): still the process meant.
    bool is_shells_job(pid_t pid) const;

    const shell_dialect& shell_;
    std::string label_;
    std::string folder_;  // HOME and working folder of the shell; holds the program's stderr
    std::string path_;    // the program
    pty_driver driver_;
    pid_t shell_pid_ = -1;
    pid_t program_ = -1;
    bool installed_ = false;
    bool sigstop_sent_ = false;
    int queries_ = 0;  // command lines whose output was read so far
};
