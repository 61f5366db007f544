/*
 * Runs the program as a child process on pipes or given descriptors, feeds it input, gathers its
 * output and tells how it ended. The constructor forks and learns over a close-on-exec pipe
 * whether exec succeeded; write_input and read_output then talk with the child, and finish closes
 * the input, drains the outputs and reaps. Reading goes through read_into and take, which keep a
 * text and a held-back CR for each stream. Failures gather in failure_ by way of fail, which also
 * fails the running test, and finish hands them on in its program_run. The destructor kills and
 * reaps a child that was not reaped before.
 */
#include "run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// The error number is passed in, so that a caller with other calls to make first can save errno
// before they change it.
std::string system_error(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// What a child writes on its report pipe when it cannot start the program: one write, well below
// PIPE_BUF, so that it arrives whole or not at all.
struct child_report {
    int error;
    char what[252];
};

// into must already end in a NUL. Text that does not fit is cut: with size 252 and 250 characters
// there, one more is taken and the NUL goes to index 251.
void append(char* into, std::size_t size, const char* text)
{
    std::size_t at = std::strlen(into);
    for (; *text != '\0' && at + 1 < size; ++text) {
        into[at++] = *text;
    }
    into[at] = '\0';
}

// Only what is safe between fork and exec: no allocation, no locks.
[[noreturn]] void report_and_exit(int report, const char* what, const char* name)
{
    // Saved before anything else here can change errno.
    const int error = errno;
    if (report >= 0) {
        child_report r{};
        r.error = error;
        append(r.what, sizeof r.what, what);
        append(r.what, sizeof r.what, name);
        while (write(report, &r, sizeof r) < 0 && errno == EINTR) {
        }
    }
    // _exit, not exit: the parent's exit handlers and unflushed stdio buffers were copied by fork
    // and must not run or be written here.
    _exit(127);
}

// In the child: fd becomes the program's descriptor target; no_descriptor leaves it closed.
void set_descriptor(int report, int fd, int target)
{
    if (fd == no_descriptor) {
        close(target);
    } else if (fd == target) {
        // dup2 onto the same number would leave close-on-exec set and the program without the
        // descriptor, so the flag is cleared by hand; a dup2 to another number makes a copy
        // without it.
        if (fcntl(fd, F_SETFD, 0) != 0) {
            report_and_exit(report, "could not keep a descriptor for the program", "");
        }
    } else if (dup2(fd, target) < 0) {
        report_and_exit(report, "could not set up a descriptor for the program", "");
    }
}

// In the child: a descriptor moved above the standard three, where setting those up cannot
// overwrite it.
int above_standard(int report, int fd)
{
    // Negative values, which are no descriptors, pass through unchanged.
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    // Takes the lowest free number from 3 up. The copy is close-on-exec as well: for the report
    // pipe, its closing at exec is what tells the parent that the program started.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        report_and_exit(report, "could not move a descriptor", "");
    }
    return moved;
}

std::string quoted_error(const std::string& err)
{
    return err.empty() ? "standard error: (empty)" : "standard error:\n" + err;
}

// Leaves -1 behind, so that closing twice does nothing and the descriptor's state can be read from
// its sign.
void close_fd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// On failure ends keeps its -1s. Close-on-exec keeps stray copies out of the program: one holding
// the write end of its own input would never see that input end.
bool make_pipe(int ends[2], std::string& failure, const char* what)
{
    if (pipe2(ends, O_CLOEXEC) == 0) {
        return true;
    }
    failure = system_error(std::string("could not make a pipe for ") + what, errno);
    return false;
}

}  // namespace

namespace {

std::string shell_quoted(const char* word)
{
    std::string quoted = "'";
    for (const char* c = word; *c != '\0'; ++c) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one
        // and opens them again: it's becomes 'it'\''s'.
        quoted += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    }
    return quoted + "'";
}

}  // namespace

// An empty CARS_PROGRAM counts as unset.
const char* program_path()
{
    const char* program = std::getenv("CARS_PROGRAM");
    return program != nullptr && *program != '\0' ? program : CARS_BINARY;
}

// The same choice of runner and program as exec_program makes, as text for a shell; the two must
// be changed together.
std::string program_command_line()
{
    const char* program = program_path();
    const char* runner = std::getenv("CARS_RUNNER");
    const bool runs = runner != nullptr && *runner != '\0';
    return (runs ? shell_quoted(runner) + " " : std::string()) + shell_quoted(program);
}

// Returns to nobody: exec replaces the process, or the failure is reported and the child exits.
// The runner is looked up on PATH and gets the program as its one argument; the program itself is
// taken as a path.
[[noreturn]] void exec_program(int report)
{
    const char* program = program_path();
    const char* runner = std::getenv("CARS_RUNNER");
    if (runner != nullptr && *runner != '\0') {
        execlp(runner, runner, program, static_cast<char*>(nullptr));
        report_and_exit(report, "could not run the runner CARS_RUNNER=", runner);
    }
    execl(program, program, static_cast<char*>(nullptr));
    report_and_exit(report, "could not run the program ", program);
}

[[noreturn]] void report_child_failure(int report, const char* what)
{
    report_and_exit(report, what, "");
}

// Empty when the program started: exec closes the child's end of the pipe, and the read finds its
// end with no bytes. The caller must have closed its own copy of the write end, or that end would
// not come.
std::string child_failure(int report, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    child_report r{};
    std::size_t got = 0;
    while (got < sizeof r) {
        pollfd from_child{report, POLLIN, 0};
        const int ready = poll(&from_child, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return system_error("could not wait for the program to start", errno);
        }
        if (ready == 0) {
            return "the program had not started after " + std::to_string(timeout_ms) + " ms";
        }
        const ssize_t n = read(report, reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return system_error("could not read whether the program started", errno);
        }
        if (n == 0) {
            return got == 0 ? "" : "the report of a failed start was cut short";
        }
        got += static_cast<std::size_t>(n);
    }
    // The bytes came raw from a pipe; this bounds them before they are read as a C string.
    r.what[sizeof r.what - 1] = '\0';
    return system_error(r.what, r.error);
}

// CARS_CRLF counts by being set, even when empty.
running_program::running_program(const program_io& io) : crlf_(std::getenv("CARS_CRLF") != nullptr)
{
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int report[2] = {-1, -1};
    std::string failure;
    const auto close_child_ends = [&] {
        for (int* fd : {&in_pipe[0], &out_pipe[1], &err_pipe[1], &report[1]}) {
            close_fd(*fd);
        }
    };
    // Stops at the first pipe that cannot be made; the ends not reached stay -1, which close_fd
    // skips.
    const bool made = (io.in != test_pipe || make_pipe(in_pipe, failure, "standard input")) &&
                      (io.out != test_pipe || make_pipe(out_pipe, failure, "standard output")) &&
                      make_pipe(err_pipe, failure, "standard error") &&
                      make_pipe(report, failure, "the start report");
    // Stored before the check, so that the destructor closes them after a failure too.
    to_ = in_pipe[1];
    from_ = out_pipe[0];
    err_ = err_pipe[0];
    if (!made) {
        close_child_ends();
        close_fd(report[0]);
        fail(failure);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Every source is moved above 2 before any target is set. Had the output pipe's write end
        // been given number 0, for instance, setting up standard input would otherwise overwrite
        // it.
        const int r = above_standard(-1, report[1]);
        const int in = above_standard(r, io.in == test_pipe ? in_pipe[0] : io.in);
        const int out = above_standard(r, io.out == test_pipe ? out_pipe[1] : io.out);
        const int err = above_standard(r, err_pipe[1]);
        set_descriptor(r, err, STDERR_FILENO);
        set_descriptor(r, in, STDIN_FILENO);
        set_descriptor(r, out, STDOUT_FILENO);
        struct sigaction pipe_action {};
        // An ignored signal stays ignored across exec, and so does the signal mask; both are set
        // here so that the program does not inherit the test's.
        pipe_action.sa_handler = io.ignore_sigpipe ? SIG_IGN : SIG_DFL;
        sigemptyset(&pipe_action.sa_mask);
        sigset_t none;
        sigemptyset(&none);
        if (sigaction(SIGPIPE, &pipe_action, nullptr) != 0 ||
            sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
            report_child_failure(r, "could not set the program's signals");
        }
        exec_program(r);
    }
    // Closing the descriptors may change errno.
    const int fork_error = errno;
    // The parent's copies must go before it reads: while it holds a write end, neither the output
    // nor the start report can come to an end.
    close_child_ends();
    if (pid < 0) {
        close_fd(report[0]);
        fail(system_error("could not fork to start the program", fork_error));
        return;
    }
    pid_ = pid;
    // read_into relies on this to return when a pipe is empty, rather than wait.
    for (const int fd : {from_, err_}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    const std::string not_started = child_failure(report[0]);
    close_fd(report[0]);
    if (!not_started.empty()) {
        // pid_ stays set, so a child that failed to start is still reaped.
        fail(not_started);
    }
}

running_program::~running_program()
{
    // Killed first, since reap waits without a limit.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        reap();
    }
    for (int* fd : {&to_, &from_, &err_}) {
        close_fd(*fd);
    }
}

void running_program::fail(const std::string& what)
{
    // Failures add up, joined by "; ", so the first cause stays in front.
    failure_ += (failure_.empty() ? "" : "; ") + what;
    ADD_FAILURE() << what << "\n" << quoted_error(error_output());
}

testing::AssertionResult running_program::write_input(const std::string& bytes, int timeout_ms)
{
    // SIGPIPE held back while writing: a write to a program that has gone fails with EPIPE, and
    // the signal it raised is taken before it is let through.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    // Each write waits for room first and is no larger than a pipe takes whole once it has
    // room, so that no write waits past the deadline.
    std::string failure;
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (std::size_t done = 0; done < bytes.size() && failure.empty();) {
        const std::string what = "could not write " + testing::PrintToString(bytes) +
                                 " to the program after " + std::to_string(done) + " bytes";
        // Once the input is closed to_ is -1, which poll passes over: the wait then lasts until
        // the deadline and ends as a failure.
        pollfd room{to_, POLLOUT, 0};
        const int ready = poll(&room, 1, ms_left(deadline));
        if (ready < 0 && errno != EINTR) {
            failure = system_error(what, errno);
        } else if (ready == 0) {
            failure =
                what + ": the program took no input for " + std::to_string(timeout_ms) + " ms";
        }
        // An interrupted poll leaves failure empty and goes round again with the time that is
        // left; the other cases end the loop.
        if (ready <= 0) {
            continue;
        }
        // With a PIPE_BUF of 4096, 10000 bytes go as 4096, 4096 and 1808.
        const std::size_t chunk = bytes.size() - done < PIPE_BUF ? bytes.size() - done : PIPE_BUF;
        const ssize_t n = write(to_, bytes.data() + done, chunk);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            failure = system_error(what, errno);
        }
    }
    // A zero timeout takes a SIGPIPE already pending and does not wait for one. This must come
    // before the mask is put back, or the signal would be delivered to the test.
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failure.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << failure << "\n" << quoted_error(error_output());
}

void running_program::close_input()
{
    close_fd(to_);
}

// A CR before an LF is the Windows runtime's and is dropped; a CR at the end of what came is
// held back until the next byte shows which it is.
void running_program::take(std::string& into, const char* bytes, std::size_t n, bool& held_cr)
{
    if (!crlf_) {
        into.append(bytes, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // "a\r" and then "\nb" give "a\nb"; "\r\r\n" gives "\r\n", as only the CR right before the
        // LF is dropped.
        if (held_cr && bytes[i] != '\n') {
            into += '\r';
        }
        held_cr = bytes[i] == '\r';
        if (!held_cr) {
            into += bytes[i];
        }
    }
}

// Reads what is there now; false when nothing was, and once the writers have all gone (the
// descriptor is then closed).
bool running_program::read_into(int& fd, std::string& into, bool& held_cr)
{
    if (fd < 0) {
        return false;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            take(into, chunk, static_cast<std::size_t>(n), held_cr);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        if (n < 0) {
            const int error = errno;
            // Closed before fail, which reads standard error again through error_output: with fd
            // at -1 that read returns at once instead of failing in turn without end.
            close_fd(fd);
            fail(system_error("could not read the program's output", error));
            return false;
        }
        close_fd(fd);
        // No byte can follow any more, so the CR held back was one of the program's own.
        if (held_cr) {
            into += '\r';
            held_cr = false;
        }
        return false;
    }
}

void running_program::read_available()
{
    while (read_into(from_, out_, out_held_cr_)) {
    }
    while (read_into(err_, err_text_, err_held_cr_)) {
    }
}

const std::string& running_program::error_output()
{
    while (read_into(err_, err_text_, err_held_cr_)) {
    }
    // A reference to the text itself, which later reads lengthen.
    return err_text_;
}

// False on timeout, on a failed wait and once the output has ended; into is then unchanged.
bool running_program::read_output(std::string& into, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        error_output();  // so that the program never waits on a full pipe there
        read_into(from_, out_, out_held_cr_);
        if (!out_.empty()) {
            into += out_;
            // What is handed over here is gone from out_, so finish reports just the output not
            // yet read.
            out_.clear();
            return true;
        }
        if (from_ < 0) {
            return false;
        }
        // Standard error is watched too, so that the loop wakes to empty it; a closed err_ is -1
        // and is passed over.
        pollfd ends[2] = {{from_, POLLIN, 0}, {err_, POLLIN, 0}};
        const int ready = poll(ends, 2, ms_left(deadline));
        if (ready < 0 && errno != EINTR) {
            fail(system_error("could not wait for the program's output", errno));
            return false;
        }
        if (ready == 0) {
            return false;
        }
    }
}

// True also at the end of the output or on an error: it tells that there is something to act on,
// not that there is text.
bool running_program::output_ready()
{
    if (!out_.empty() || from_ < 0) {
        return true;
    }
    pollfd output{from_, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&output, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

void running_program::reap()
{
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Set even when waiting failed, so that the pid, which the system may give to another process,
    // is not killed or waited for later.
    reaped_ = true;
    if (got == pid_) {
        status_ = status;
    } else {
        fail(system_error("could not wait for the program", errno));
    }
}

program_run running_program::finish(int time_limit_ms)
{
    close_input();
    const auto deadline = clock_type::now() + std::chrono::milliseconds(time_limit_ms);
    // Passed over when nothing was started or the child was reaped already.
    while (pid_ > 0 && !reaped_) {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            status_ = status;
            break;
        }
        if (got < 0 && errno != EINTR) {
            reaped_ = true;  // nothing left to wait for
            fail(system_error("could not wait for the program", errno));
            break;
        }
        const int left = ms_left(deadline);
        if (left == 0) {
            kill(pid_, SIGKILL);
            reap();
            // Replaces the status of our own SIGKILL, so that killed_by does not take a timeout
            // for the program's death by that signal.
            status_ = -1;
            read_available();
            fail("the program was still running after " + std::to_string(time_limit_ms) +
                 " ms and was killed");
            break;
        }
        // Woken by output, or at most a moment later to look whether it has ended.
        pollfd ends[2] = {{from_, POLLIN, 0}, {err_, POLLIN, 0}};
        // With 7 ms left it waits at most 7, otherwise at most 20. Pipes that have ended are
        // closed by read_available and do not wake it again.
        if (poll(ends, 2, left < 20 ? left : 20) > 0) {
            read_available();
        }
    }
    // What it wrote before it ended is in the pipes now; whatever still holds them open (a
    // runner's server, say) is not waited for.
    read_available();
    program_run run;
    run.out = out_;
    // Still held when another process keeps the pipe open, as read_into then saw no end.
    if (out_held_cr_) {
        run.out += '\r';
    }
    run.err = err_text_;
    if (err_held_cr_) {
        run.err += '\r';
    }
    run.status = status_;
    run.failure = failure_;
    return run;
}

std::ostream& operator<<(std::ostream& out, const program_run& run)
{
    if (!run.failure.empty()) {
        out << "the run failed: " << run.failure << "; ";
    }
    // Tested before the wait macros, which would read -1 as if it were a real status.
    if (run.status == -1) {
        out << "it did not end by itself";
    } else if (WIFEXITED(run.status)) {
        out << "it exited with status " << WEXITSTATUS(run.status);
    } else if (WIFSIGNALED(run.status)) {
        out << "it was killed by signal " << WTERMSIG(run.status) << " ("
            << strsignal(WTERMSIG(run.status)) << ")";
    } else {
        out << "its wait status is " << run.status;
    }
    return out << "; " << quoted_error(run.err);
}

testing::AssertionResult exited_with(const program_run& run, int code)
{
    // A run with any recorded failure does not pass, even if its exit status matches.
    if (run.failure.empty() && run.status != -1 && WIFEXITED(run.status) &&
        WEXITSTATUS(run.status) == code) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected exit status " << code << ", but " << run;
}

testing::AssertionResult killed_by(const program_run& run, int sig)
{
    if (run.failure.empty() && run.status != -1 && WIFSIGNALED(run.status) &&
        WTERMSIG(run.status) == sig) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "expected death by signal " << sig << " (" << strsignal(sig) << "), but " << run;
}

// Returns a descriptor the caller must close, or -1 after a test failure.
int script_file(const std::string& script)
{
    char path[] = "/tmp/cars-script-XXXXXX";
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << system_error("could not make a script file", errno);
        return -1;
    }
    // The file lives on while a descriptor is open, and nothing is left in /tmp however the test
    // ends.
    unlink(path);
    for (std::size_t done = 0; done < script.size();) {
        const ssize_t n = write(fd, script.data() + done, script.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of nothing counts as a failure too, or the loop might not end.
        if (n <= 0) {
            ADD_FAILURE() << system_error("could not write the script file", errno);
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    // The child's copy shares this offset; left at the end of the script, it would give the
    // program an empty input.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        ADD_FAILURE() << system_error("could not rewind the script file", errno);
        close(fd);
        return -1;
    }
    return fd;
}

program_run run_program(const program_io& io)
{
    running_program program(io);
    return program.finish();
}

program_run run_program(const std::string& script)
{
    const int fd = script_file(script);
    if (fd < 0) {
        program_run run;
        // Marks the run as failed, so that exited_with and killed_by both reject it.
        run.failure = "no script file";
        return run;
    }
    program_io io;
    io.in = fd;
    running_program program(io);
    // The child got its own copy at fork, so the test's can go.
    close(fd);
    return program.finish();
}
