/*
 * Compiles terminfo source with tic into a temporary directory and points TERMINFO there for as
 * long as the object lives, so that child processes started meanwhile inherit it. Output of tput
 * is collected through a pseudo-terminal. Both tools run as forked children whose ends are awaited
 * under a deadline, and exit code 127 marks a tool that could not be executed.
 */
#include "terminfo_entries.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "proc.h"

namespace {

// How long tic and tput may take, on a loaded machine too.
constexpr int tool_deadline_ms = 10000;

// The status of a child once it ends; -1 if it could not be waited for, or it had not ended by
// the deadline (it is killed then, and the test fails, saying so).
int wait_for(pid_t child, const char* what)
{
    int status = 0;
    const bool ended = proc::holds_within(tool_deadline_ms, [&] {
        pid_t got = 0;
        // WNOHANG gives 0 while the child still runs, which makes the condition false; an
        // interrupted call is repeated at once.
        while ((got = waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        return got != 0;
    });
    if (!ended) {
        kill(child, SIGKILL);  // our child, pid > 0, not yet reaped
        // SIGKILL cannot be caught, so this wait without a deadline is short, and it leaves no
        // zombie.
        waitpid(child, nullptr, 0);
        ADD_FAILURE() << what << " had not ended after " << tool_deadline_ms << " ms";
        return -1;
    }
    return status;
}

}  // namespace

scoped_environment::scoped_environment(const char* name, const char* value) : name_(name)
{
    if (const char* now = std::getenv(name); now != nullptr) {
        // Kept as a string of its own, since the setenv below may invalidate what getenv returned.
        before_ = now;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

scoped_environment::~scoped_environment()
{
    // A variable that was set but empty comes back empty; one that was not set is removed again.
    if (before_) {
        setenv(name_.c_str(), before_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

terminfo_entries::terminfo_entries(const std::string& source)
{
    char directory[] = "/tmp/cars-terminfo-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        error_ = std::string("cannot make a directory for the entries: ") + std::strerror(errno);
        return;
    }
    directory_ = directory;
    const std::string file = directory_ + "/entries.ti";
    // The temporary stream closes at the end of this statement, so the source is written out
    // before tic opens the file.
    std::ofstream(file) << source;
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execlp("tic", "tic", "-x", "-o", directory, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const int status = child > 0 ? wait_for(child, "tic") : -1;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The child's own _exit(127) tells a failed exec from a refusal by tic; an exit code of 1
        // would show here as wait status 256.
        error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "tic cannot be run here"
                     : "tic refused the entries (wait status " + std::to_string(status) + ")";
        return;
    }
    // Set only after tic succeeded: after a failure the environment stays as it was.
    terminfo_.emplace("TERMINFO", directory);
}

terminfo_entries::~terminfo_entries()
{
    // Restored before the directory goes, so that TERMINFO does not name a removed directory.
    terminfo_.reset();
    if (!directory_.empty()) {
        std::error_code ignored;  // at worst a directory is left in /tmp
        std::filesystem::remove_all(directory_, ignored);
    }
}

tput_run run_tput(const std::vector<std::string>& arguments)
{
    // exec takes pointers to writable characters; copies must stay unchanged while argv points
    // into its strings.
    std::vector<std::string> copies = arguments;
    std::string tput = "tput";
    std::vector<char*> argv{tput.data()};
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execvp("tput", argv.data());
        _exit(127);
    }
    if (child < 0) {
        return {};
    }
    tput_run run;
    char chunk[4096];
    for (;;) {
        pollfd from_tput{master, POLLIN, 0};
        const int ready = poll(&from_tput, 1, tool_deadline_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            ADD_FAILURE() << "tput wrote nothing more for " << tool_deadline_ms << " ms";
        }
        const ssize_t n = ready > 0 ? read(master, chunk, sizeof chunk) : 0;
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // EIO once tput has gone and the terminal with it
        }
        run.out.append(chunk, static_cast<std::size_t>(n));
    }
    // Closing the master hangs up the terminal, which can end a tput that fell silent before the
    // wait below has to kill it.
    close(master);
    run.status = wait_for(child, "tput");
    return run;
}

std::optional<std::string> tput_output(const char* term, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"-T", term};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const tput_run run = run_tput(all);
    // A successful run that wrote nothing gives an empty string, distinct from nullopt.
    if (run.status == -1 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        return std::nullopt;
    }
    return run.out;
}
