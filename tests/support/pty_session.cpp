#include "pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include "proc.h"
#include "run_program.h"
#include "terminfo_entries.h"
#include "text/keys.h"

namespace {

using clock_type = std::chrono::steady_clock;
using job = pty_start::job;

// How long the test waits for a step of the start (a job's report) or for a key to be taken.
constexpr int step_ms = 5000;

std::string system_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool by_a_shell(const pty_start& how)
{
    return how.run == job::shell_foreground || how.run == job::shell_background;
}

bool orphaned(const pty_start& how)
{
    return how.run == job::orphan_background || how.run == job::orphan_foreground;
}

// In the program's own process, just before it is started: the signals as its parent leaves
// them, which exec keeps (ignored, blocked and pending alike).
void leave_signals(const pty_start& how)
{
    if (how.sighup_ignored) {
        std::signal(SIGHUP, SIG_IGN);
    }
    if (how.sigttin_ignored) {
        std::signal(SIGTTIN, SIG_IGN);
    }
    if (how.sigcont_blocked || how.sigcont_pending) {
        sigset_t held{};
        sigemptyset(&held);
        sigaddset(&held, SIGCONT);
        sigprocmask(SIG_BLOCK, &held, nullptr);
    }
    if (how.sigcont_pending) {
        std::raise(SIGCONT);
    }
}

// A shell's part: the program as a job in a process group of its own, this process its parent,
// taking the terminal back whenever the job stops and obeying commands from the test. The job
// reports on started if it cannot start the program.
[[noreturn]] void run_shell(const pty_start& how, int report, int commands, int started)
{
    const bool foreground = how.run == job::shell_foreground;
    termios shell_mode{};
    tcgetattr(STDIN_FILENO, &shell_mode);
    std::signal(SIGTTOU, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
        close(report);
        close(commands);
        setpgid(0, 0);
        if (foreground) {
            tcsetpgrp(STDIN_FILENO, getpid());
        }
        std::signal(SIGTTOU, SIG_DFL);
        leave_signals(how);
        exec_program(started);
    }
    if (child < 0) {
        report_child_failure(started, "the shell could not fork the job");
    }
    close(started);  // the job's copy closes as it starts the program
    setpgid(child, child);
    if (foreground) {
        tcsetpgrp(STDIN_FILENO, child);
    }
    if (write(report, &child, sizeof child) != static_cast<ssize_t>(sizeof child)) {
        _exit(126);
    }
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(child, &status, WUNTRACED | WNOHANG);
        if (changed == child && WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            if (how.shell_puts_its_settings_back) {
                tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_mode);
            }
            const char notice[] = "\n[stopped]\n";  // as shell_stop_notice once output is processed
            (void)!write(STDOUT_FILENO, notice, sizeof notice - 1);
        } else if (changed == child) {
            if (WIFSIGNALED(status)) {
                std::signal(WTERMSIG(status), SIG_DFL);
                std::raise(WTERMSIG(status));
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        }
        pollfd test{commands, POLLIN, 0};
        char command = 0;
        if (poll(&test, 1, 5) > 0 && read(commands, &command, 1) == 1) {
            if (command == 'f') {
                tcsetpgrp(STDIN_FILENO, child);
            }
            kill(-child, SIGCONT);
        }
    }
}

// A job whose process group is orphaned: started by a process that leaves at once, so that its
// parent is no longer in the terminal's session (the test, its reaper). The session's leader
// stays: it holds the terminal, or gives it to the job and takes it back when told, without
// stopping it, as a shell that is gone cannot.
[[noreturn]] void run_orphan(const pty_start& how, int report, int commands, int started)
{
    std::signal(SIGTTOU, SIG_IGN);
    const pid_t starter = fork();
    if (starter == 0) {
        setpgid(0, 0);
        if (how.run == job::orphan_foreground) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
        const pid_t starter_itself = getpid();
        const pid_t child = fork();
        if (child == 0) {
            close(report);
            close(commands);
            std::signal(SIGTTOU, SIG_DFL);
            // Started only once orphaned, its starter gone: else a stop could still take effect,
            // and the orphaning that follows would end it by the kernel's own SIGHUP.
            while (getppid() == starter_itself) {
                sched_yield();
            }
            leave_signals(how);
            exec_program(started);
        }
        if (write(report, &child, sizeof child) != static_cast<ssize_t>(sizeof child)) {
            _exit(126);
        }
        _exit(0);
    }
    close(started);
    close(report);
    while (waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (char command = 0;;) {
        if (read(commands, &command, 1) == 1 && command == 't') {
            tcsetpgrp(STDIN_FILENO, getpgrp());  // the terminal taken back, the job running on
        } else {
            pause();
        }
    }
}

// The job's process id, as its shell or its starter reports it within timeout_ms; -1 and why.
pid_t reported_job(int report, int timeout_ms, std::string& why)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    pid_t pid = -1;
    std::size_t got = 0;
    while (got < sizeof pid) {
        pollfd from{report, POLLIN, 0};
        const int ready = poll(&from, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            why = ready == 0 ? "no report of the job within " + std::to_string(timeout_ms) + " ms"
                             : system_error("could not wait for the job's report");
            return -1;
        }
        const ssize_t n = read(report, reinterpret_cast<char*>(&pid) + got, sizeof pid - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n == 0 ? "the job's report ended early" : system_error("could not read it");
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return pid;
}

// This process reaps the orphans below it while a session needs it to, and only then.
int reaping_sessions = 0;

bool become_a_reaper()
{
    if (reaping_sessions == 0 && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        return false;
    }
    ++reaping_sessions;
    return true;
}

}  // namespace

pty_session::pty_session(const pty_start& how)
{
    const bool shell = by_a_shell(how);
    const bool orphan = orphaned(how);
    const bool to_pipe = how.io == pty_start::descriptors::output_to_pipe;
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int started[2] = {-1, -1};
    int master = -1;
    int terminal = -1;
    const auto close_all = [&] {
        for (const int fd : {report[0], report[1], commands[0], commands[1], out_pipe[0],
                             out_pipe[1], started[0], started[1], terminal, master}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    const auto give_up = [&](const char* what) {
        ADD_FAILURE() << system_error(what);
        close_all();
    };
    if ((shell || orphan) && (pipe(report) != 0 || pipe(commands) != 0)) {
        give_up("could not make the pipes to the shell");
        return;
    }
    if (to_pipe && pipe(out_pipe) != 0) {
        give_up("could not make the pipe for the program's output");
        return;
    }
    if (pipe2(started, O_CLOEXEC) != 0) {
        give_up("could not make the pipe for the start report");
        return;
    }
    if (openpty(&master, &terminal, nullptr, how.settings, how.size) != 0) {
        give_up("could not open a pseudo-terminal");
        return;
    }
    tcgetattr(master, &at_start_);  // before the program can change anything
    if (how.line_mode_locked) {
        termios lock{};
        lock.c_lflag = ICANON | ECHO;  // the bits set here cannot be changed
        locked_ = ioctl(terminal, TIOCSLCKTRMIOS, &lock) == 0;
    }
    // The orphan's end comes here, to be told; not where the system (or an emulator) has no
    // reapers of orphans, and the orphan would end unseen: then nothing is started.
    if (orphan) {
        reaps_orphans_ = become_a_reaper();
        if (!reaps_orphans_) {
            close_all();
            return;
        }
    }
    child_ = fork();
    if (child_ < 0) {
        give_up("could not fork to start the program at a terminal");
        return;
    }
    if (child_ == 0) {
        close(master);
        close(started[0]);
        if (login_tty(terminal) != 0) {
            report_child_failure(started[1], "could not make the terminal the program's");
        }
        if (how.term != nullptr) {
            setenv("TERM", how.term, 1);
        } else {
            unsetenv("TERM");
        }
        setenv("LC_ALL", how.locale, 1);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        switch (how.io) {
        case pty_start::descriptors::terminal:
            break;
        case pty_start::descriptors::non_blocking:
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
            break;
        case pty_start::descriptors::input_write_only: {
            const int for_writing = open(ttyname(STDOUT_FILENO), O_WRONLY);
            dup2(for_writing, STDIN_FILENO);
            close(for_writing);
            break;
        }
        case pty_start::descriptors::output_to_pipe:
            std::signal(SIGPIPE, SIG_IGN);
            dup2(out_pipe[1], STDOUT_FILENO);
            close(out_pipe[0]);
            close(out_pipe[1]);
            break;
        }
        if (shell || orphan) {
            close(report[0]);
            close(commands[1]);
            if (shell) {
                run_shell(how, report[1], commands[0], started[1]);
            }
            run_orphan(how, report[1], commands[0], started[1]);
        }
        leave_signals(how);
        exec_program(started[1]);
    }
    close(terminal);
    close(started[1]);
    program_ = child_;
    if (to_pipe) {
        close(out_pipe[1]);
    }
    driver_.attach(master, to_pipe ? out_pipe[0] : -1);
    driver_.leave_out_the_measuring();
    if (shell || orphan) {
        close(report[1]);
        close(commands[0]);
        shell_ = commands[1];
        std::string why;
        program_ = reported_job(report[0], step_ms, why);
        if (program_ < 0) {
            ADD_FAILURE() << "the shell did not report the job it started: " << why;
        }
        close(report[0]);
    }
    waited_ = orphan ? program_ : child_;
    const std::string not_started = child_failure(started[0]);
    close(started[0]);
    if (!not_started.empty()) {
        ADD_FAILURE() << "could not start the program at a terminal: " << not_started;
    }
}

pty_session::~pty_session()
{
    // An orphan is waited for itself; the session's leader that held its terminal stays till now.
    const bool orphan = waited_ > 0 && waited_ != child_;
    if (!reaped_ && program_ > 0) {
        kill(program_, SIGKILL);
        if (orphan) {
            while (waitpid(program_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if ((!reaped_ || orphan) && child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (shell_ >= 0) {
        close(shell_);
    }
    if (reaps_orphans_ && !stop_being_a_reaper()) {
        ADD_FAILURE() << system_error("could not stop reaping orphans");
    }
}

bool pty_session::stop_being_a_reaper()
{
    reaps_orphans_ = false;
    return --reaping_sessions > 0 || prctl(PR_SET_CHILD_SUBREAPER, 0) == 0;
}

void pty_session::tell_shell(char command)
{
    if (shell_ < 0) {
        ADD_FAILURE() << "fg or bg, but the program was not started by a shell";
        return;
    }
    // One byte, far below what the pipe holds: the write never waits.
    ssize_t n = 0;
    while ((n = write(shell_, &command, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) {
        ADD_FAILURE() << system_error("could not tell the shell to continue the job");
    }
}

namespace {

// The keys of a text, as the program reads them: a sequence or a character whole.
std::vector<std::string> keys_of(const std::string& text)
{
    std::vector<std::string> keys;
    cars::key_decoder decoder;
    std::string key;
    for (std::size_t i = 0; i < text.size();) {
        const cars::decoded d = cars::decode_byte(decoder, static_cast<unsigned char>(text[i]));
        if (d.status == cars::decode_status::key_then_again) {
            keys.push_back(key);
            key.clear();
            continue;
        }
        key += text[i++];
        if (d.status == cars::decode_status::key) {
            keys.push_back(key);
            key.clear();
        }
    }
    if (!key.empty()) {
        keys.push_back(key);
    }
    return keys;
}

bool sleeps_for_input(pid_t pid)
{
    const std::string function = proc::wchan(pid);
    return proc::state(pid) == 'S' && (function.find("select") != std::string::npos ||
                                       function.find("poll") != std::string::npos);
}

bool gone(pid_t pid)
{
    const char state = proc::state(pid);
    return state == 0 || state == 'Z';
}

}  // namespace

bool pty_session::type(const std::string& keys)
{
    for (const std::string& k : keys_of(keys)) {
        const long long reads = proc::io_count(program_, "syscr");
        const long long writes = proc::io_count(program_, "syscw");
        if (!send(k)) {
            return false;
        }
        // A lone Esc is a key only once nothing followed it in time: what it writes tells.
        const bool lone_escape = k == "\x1b";
        const bool taken = driver_.read_until(
            [&] {
                return gone(program_) ||
                       (proc::io_count(program_, "syscr") >=
                            reads + static_cast<long long>(k.size()) &&
                        (!lone_escape || proc::io_count(program_, "syscw") > writes) &&
                        sleeps_for_input(program_));
            },
            step_ms);
        if (!taken) {
            ADD_FAILURE() << "the program did not take the key " << testing::PrintToString(k)
                          << " within " << step_ms << " ms; state "
                          << (proc::state(program_) != 0 ? proc::state(program_) : '-')
                          << ", asleep in \"" << proc::wchan(program_) << "\"";
            return false;
        }
        if (gone(program_)) {
            return true;  // ended by the key
        }
    }
    return true;
}

bool pty_session::send(const std::string& keys)
{
    if (auto sent = driver_.send(keys); !sent) {
        ADD_FAILURE() << sent.message();
        return false;
    }
    return true;
}

bool pty_session::send_signal_unless_gone(int sig)
{
    if (program_ > 0 && kill(program_, sig) != 0 && errno != ESRCH) {
        ADD_FAILURE() << system_error("could not send signal " + std::to_string(sig));
        return false;
    }
    return program_ > 0;
}

bool pty_session::send_signal(int sig)
{
    if (program_ <= 0) {
        ADD_FAILURE() << "no program to send signal " << sig << " to";
        return false;
    }
    if (kill(program_, sig) != 0) {
        ADD_FAILURE() << system_error("could not send signal " + std::to_string(sig));
        return false;
    }
    return true;
}

void pty_session::take_terminal()
{
    const pid_t group = program_ > 0 ? getpgid(program_) : -1;
    tell_shell('t');
    if (group <= 0 ||
        !proc::holds_within(step_ms, [&] { return tcgetpgrp(driver_.master()) != group; })) {
        ADD_FAILURE() << "the terminal was not taken from the job within " << step_ms << " ms";
    }
}

void pty_session::fg()
{
    tell_shell('f');
}

void pty_session::bg()
{
    tell_shell('b');
}

bool pty_session::expect_requests(int count, int timeout_ms)
{
    return driver_.read_until([&] { return driver_.requests() >= count; }, timeout_ms);
}

void pty_session::answer_reports_as(screen_model::glyph_drawing drawing)
{
    driver_.answer_reports_as(80, drawing);
}

bool pty_session::expect(const std::string& text, int timeout_ms)
{
    return driver_.expect(text, timeout_ms);
}

bool pty_session::expect_next(const std::string& text, int timeout_ms)
{
    return driver_.expect_next(text, timeout_ms);
}

bool pty_session::waits_after(const std::string& text, int timeout_ms)
{
    return driver_.expect(text, timeout_ms) && waits_for_a_key(program_, timeout_ms);
}

std::string pty_session::drain(int quiet_ms)
{
    return driver_.drain(quiet_ms);
}

int pty_session::wait_exit(int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    do {
        int status = 0;
        if (waited_ > 0 && waitpid(waited_, &status, WNOHANG) == waited_) {
            reaped_ = true;
            while (driver_.read_some(0)) {  // what it wrote last may still be on its way
            }
            return status;
        }
        driver_.read_some(10);
    } while (ms_left(deadline) > 0);
    return -1;
}

std::size_t pty_session::fill_output(std::size_t room)
{
    const int master = driver_.master();
    const int terminal = open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (terminal < 0) {
        ADD_FAILURE() << "cannot open the terminal's own side: " << std::strerror(errno);
        return 0;
    }
    const std::string filler(4096, 'f');
    std::size_t written = 0;
    // Full once the terminal's own line buffer on this side holds its most (N_TTY_BUF_SIZE less
    // one) and no more is taken: the system moves bytes into it only after a write returns.
    const auto deadline = clock_type::now() + std::chrono::milliseconds(step_ms);
    int queued = 0;
    while (queued < 4095 && ms_left(deadline) > 0) {
        const ssize_t n = write(terminal, filler.data(), filler.size());
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            ADD_FAILURE() << "cannot fill the terminal: " << std::strerror(errno);
            break;
        } else if (n < 0 && errno == EAGAIN) {
            ioctl(master, FIONREAD, &queued);
            sched_yield();
        }
    }
    close(terminal);
    if (queued < 4095) {
        ADD_FAILURE() << "the terminal was not full within " << step_ms << " ms: it holds "
                      << queued << " bytes";
    }
    // Read back only room bytes of the filler: that much space is left.
    std::size_t taken = 0;
    char chunk[4096];
    while (taken < room) {
        const std::size_t want = room - taken < sizeof chunk ? room - taken : sizeof chunk;
        const ssize_t n = read(master, chunk, want);
        if (n <= 0) {
            break;
        }
        taken += static_cast<std::size_t>(n);
    }
    driver_.pass_over(std::string(taken, 'f'));
    return written - taken;
}

void pty_session::write_from_elsewhere(const std::string& text)
{
    const int terminal = open(ptsname(driver_.master()), O_WRONLY | O_NOCTTY);
    if (terminal < 0) {
        ADD_FAILURE() << system_error("cannot open the terminal's own side");
        return;
    }
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(terminal, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ADD_FAILURE() << system_error("cannot write on the terminal");
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    close(terminal);
}

void pty_session::resize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (ioctl(driver_.master(), TIOCSWINSZ, &size) != 0) {
        ADD_FAILURE() << "cannot set the terminal's size: " << std::strerror(errno);
    }
}

termios pty_session::settings() const
{
    termios now{};
    tcgetattr(driver_.master(), &now);
    return now;
}

bool pty_session::in_single_key_mode() const
{
    return (settings().c_lflag & (ICANON | ECHO)) == 0;
}

bool pty_session::lock_line_mode()
{
    termios lock{};
    lock.c_lflag = ICANON | ECHO;  // the bits set here cannot be changed
    return ioctl(driver_.master(), TIOCSLCKTRMIOS, &lock) == 0;
}

void pty_session::set_settings(const termios& to)
{
    if (tcsetattr(driver_.master(), TCSANOW, &to) != 0) {
        ADD_FAILURE() << system_error("could not set the terminal's settings");
    }
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

char process_state(pid_t pid)
{
    return proc::state(pid);
}

bool takes_its_signals(pid_t pid, int timeout_ms)
{
    return proc::holds_within(timeout_ms, [pid] {
        const proc::signal_sets sets = proc::signals(pid);
        return sets.read && sets.pending == 0 && proc::state(pid) == 'S';
    });
}

bool waits_in_poll(pid_t pid, int timeout_ms)
{
    return proc::holds_within(timeout_ms,
                              [pid] { return proc::wchan(pid).find("poll") != std::string::npos; });
}

bool waits_for_a_key(pid_t pid, int timeout_ms)
{
    return proc::holds_within(timeout_ms, [pid] { return sleeps_for_input(pid); });
}

bool reaches_state(pid_t pid, char state, int timeout_ms)
{
    return proc::holds_within(timeout_ms,
                              [pid, state] { return pid > 0 && proc::state(pid) == state; });
}

std::optional<std::string> tput_clear(const char* term)
{
    const tput_run run = run_tput({"-x", "-T", term, "clear"});
    if (run.status == -1 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) == 127) {
        return std::nullopt;
    }
    return run.out;
}
