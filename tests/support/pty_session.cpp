#include "pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace {

using clock_type = std::chrono::steady_clock;

int ms_left(clock_type::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

[[noreturn]] void exec_program()
{
    execl(CARS_BINARY, CARS_BINARY, static_cast<char*>(nullptr));
    _exit(127);
}

// A shell's part: the program as a job in a process group of its own, this process its parent,
// taking the terminal back whenever the job stops and obeying commands from the test.
[[noreturn]] void run_shell(bool foreground, bool restores, int report, int commands)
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
        exec_program();
    }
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

}  // namespace

pty_session::pty_session(start how, const char* term, const termios* settings)
{
    const bool trusting = how == start::as_job_of_a_trusting_shell;
    const bool shell = how == start::as_job || how == start::in_background || trusting;
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if (shell && (pipe(report) != 0 || pipe(commands) != 0)) {
        return;
    }
    if (how == start::output_to_pipe && pipe(out_pipe) != 0) {
        return;
    }
    int terminal = -1;
    if (openpty(&master_, &terminal, nullptr, settings, nullptr) != 0) {
        return;
    }
    tcgetattr(master_, &at_start_);  // before the program can change anything
    child_ = fork();
    if (child_ == 0) {
        close(master_);
        login_tty(terminal);
        if (term != nullptr) {
            setenv("TERM", term, 1);
        } else {
            unsetenv("TERM");
        }
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (how == start::ignore_sighup) {
            std::signal(SIGHUP, SIG_IGN);
        }
        if (how == start::non_blocking) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (how == start::output_to_pipe) {
            std::signal(SIGPIPE, SIG_IGN);
            dup2(out_pipe[1], STDOUT_FILENO);
            close(out_pipe[0]);
            close(out_pipe[1]);
        }
        if (shell) {
            close(report[0]);
            close(commands[1]);
            run_shell(how != start::in_background, !trusting, report[1], commands[0]);
        }
        exec_program();
    }
    close(terminal);
    program_ = child_;
    output_ = master_;
    if (how == start::output_to_pipe) {
        close(out_pipe[1]);
        output_ = out_pipe[0];
    }
    if (shell) {
        close(report[1]);
        close(commands[0]);
        shell_ = commands[1];
        if (read(report[0], &program_, sizeof program_) != static_cast<ssize_t>(sizeof program_)) {
            program_ = -1;
        }
        close(report[0]);
    }
}

pty_session::~pty_session()
{
    if (!reaped_ && child_ > 0) {
        kill(program_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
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
    if (write(shell_, &command, 1) != 1) {
        return;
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
void pty_session::send(const std::string& keys)
{
    for (std::size_t done = 0; done < keys.size();) {
        pollfd ends[2] = {{master_, POLLOUT, 0}, {output_, POLLIN, 0}};
        if (poll(ends, 2, 5000) <= 0) {
            return;
        }
        if ((ends[1].revents & POLLIN) != 0) {
            read_some(0);
        }
        if ((ends[0].revents & POLLOUT) != 0) {
            const std::size_t chunk = keys.size() - done < 256 ? keys.size() - done : 256;
            const ssize_t n = write(master_, keys.data() + done, chunk);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
}

bool pty_session::read_some(int timeout_ms)
{
    pollfd program_output{output_, POLLIN, 0};
    if (poll(&program_output, 1, timeout_ms) <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t n = read(output_, chunk, sizeof chunk);
    if (n <= 0) {
        return false;
    }
    seen_.append(chunk, static_cast<std::size_t>(n));
    return true;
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
        if (waitpid(child_, &status, WNOHANG) == child_) {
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

termios pty_session::settings() const
{
    termios now{};
    tcgetattr(master_, &now);
    return now;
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

bool reaches_state(pid_t pid, char state)
{
    for (int i = 0; i < 500; ++i) {
        if (process_state(pid) == state) {
            return true;
        }
        usleep(2000);
    }
    return false;
}
