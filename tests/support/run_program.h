// Starting the program under test, the one way every test does: the program built here, or
// CARS_PROGRAM; run directly, or by CARS_RUNNER (wine for a Windows build, qemu for another
// architecture), which gets the program's path as its first argument and its own settings
// (WINEPREFIX, QEMU_LD_PREFIX) from the environment. CARS_CRLF: the program writes its line
// ends as CR LF, as the Windows runtime does in text mode; the tests see LF.
//
// What goes wrong in starting or running it (a pipe, a fork, an exec, the runner, the time
// limit) is a test failure that says what, with the program's standard error.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include <sys/types.h>

#include <gtest/gtest.h>

// The milliseconds left until deadline, 0 once it has passed: for the waits of the test support.
inline int ms_left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// How long a test waits for the program to end before it kills it and fails.
inline constexpr int program_time_limit_ms = 30000;

// What the program gets as its standard input and output: one of the test's descriptors, no
// descriptor at all, or a pipe to or from the test. Its standard error always goes to a pipe
// the runner reads.
inline constexpr int no_descriptor = -1;
inline constexpr int test_pipe = -2;

struct program_io {
    int in = test_pipe;
    int out = test_pipe;
    bool ignore_sigpipe = false;  // as a shell started with SIGPIPE ignored leaves it
};

struct program_run {
    std::string out;      // standard output, when it went to the test
    std::string err;      // standard error
    int status = -1;      // the wait status; -1 when the program did not end by itself
    std::string failure;  // what went wrong in running it; empty when it ran and ended
};

// The status, the failure if any and the standard error: for every failure message.
std::ostream& operator<<(std::ostream& out, const program_run& run);

// Whether the program ended by itself with exit status code, or was killed by signal sig; the
// message says how it ended instead, with its standard error.
testing::AssertionResult exited_with(const program_run& run, int code);
testing::AssertionResult killed_by(const program_run& run, int sig);

class running_program {
public:
    explicit running_program(const program_io& io = {});
    ~running_program();  // kills the program if it still runs
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    bool started() const { return pid_ > 0 && failure_.empty(); }
    pid_t pid() const { return pid_; }
    // The write end of its standard input (with io.in == test_pipe), or -1.
    int input() const { return to_; }
    // Writes bytes there; a program that is gone, or has not taken them all within timeout_ms,
    // is a failure of the test, not its death or its hang.
    testing::AssertionResult write_input(const std::string& bytes, int timeout_ms = 5000);
    void close_input();

    // Appends what the program writes to its standard output, waiting up to timeout_ms for the
    // first byte; false when nothing came or its output has ended.
    bool read_output(std::string& into, int timeout_ms);
    // Whether its standard output has something to read now, or has ended.
    bool output_ready();
    // What it has written to its standard error so far.
    const std::string& error_output();

    // Closes its standard input, reads its output and waits for its end, up to time_limit_ms;
    // then it is killed and the run has failed.
    program_run finish(int time_limit_ms = program_time_limit_ms);

private:
    void fail(const std::string& what);
    void take(std::string& into, const char* bytes, std::size_t n, bool& held_cr);
    bool read_into(int& fd, std::string& into, bool& held_cr);
    void read_available();
    void reap();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    int to_ = -1;
    int from_ = -1;
    int err_ = -1;
    bool crlf_ = false;
    bool out_held_cr_ = false;
    bool err_held_cr_ = false;
    std::string out_;  // what read_output has not handed out yet
    std::string err_text_;
    std::string failure_;
};

// Runs the program with script as its standard input and its standard output into a pipe.
program_run run_program(const std::string& script);
// Runs it as io says, with no input from the test.
program_run run_program(const program_io& io);

// A descriptor (close-on-exec) on a file that holds script, read from its start; -1 and a
// test failure if it cannot be made.
int script_file(const std::string& script);

// The program the tests run: CARS_PROGRAM, or where it is unset or empty, the one built here.
// Looked up at each call, as a test may set it; safe between fork and exec.
const char* program_path();

// The same start as a command line for a shell (for a program, such as a terminal emulator, that
// starts the program itself): the runner, if any, and the program, each quoted.
std::string program_command_line();

// For a child that has set up its descriptors itself (a pseudo-terminal's, say): runs the
// program in place of this process. When that fails, it writes why to report (the write end
// of a close-on-exec pipe; -1 for none) and ends with status 127.
[[noreturn]] void exec_program(int report);
// The same report for a step before the exec (what failed, with errno as it stands).
[[noreturn]] void report_child_failure(int report, const char* what);
// The parent's side of that pipe: why the child could not start the program, or empty once it
// did (the pipe closes on its exec). Gives up after timeout_ms, saying so.
std::string child_failure(int report, int timeout_ms = program_time_limit_ms);
