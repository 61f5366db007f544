#include "pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

#include "run_program.h"
#include "terminfo_entries.h"
#include "text/keys.h"
#include "text/width_probes.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Bytes for a failure message: the first of many, the last of a long screen.
std::string head(const std::string& bytes)
{
    return bytes.size() <= 100 ? testing::PrintToString(bytes)
                               : testing::PrintToString(bytes.substr(0, 100)) + "... (" +
                                     std::to_string(bytes.size()) + " bytes)";
}

std::string tail(const std::string& bytes)
{
    return bytes.size() <= 300 ? testing::PrintToString(bytes)
                               : "..." + testing::PrintToString(bytes.substr(bytes.size() - 300));
}

std::string system_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A shell's part: the program as a job in a process group of its own, this process its parent,
// taking the terminal back whenever the job stops and obeying commands from the test. The job
// reports on started if it cannot start the program.
[[noreturn]] void run_shell(bool foreground, bool restores, bool ignores_sigttin, int report,
                            int commands, int started)
{
    termios shell_mode{};
    tcgetattr(STDIN_FILENO, &shell_mode);
    std::signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        close(report);
        close(commands);
        setpgid(0, 0);
        if (foreground) {
            tcsetpgrp(STDIN_FILENO, getpid());
        }
        std::signal(SIGTTOU, SIG_DFL);
        if (ignores_sigttin) {
            std::signal(SIGTTIN, SIG_IGN);
        }
        exec_program(started);
    }
    if (job < 0) {
        report_child_failure(started, "the shell could not fork the job");
    }
    close(started);  // the job's copy closes as it starts the program
    setpgid(job, job);
    if (foreground) {
        tcsetpgrp(STDIN_FILENO, job);
    }
    if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
        _exit(126);
    }
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(job, &status, WUNTRACED | WNOHANG);
        if (changed == job && WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            if (restores) {
                tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_mode);
            }
            const char notice[] = "\n[stopped]\n";  // as shell_stop_notice once output is processed
            (void)!write(STDOUT_FILENO, notice, sizeof notice - 1);
        } else if (changed == job) {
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
                tcsetpgrp(STDIN_FILENO, job);
            }
            kill(-job, SIGCONT);
        }
    }
}

// A job whose process group is orphaned: started by a process that leaves at once, so that its
// parent is no longer in the terminal's session (the test, its reaper). The session's leader
// stays: it holds the terminal, or gives it to the job and takes it back when told, without
// stopping it, as a shell that is gone cannot.
struct orphan_start {
    bool foreground;        // given the terminal
    bool continue_pending;  // started with a SIGCONT held back
    bool ignores_sigttin;
};

[[noreturn]] void run_orphan(orphan_start how, int report, int commands, int started)
{
    std::signal(SIGTTOU, SIG_IGN);
    int pid_pipe[2];
    if (pipe(pid_pipe) != 0) {
        report_child_failure(started, "could not make the orphan's pipe");
    }
    const pid_t starter = fork();
    if (starter == 0) {
        close(pid_pipe[0]);
        setpgid(0, 0);
        if (how.foreground) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
        const pid_t starter_itself = getpid();
        const pid_t job = fork();
        if (job == 0) {
            close(report);
            close(pid_pipe[1]);
            std::signal(SIGTTOU, SIG_DFL);
            // Started only once orphaned, its starter gone: else a stop could still take effect,
            // and the orphaning that follows would end it by the kernel's own SIGHUP.
            while (getppid() == starter_itself) {
                sched_yield();
            }
            if (how.ignores_sigttin) {
                std::signal(SIGTTIN, SIG_IGN);
            }
            if (how.continue_pending) {  // blocked and pending, as exec keeps both
                sigset_t held{};
                sigemptyset(&held);
                sigaddset(&held, SIGCONT);
                sigprocmask(SIG_BLOCK, &held, nullptr);
                std::raise(SIGCONT);
            }
            exec_program(started);
        }
        if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
            _exit(126);
        }
        _exit(0);
    }
    close(pid_pipe[1]);
    close(pid_pipe[0]);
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

}  // namespace

pty_session::pty_session(start how, const char* term, const termios* settings, const winsize* size)
{
    const bool trusting = how == start::as_job_of_a_trusting_shell;
    const bool ignores_sigttin = how == start::background_ignoring_sigttin;
    const bool background = how == start::in_background || ignores_sigttin;
    const bool orphan_in_foreground = how == start::orphaned_in_foreground ||
                                      how == start::orphaned_in_foreground_ignoring_sighup;
    const bool continue_pending = how == start::orphaned_in_background_with_sigcont_pending;
    const bool orphan_ignoring_sigttin = how == start::orphaned_in_background_ignoring_sigttin;
    const bool orphan = how == start::orphaned_in_background ||
                        how == start::orphaned_in_background_ignoring_sighup || continue_pending ||
                        orphan_ignoring_sigttin || orphan_in_foreground;
    const bool continue_blocked = how == start::as_job_with_sigcont_blocked;
    const bool shell = how == start::as_job || continue_blocked || background || trusting;
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int started[2] = {-1, -1};
    int terminal = -1;
    const auto give_up = [&](const char* what) {
        ADD_FAILURE() << system_error(what);
        for (const int fd : {report[0], report[1], commands[0], commands[1], out_pipe[0],
                             out_pipe[1], started[0], started[1], terminal}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    if ((shell || orphan) && (pipe(report) != 0 || pipe(commands) != 0)) {
        give_up("could not make the pipes to the shell");
        return;
    }
    if (how == start::output_to_pipe && pipe(out_pipe) != 0) {
        give_up("could not make the pipe for the program's output");
        return;
    }
    if (pipe2(started, O_CLOEXEC) != 0) {
        give_up("could not make the pipe for the start report");
        return;
    }
    if (openpty(&master_, &terminal, nullptr, settings, size) != 0) {
        give_up("could not open a pseudo-terminal");
        return;
    }
    tcgetattr(master_, &at_start_);  // before the program can change anything
    if (how == start::line_mode_locked) {
        termios lock{};
        lock.c_lflag = ICANON | ECHO;  // the bits set here cannot be changed
        locked_ = ioctl(terminal, TIOCSLCKTRMIOS, &lock) == 0;
    }
    if (orphan) {
        // The orphan's end comes here, to be told; not where the system (or an emulator) has
        // no reapers of orphans, and the orphan would end unseen.
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
            close(terminal);
            for (const int fd : {report[0], report[1], started[0], started[1]}) {
                close(fd);
            }
            return;
        }
        reaps_orphans_ = true;
    }
    child_ = fork();
    if (child_ < 0) {
        give_up("could not fork to start the program at a terminal");
        return;
    }
    if (child_ == 0) {
        close(master_);
        close(started[0]);
        if (login_tty(terminal) != 0) {
            report_child_failure(started[1], "could not make the terminal the program's");
        }
        if (term != nullptr) {
            setenv("TERM", term, 1);
        } else {
            unsetenv("TERM");
        }
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (how == start::ignore_sighup || how == start::orphaned_in_foreground_ignoring_sighup ||
            how == start::orphaned_in_background_ignoring_sighup) {
            std::signal(SIGHUP, SIG_IGN);
        }
        if (how == start::non_blocking) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (how == start::input_write_only) {
            const int for_writing = open(ttyname(STDOUT_FILENO), O_WRONLY);
            dup2(for_writing, STDIN_FILENO);
            close(for_writing);
        }
        if (how == start::output_to_pipe) {
            std::signal(SIGPIPE, SIG_IGN);
            dup2(out_pipe[1], STDOUT_FILENO);
            close(out_pipe[0]);
            close(out_pipe[1]);
        }
        if (continue_blocked) {  // for the shell's job, which inherits the mask through exec
            sigset_t held{};
            sigemptyset(&held);
            sigaddset(&held, SIGCONT);
            sigprocmask(SIG_BLOCK, &held, nullptr);
        }
        if (shell) {
            close(report[0]);
            close(commands[1]);
            run_shell(!background, !trusting, ignores_sigttin, report[1], commands[0], started[1]);
        }
        if (orphan) {
            close(report[0]);
            close(commands[1]);
            run_orphan({orphan_in_foreground, continue_pending, orphan_ignoring_sigttin}, report[1],
                       commands[0], started[1]);
        }
        exec_program(started[1]);
    }
    close(terminal);
    close(started[1]);
    program_ = child_;
    output_ = master_;
    if (how == start::output_to_pipe) {
        close(out_pipe[1]);
        output_ = out_pipe[0];
    }
    if (shell || orphan) {
        close(report[1]);
        close(commands[0]);
        shell_ = commands[1];
        ssize_t n = 0;
        while ((n = read(report[0], &program_, sizeof program_)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof program_)) {
            program_ = -1;
            ADD_FAILURE() << "the shell did not report the job it started";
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
    for (const int fd : {master_, shell_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (output_ >= 0 && output_ != master_) {
        close(output_);
    }
}

void pty_session::tell_shell(char command)
{
    if (shell_ < 0) {
        ADD_FAILURE() << "fg or bg, but the program was not started by a shell";
        return;
    }
    ssize_t n = 0;
    while ((n = write(shell_, &command, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) {
        ADD_FAILURE() << system_error("could not tell the shell to continue the job");
    }
}

namespace {

// What /proc/PID/io counts of the process: its read or its write calls so far; -1 once it is gone.
long long io_calls(pid_t pid, const char* which)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    const std::string name = std::string(which) + ":";
    for (std::string line; std::getline(io, line);) {
        if (line.rfind(name, 0) == 0) {
            return std::stoll(line.substr(name.size()));
        }
    }
    return -1;
}

// Whether the process sleeps waiting for its terminal, as the program does for a key.
bool waits_for_input(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string function;
    return process_state(pid) == 'S' && std::getline(wchan, function) &&
           (function.find("select") != std::string::npos ||
            function.find("poll") != std::string::npos);
}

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

}  // namespace

bool pty_session::type(const std::string& keys)
{
    for (const std::string& k : keys_of(keys)) {
        const long long reads = io_calls(program_, "syscr");
        const long long writes = io_calls(program_, "syscw");
        if (!send(k)) {
            return false;
        }
        // A lone Esc is a key only once nothing followed it in time: what it writes tells.
        const bool lone_escape = k == "\x1b";
        const auto deadline = clock_type::now() + std::chrono::milliseconds(5000);
        while (io_calls(program_, "syscr") < reads + static_cast<long long>(k.size()) ||
               (lone_escape && io_calls(program_, "syscw") <= writes) ||
               !waits_for_input(program_)) {
            if (process_state(program_) == 0 || process_state(program_) == 'Z') {
                return true;  // ended by the key
            }
            if (ms_left(deadline) == 0) {
                ADD_FAILURE() << "the program did not take the key " << testing::PrintToString(k)
                              << " within 5 s";
                return false;
            }
            read_some(1);
        }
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
    const pid_t job = program_ > 0 ? getpgid(program_) : -1;
    tell_shell('t');
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    while (job > 0 && tcgetpgrp(master_) == job && ms_left(deadline) > 0) {
        usleep(1000);
    }
    if (job <= 0 || tcgetpgrp(master_) == job) {
        ADD_FAILURE() << "the terminal was not taken from the job";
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

// Reads what the program writes while keys go in, so that neither side waits on a full buffer.
bool pty_session::send(const std::string& keys)
{
    if (master_ < 0) {
        ADD_FAILURE() << "keys sent with no terminal: " << head(keys);
        return false;
    }
    for (std::size_t done = 0; done < keys.size();) {
        pollfd ends[2] = {{master_, POLLOUT, 0}, {output_, POLLIN, 0}};
        const int ready = poll(ends, 2, 5000);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            ADD_FAILURE() << (ready == 0 ? "the terminal took no key for 5 s"
                                         : system_error("could not wait for the terminal"))
                          << "; sent " << done << " of " << head(keys)
                          << "; the screen so far: " << tail(seen_);
            return false;
        }
        if ((ends[1].revents & POLLIN) != 0) {
            read_some(0);
        }
        if ((ends[0].revents & POLLOUT) != 0) {
            const std::size_t chunk = keys.size() - done < 256 ? keys.size() - done : 256;
            const ssize_t n = write(master_, keys.data() + done, chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                ADD_FAILURE() << system_error("could not write keys to the terminal") << "; sent "
                              << done << " of " << head(keys);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    return true;
}

namespace {

constexpr const char* width_request = "\x1b[6n";

}  // namespace

bool pty_session::expect_requests(int count, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (requests_ < count) {
        if (!read_some(ms_left(deadline))) {
            return false;
        }
    }
    return true;
}

void pty_session::answer_reports_as(screen_model::glyph_drawing drawing)
{
    answering_ = screen_model(80, true, 0, drawing);
}

bool pty_session::read_some(int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd program_output{output_, POLLIN, 0};
        const int ready = poll(&program_output, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // EIO once the program and the terminal are gone
        }
        seen_.append(chunk, static_cast<std::size_t>(n));
        answer_requests(std::string(chunk, static_cast<std::size_t>(n)));
        return true;
    }
}

void pty_session::answer_requests(const std::string& output)
{
    answering_.feed(output);
    const std::string reports = answering_.take_reports();
    for (std::size_t at = reports.find('R'); at != std::string::npos;
         at = reports.find('R', at + 1)) {
        ++requests_;
    }
    if (withhold_) {
        withheld_ += reports;
    } else if (!reports.empty() && output_ == master_) {
        (void)!write(master_, reports.data(), reports.size());
    }
    if (!measured_ && !seen_.empty() && seen_[0] != '\r') {
        measured_ = true;  // the program began with something else: it measured nothing
    }
    if (!measured_) {
        // The measuring ends with its last request and the carriage return after it.
        std::size_t end = 0;
        for (int i = 0; i < cars::width_probe_count; ++i) {
            end = seen_.find(width_request, end);
            if (end == std::string::npos) {
                return;
            }
            end += std::string(width_request).size();
        }
        if (end < seen_.size() && seen_[end] == '\r') {
            matched_ = end + 1;
            measured_ = true;
        }
    }
}

bool pty_session::expect(const std::string& text, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const std::size_t at = seen_.find(text, matched_);
        if (at != std::string::npos) {
            matched_ = at + text.size();
            return true;
        }
        if (!read_some(ms_left(deadline))) {
            return false;
        }
    }
}

bool pty_session::expect_next(const std::string& text, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.size() < matched_ + text.size()) {
        if (!read_some(ms_left(deadline))) {
            return false;
        }
    }
    if (seen_.compare(matched_, text.size(), text) != 0) {
        return false;
    }
    matched_ += text.size();
    return true;
}

std::string pty_session::drain(int quiet_ms)
{
    while (read_some(quiet_ms)) {
    }
    std::string fresh = seen_.substr(matched_);
    matched_ = seen_.size();
    return fresh;
}

int pty_session::wait_exit(int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    do {
        int status = 0;
        if (waited_ > 0 && waitpid(waited_, &status, WNOHANG) == waited_) {
            reaped_ = true;
            while (output_ >= 0 && read_some(0)) {  // what it wrote last may still be on its way
            }
            return status;
        }
        if (output_ < 0 || !read_some(10)) {
            usleep(10000);
        }
    } while (ms_left(deadline) > 0);
    return -1;
}

void pty_session::close_terminal()
{
    if (output_ == master_) {
        output_ = -1;
    }
    close(master_);
    master_ = -1;
}

void pty_session::close_output()
{
    if (output_ != master_) {
        close(output_);
        output_ = master_;
        matched_ = seen_.size();
    }
}

std::size_t pty_session::fill_output(std::size_t room)
{
    const int terminal = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (terminal < 0) {
        ADD_FAILURE() << "cannot open the terminal's own side: " << std::strerror(errno);
        return 0;
    }
    const std::string filler(4096, 'f');
    std::size_t written = 0;
    // Full once the terminal's own line buffer on this side holds its most (N_TTY_BUF_SIZE less
    // one) and no more is taken: the system moves bytes into it only after a write returns.
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    for (int queued = 0; queued < 4095 && ms_left(deadline) > 0;) {
        const ssize_t n = write(terminal, filler.data(), filler.size());
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            ADD_FAILURE() << "cannot fill the terminal: " << std::strerror(errno);
            break;
        } else if (n < 0 && errno == EAGAIN) {
            ioctl(master_, FIONREAD, &queued);
            sched_yield();
        }
    }
    close(terminal);
    // Read back only room bytes of the filler: that much space is left.
    std::size_t taken = 0;
    char chunk[4096];
    while (taken < room) {
        const std::size_t want = room - taken < sizeof chunk ? room - taken : sizeof chunk;
        const ssize_t n = read(master_, chunk, want);
        if (n <= 0) {
            break;
        }
        taken += static_cast<std::size_t>(n);
    }
    seen_.append(taken, 'f');
    matched_ = seen_.size();
    return written - taken;
}

void pty_session::write_from_elsewhere(const std::string& text)
{
    const int terminal = open(ptsname(master_), O_WRONLY | O_NOCTTY);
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
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        ADD_FAILURE() << "cannot set the terminal's size: " << std::strerror(errno);
    }
}

termios pty_session::settings() const
{
    termios now{};
    tcgetattr(master_, &now);
    return now;
}

bool pty_session::lock_line_mode()
{
    termios lock{};
    lock.c_lflag = ICANON | ECHO;  // the bits set here cannot be changed
    return ioctl(master_, TIOCSLCKTRMIOS, &lock) == 0;
}

void pty_session::set_settings(const termios& to)
{
    if (tcsetattr(master_, TCSANOW, &to) != 0) {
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
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const std::size_t close_paren = line.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < line.size() ? line[close_paren + 2]
                                                                             : 0;
}

namespace {

// The signals sent to the process and not yet taken, as /proc shows them (SigPnd for the thread,
// ShdPnd for the process); -1 where it cannot be read.
long long pending_signals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long long pending = 0;
    bool seen = false;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            pending |= std::stoll(line.substr(7), nullptr, 16);
            seen = true;
        }
    }
    return seen ? pending : -1;
}

}  // namespace

bool takes_its_signals(pid_t pid, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (pid > 0 && pending_signals(pid) == 0 && process_state(pid) == 'S') {
            return true;
        }
        usleep(2000);
    } while (ms_left(deadline) > 0);
    return false;
}

// The kernel function a process sleeps in (its wchan) is the host's, the same under an emulator.
bool waits_in_poll(pid_t pid, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    do {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string function;
        if (pid > 0 && std::getline(wchan, function) &&
            function.find("poll") != std::string::npos) {
            return true;
        }
        usleep(2000);
    } while (ms_left(deadline) > 0);
    return false;
}

bool reaches_state(pid_t pid, char state, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (pid > 0 && process_state(pid) == state) {
            return true;
        }
        usleep(2000);
    } while (ms_left(deadline) > 0);
    return false;
}

std::optional<std::string> tput_clear(const char* term)
{
    const tput_run run = run_tput({"-x", "-T", term, "clear"});
    if (run.status == -1 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) == 127) {
        return std::nullopt;
    }
    return run.out;
}
