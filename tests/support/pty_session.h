// The built program in a real pseudo-terminal, driven key by key.
#pragma once

#include <string>

#include <sys/types.h>
#include <termios.h>

class pty_session {
public:
    enum class start { plain, ignore_sighup, as_job };

    // plain: the program leads a session of its own on the terminal. as_job: as a shell runs a
    // job, in its own foreground process group below a parent, so Ctrl-Z can stop it.
    // term is the program's TERM, whatever the tests' own environment holds; nullptr: none.
    explicit pty_session(start how = start::plain, const char* term = "xterm");
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    void send(const std::string& keys);
    // Waits until text appears in what the program wrote after the last match; true if it did.
    bool expect(const std::string& text, int timeout_ms = 5000);
    // As expect, but text must follow the last match at once.
    bool expect_next(const std::string& text, int timeout_ms = 5000);
    // What arrives within quiet_ms, unmatched; empty when the program stayed silent.
    std::string drain(int quiet_ms);
    // The wait status once the program ends within timeout_ms, or -1.
    int wait_exit(int timeout_ms = 5000);
    void close_terminal();

    pid_t pid() const { return program_; }
    termios settings() const;  // the terminal's settings now
    const termios& settings_at_start() const { return at_start_; }
    const std::string& seen() const { return seen_; }

private:
    bool read_some(int timeout_ms);

    int master_ = -1;
    pid_t child_ = -1;    // what forkpty started
    pid_t program_ = -1;  // the program itself
    termios at_start_{};
    std::string seen_;
    std::size_t matched_ = 0;
    bool reaped_ = false;
};

bool same_settings(const termios& a, const termios& b);
// 'T' while stopped, 'S' while waiting, and so on; 0 once gone.
char process_state(pid_t pid);
