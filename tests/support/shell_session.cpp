#include "shell_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "proc.h"
#include "pty_session.h"
#include "run_program.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Long enough for a shell to start under a loaded machine; a wait that ends here fails the test.
constexpr int deadline_ms = 5000;
// For a burst of signals from another process, which takes its own time.
constexpr int storm_deadline_ms = 30000;
// The terminal's window.
constexpr int window_columns = 120;
constexpr int window_rows = 30;

// The prompt of every shell: text that no command line or output here contains. The # keeps it
// in mksh when run by root, which otherwise puts its own prompt in place of one from outside.
const std::string prompt_marker = "[shell ready]# ";

std::string find_in_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// Control bytes shown as escapes, so that a failure message shows what the terminal got.
std::string escaped(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (b < 0x20 || b >= 0x7f || c == '\\' || c == '"') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", b);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

[[noreturn]] void exec_shell(const std::string& shell, const shell_dialect& dialect,
                             const std::string& folder, shell_session::signals_at_start signals)
{
    sigset_t none{};
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGPIPE, SIGHUP}) {
        std::signal(sig, SIG_DFL);
    }
    if (signals == shell_session::signals_at_start::ttin_and_ttou_ignored) {
        std::signal(SIGTTIN, SIG_IGN);
        std::signal(SIGTTOU, SIG_IGN);
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(folder.c_str()) != 0) {
        _exit(126);
    }
    // Nothing from the tests' own environment that a shell would run or obey at start.
    for (const char* name : {"ENV", "BASH_ENV", "PROMPT_COMMAND", "PS0", "PS2", "PS3", "PS4",
                             "RPS1", "RPROMPT", "ZDOTDIR", "HISTFILE", "SHELLOPTS", "BASHOPTS",
                             "CDPATH", "LINES", "COLUMNS", "TMUX", "STY"}) {
        unsetenv(name);
    }
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("PS1", prompt_marker.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(dialect.name));
    for (const std::string& argument : dialect.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(shell.c_str(), argv.data());
    _exit(127);
}

}  // namespace

void PrintTo(const shell_dialect& shell, std::ostream* out)
{
    *out << shell.name;
}

const std::vector<shell_dialect>& job_control_shells()
{
    // fish takes no prompt from the environment: a prompt function given at start instead.
    static const std::vector<shell_dialect> shells = {
        {"bash",
         {"--norc", "--noprofile", "-i"},
         "$?",
         "kill %1",
         "Terminated",
         "Stopped",
         nullptr,
         false},
        // dash and yash leave a stopped job's signal pending, as the system's kill does.
        {"dash", {"-i"}, "$?", "kill %1; bg", "Terminated", "Stopped", nullptr, false},
        // yash takes no prompt from the environment: its start file sets it. Its status of a
        // job that a signal ended is 384 and the signal's number.
        {"yash", {"-i"}, "$(($? - 256))", "kill %1; bg", "SIGTERM", "Stopped", ".yashrc", true},
        {"zsh", {"-f", "-i"}, "$?", "kill %1", "terminated", "suspended", nullptr, false},
        // fish's fg leaves $status 0, whatever became of the job. Its kill is the system's, which
        // knows no job numbers and leaves a stopped job stopped; bg lets the signal in, as the
        // other shells' kill %1 does with a SIGCONT.
        {"fish",
         {"--no-config", "-i", "-C",
          "function fish_prompt; printf '%s' '" + prompt_marker + "'; end"},
         nullptr,
         "kill (jobs -p %1); bg",
         "terminated by signal SIGTERM",
         "has stopped",
         nullptr,
         false},
        {"mksh", {"-i"}, "$?", "kill %1", "Terminated", "Stopped", nullptr, false},
    };
    return shells;
}

shell_session::shell_session(const shell_dialect& shell, std::string label,
                             signals_at_start signals)
    : shell_(shell), label_(std::move(label))
{
    path_ = ::program_path();
    const std::string shell_path = find_in_path(shell.name);
    if (shell_path.empty()) {
        return;
    }
    installed_ = true;
    std::string folder = (std::filesystem::temp_directory_path() / "shell-job-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return;
    }
    folder_ = folder;
    if (shell.start_file != nullptr) {
        std::ofstream(folder_ + "/" + shell.start_file) << "PS1='" << prompt_marker << "'\n";
    }
    winsize size{};
    size.ws_row = window_rows;
    size.ws_col = window_columns;
    int master = -1;
    shell_pid_ = forkpty(&master, nullptr, nullptr, &size);
    if (shell_pid_ == 0) {
        exec_shell(shell_path, shell, folder_, signals);
    }
    if (shell_pid_ > 0) {
        driver_.attach(master);
        driver_.answer_reports_as(window_columns, screen_model::glyph_drawing::apart);
    }
}

shell_session::~shell_session()
{
    if (shell_pid_ > 0) {
        // Its jobs first, while they are still its own and so still the processes meant.
        if (is_shells_job(program_)) {
            kill(program_, SIGKILL);
        }
        for (const pid_t child : proc::children(shell_pid_)) {
            if (child > 0) {
                kill(child, SIGKILL);
            }
        }
        kill(shell_pid_, SIGKILL);
        waitpid(shell_pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

testing::AssertionResult shell_session::started()
{
    if (shell_pid_ <= 0 || !driver_.attached()) {
        return testing::AssertionFailure() << describe("could not start the shell in a terminal");
    }
    return prompt("the start");
}

void shell_session::type(const std::string& keys)
{
    if (auto sent = driver_.send(keys, deadline_ms); !sent) {
        ADD_FAILURE() << describe("could not type " + escaped(keys) + ": " + sent.message());
    }
}

bool shell_session::wait_until(const std::function<bool()>& done)
{
    return driver_.read_until(done, deadline_ms);
}

std::string shell_session::waited_for(const std::string& what) const
{
    return describe("waited " + std::to_string(deadline_ms) + " ms for " + what);
}

testing::AssertionResult shell_session::expect(const std::string& text, const std::string& what)
{
    if (!driver_.expect(text, deadline_ms)) {
        return testing::AssertionFailure() << waited_for(what);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult shell_session::prompt(const std::string& after)
{
    return expect(prompt_marker, "the shell's prompt after " + after);
}

std::string shell_session::next_tag()
{
    return std::string(1, static_cast<char>('A' + queries_++ % 26));
}

testing::AssertionResult shell_session::tagged_output(const std::string& tag,
                                                      const std::string& what, std::string& output)
{
    const std::string described = "the output of " + what + " (" + tag + ")";
    if (auto found = expect("q" + tag + "=", described); !found) {
        return found;
    }
    const std::size_t start = mark();
    if (auto found = expect("\r\n", described); !found) {
        return found;
    }
    output = seen().substr(start, mark() - 2 - start);
    if (output.empty() || output.find_first_not_of("0123456789abcdef:") != std::string::npos) {
        return testing::AssertionFailure() << describe(what + " wrote \"" + escaped(output) + "\"");
    }
    return prompt(what);
}

// The tag is printed through a format, so that the echo of the command line, which has no "qA="
// in it, is never taken for its output.
testing::AssertionResult shell_session::stty(std::string& settings)
{
    const std::string tag = next_tag();
    command("printf 'q%s=%s\\n' " + tag + " \"$(stty -g)\"");
    return tagged_output(tag, "stty -g", settings);
}

// sed run as a job of its own, which shells set up as they set up the program: a command
// substitution is no job, and some shells give it signals as they were given them. The quotes
// split the tag in the command line's echo.
testing::AssertionResult shell_session::jobs_ignore(int sig, bool& ignored)
{
    const std::string tag = next_tag();
    command("sed -n 's/^SigIgn:[[:space:]]*/q''" + tag + "=/p' /proc/self/status");
    std::string mask;
    auto found = tagged_output(tag, "a job's SigIgn", mask);
    if (found) {
        ignored = (std::stoull(mask, nullptr, 16) >> (sig - 1) & 1U) != 0;
    }
    return found;
}

testing::AssertionResult shell_session::start_program(start how)
{
    if (path_.find('\'') != std::string::npos || folder_.find('\'') != std::string::npos) {
        return testing::AssertionFailure() << "cannot quote " << path_ << " for a shell";
    }
    const std::string gate = folder_ + "/gate";
    std::string line = "'" + path_ + "'";
    if (how == start::background_after_prompt) {
        // The job's process runs the program once a line comes through the gate.
        if (mkfifo(gate.c_str(), 0600) != 0) {
            return testing::AssertionFailure() << describe("could not make " + gate);
        }
        line = "sh -c 'read go <\"$1\"; exec \"$0\"' " + line + " '" + gate + "'";
    }
    // Its standard error to a file of its own, so that every failure message can show it.
    line += " 2>>'" + folder_ + "/stderr'";
    driver_.leave_out_the_measuring();
    command(how == start::foreground ? line : line + " &");
    int opened_gate = -1;
    if (how == start::background_after_prompt) {
        if (auto back = prompt("starting the program with &"); !back) {
            return back;
        }
        // Read and write, so that the open never waits and the line stays until it is read.
        opened_gate = open(gate.c_str(), O_RDWR | O_CLOEXEC);
        if (opened_gate < 0 || write(opened_gate, "go\n", 3) != 3) {
            return testing::AssertionFailure() << describe("could not open " + gate);
        }
    }
    // yash runs a job started with & in a subshell of its own, which starts the program.
    const bool found = wait_until([&] {
        for (const pid_t child : proc::children(shell_pid_)) {
            std::vector<pid_t> candidates = proc::children(child);
            candidates.push_back(child);
            for (const pid_t candidate : candidates) {
                if (proc::command_name(candidate) == path_) {
                    program_ = candidate;
                }
            }
        }
        return program_ > 0;
    });
    if (opened_gate >= 0) {
        close(opened_gate);
    }
    if (!found) {
        return testing::AssertionFailure() << waited_for("the program to run under the shell");
    }
    return how == start::background ? prompt("starting the program with &")
                                    : testing::AssertionSuccess();
}

testing::AssertionResult shell_session::program_reaches(const std::string& states,
                                                        const std::string& why)
{
    if (!wait_until([&] {
            const char state = proc::state(program_);
            return state != 0 && states.find(state) != std::string::npos;
        })) {
        return testing::AssertionFailure()
               << waited_for("the program to be in state " + states + " (" + why + ")");
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult shell_session::program_gone(const std::string& why)
{
    // A zombie has ended too: some shells reap it only at their next command.
    if (!wait_until([&] {
            const char state = proc::state(program_);
            return state == 0 || state == 'Z';
        })) {
        return testing::AssertionFailure() << waited_for("the program to end (" + why + ")");
    }
    return testing::AssertionSuccess();
}

unsigned long shell_session::program_switches() const
{
    return proc::switches(program_);
}

// A continued process tells its parent (SIGCHLD, CLD_CONTINUED) before it handles any signal, so
// once it has run and waits or stops again, the shell has been sent the news before the next key
// typed reaches it.
testing::AssertionResult shell_session::program_ran_since(unsigned long switches,
                                                          const std::string& why)
{
    if (!wait_until([&] {
            const char state = proc::state(program_);
            return (state == 'S' || state == 'T') && program_switches() > switches;
        })) {
        return testing::AssertionFailure() << waited_for("the program to run (" + why + ")");
    }
    return testing::AssertionSuccess();
}

bool shell_session::is_shells_job(pid_t pid) const
{
    if (pid <= 0 || shell_pid_ <= 0) {
        return false;
    }
    const pid_t parent = proc::parent(pid);
    return parent == shell_pid_ || (parent > 0 && proc::parent(parent) == shell_pid_);
}

bool shell_session::signal_program(int sig)
{
    sigstop_sent_ = sigstop_sent_ || sig == SIGSTOP;
    return is_shells_job(program_) && kill(program_, sig) == 0;
}

bool shell_session::signal_storm(int stop_signal, int pairs)
{
    if (!is_shells_job(program_)) {
        return false;
    }
    sigstop_sent_ = sigstop_sent_ || stop_signal == SIGSTOP;
    // A shell's loop in a process of its own, as from another terminal: each kill takes the few
    // microseconds bash takes for it, in which the program, the shell and the system move on, so
    // that the signals land at every step of what they do. (From a loop of system calls, nearly
    // all land before the program runs at all, and merge.) The loop ends at the first kill that
    // finds no process: while the program is a zombie, its id is still its own.
    const std::string loop =
        "i=0; while [ $i -lt \"$2\" ]; do kill -\"$3\" \"$1\" && kill -CONT \"$1\" || exit 1; "
        "i=$((i + 1)); done";
    const std::string process = std::to_string(program_);
    const std::string count = std::to_string(pairs);
    const char* const name = stop_signal == SIGSTOP ? "STOP" : "TSTP";
    const std::string bash = find_in_path("bash");
    const std::string sender_shell = bash.empty() ? "/bin/sh" : bash;
    const pid_t sender = fork();
    if (sender == 0) {
        execl(sender_shell.c_str(), "sh", "-c", loop.c_str(), "sh", process.c_str(), count.c_str(),
              name, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (sender < 0) {
        return false;
    }
    // What the shell and the program write meanwhile is read, so that it never blocks them.
    int status = 0;
    if (!driver_.read_until([&] { return waitpid(sender, &status, WNOHANG) != 0; },
                            storm_deadline_ms)) {
        kill(sender, SIGKILL);
        waitpid(sender, nullptr, 0);
        ADD_FAILURE() << describe("the signals were not all sent within " +
                                  std::to_string(storm_deadline_ms) + " ms");
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Signals sent to the process that it would take now: a shell waiting for its job holds SIGCHLD
// back meanwhile.
unsigned long long signals_to_take(pid_t pid)
{
    const proc::signal_sets sets = proc::signals(pid);
    return sets.pending & ~sets.blocked;
}

bool resting(pid_t pid)
{
    const char state = proc::state(pid);
    return (state == 'S' || state == 'T') && signals_to_take(pid) == 0;
}

}  // namespace

// A process asleep waits for something: a signal, a child, its input, or room for its output.
// None is on its way once neither the program nor the shell has run across three looks at the
// screen, neither has a signal to take, and all they wrote was read (a writer waiting for the
// terminal to drain wakes once it is).
testing::AssertionResult shell_session::at_rest(const std::string& why)
{
    unsigned long program_before = 0;
    unsigned long shell_before = 0;
    int still_looks = 0;
    const bool rests = wait_until([&] {
        const unsigned long program = proc::switches(program_);
        const unsigned long shell = proc::switches(shell_pid_);
        pollfd screen{driver_.master(), POLLIN, 0};
        const bool all_read = poll(&screen, 1, 0) == 0;
        const bool still = program == program_before && shell == shell_before && all_read &&
                           resting(program_) && resting(shell_pid_);
        program_before = program;
        shell_before = shell;
        still_looks = still ? still_looks + 1 : 0;
        return still_looks >= 3;
    });
    if (!rests) {
        return testing::AssertionFailure()
               << waited_for("the program and the shell to rest (" + why + ")");
    }
    return testing::AssertionSuccess();
}

bool shell_session::program_holds_terminal() const
{
    const pid_t group = program_ > 0 ? getpgid(program_) : -1;
    return group > 0 && tcgetpgrp(driver_.master()) == group;
}

bool shell_session::in_single_key_mode() const
{
    termios now{};
    return tcgetattr(driver_.master(), &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
}

std::string shell_session::program_errors() const
{
    std::ifstream file(folder_ + "/stderr");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string shell_session::describe(const std::string& what) const
{
    constexpr std::size_t tail = 800;
    const std::string& all = seen();
    const std::string last = all.size() > tail ? all.substr(all.size() - tail) : all;
    std::ostringstream text;
    text << shell_.name << ", " << label_ << ": " << what << "\n  the program: ";
    if (program_ > 0) {
        const char state = proc::state(program_);
        text << "pid " << program_ << ", state " << (state != 0 ? std::string(1, state) : "gone");
    } else {
        text << "not started";
    }
    if (shell_pid_ > 0) {
        const char state = proc::state(shell_pid_);
        text << "; the shell: state " << (state != 0 ? std::string(1, state) : "gone");
    }
    text << "\n  last on the screen: \"" << escaped(last)
         << "\"\n  the program's standard error: \"" << escaped(program_errors()) << "\"";
    return text.str();
}
