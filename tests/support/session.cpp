#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "in_process.h"

std::string menu()
{
    return "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
           "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:";
}

std::string run_in_process(const std::string& script, cazhans* azh)
{
    std::istringstream in(script);
    std::ostringstream out;
    cazhans local;
    run_session(*in.rdbuf(), *out.rdbuf(), azh != nullptr ? *azh : local);
    return out.str();
}

namespace {

// The program under test: the one built here, or CARS_PROGRAM run by CARS_RUNNER (a Windows
// build under wine, say).
[[noreturn]] void exec_program()
{
    const char* program = std::getenv("CARS_PROGRAM");
    const char* runner = std::getenv("CARS_RUNNER");
    if (program == nullptr) {
        program = CARS_BINARY;
    }
    if (runner != nullptr) {
        execlp(runner, runner, program, static_cast<char*>(nullptr));
    } else {
        execl(program, program, static_cast<char*>(nullptr));
    }
    _exit(127);
}

// CARS_CRLF: the program writes line ends as CR LF, as the Windows runtime does in text mode.
std::string without_carriage_returns(const std::string& out)
{
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) {
            plain += out[i];
        }
    }
    return plain;
}

}  // namespace

binary_run run_binary(const std::string& script)
{
    binary_run run;
    char path[] = "/tmp/cars-script-XXXXXX";
    const int script_fd = mkstemp(path);
    if (script_fd < 0) {
        return run;
    }
    unlink(path);
    for (std::size_t done = 0; done < script.size();) {
        const ssize_t n = write(script_fd, script.data() + done, script.size() - done);
        if (n <= 0) {
            close(script_fd);
            return run;
        }
        done += static_cast<std::size_t>(n);
    }
    lseek(script_fd, 0, SEEK_SET);
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        close(script_fd);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(script_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        close(script_fd);
        close(out_pipe[0]);
        close(out_pipe[1]);
        exec_program();
    }
    close(script_fd);
    close(out_pipe[1]);
    char chunk[4096];
    for (ssize_t n; (n = read(out_pipe[0], chunk, sizeof chunk)) > 0;) {
        run.out.append(chunk, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    waitpid(pid, &run.status, 0);
    if (std::getenv("CARS_CRLF") != nullptr) {
        run.out = without_carriage_returns(run.out);
    }
    return run;
}
