// The exit status and standard error of the built program: a failure is never reported as success.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

enum class input {
    script,
    directory,
    closed,
    cut_off,  // the script, then a read that fails
};
enum class output { pipe, full_disk, closed, broken_pipe_ignored, broken_pipe };

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(int fd)
{
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        all.append(chunk, static_cast<std::size_t>(n));
    }
    return all;
}

int script_file(const std::string& script)
{
    char path[] = "/tmp/cars-status-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    if (fd >= 0 && write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size())) {
        lseek(fd, 0, SEEK_SET);
    }
    return fd;
}

// A descriptor whose reads give the script and then fail: this process's memory, read through
// /proc up to a page that is no longer mapped.
int failing_after(const std::string& script)
{
    const long page = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED || script.size() > static_cast<std::size_t>(page)) {
        return -1;
    }
    char* end = static_cast<char*>(pages) + page;
    munmap(end, static_cast<std::size_t>(page));
    char* start = end - script.size();
    std::memcpy(start, script.data(), script.size());
    const int fd = open("/proc/self/mem", O_RDONLY);
    lseek(fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start)), SEEK_SET);
    return fd;
}

void set_input(input in, int script_fd)
{
    if (in == input::script || in == input::cut_off) {
        dup2(script_fd, STDIN_FILENO);
    } else if (in == input::directory) {
        const int dir = open("/", O_RDONLY);
        dup2(dir, STDIN_FILENO);
        close(dir);
    } else {
        close(STDIN_FILENO);
    }
}

void set_output(output out, const int out_pipe[2])
{
    if (out == output::full_disk) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        close(full);
    } else if (out == output::closed) {
        close(STDOUT_FILENO);
    } else {
        dup2(out_pipe[1], STDOUT_FILENO);
    }
    std::signal(SIGPIPE, out == output::broken_pipe_ignored ? SIG_IGN : SIG_DFL);
}

run_result run(input in, output out, const std::string& script)
{
    run_result result;
    const int script_fd = in == input::cut_off ? failing_after(script) : script_file(script);
    int out_pipe[2];
    int err_pipe[2];
    if (script_fd < 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        return result;
    }
    const bool broken = out == output::broken_pipe || out == output::broken_pipe_ignored;
    if (broken) {
        close(out_pipe[0]);  // nobody reads: every write is a broken pipe
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        set_input(in, script_fd);
        set_output(out, out_pipe);
        for (const int fd : {script_fd, out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        execl(CARS_BINARY, CARS_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(script_fd);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!broken) {
        result.out = read_all(out_pipe[0]);
        close(out_pipe[0]);
    }
    result.err = read_all(err_pipe[0]);
    close(err_pipe[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

struct status_case {
    const char* name;
    input in;
    output out;
    std::string script;
    int exit_code;      // or -1 when the program must die of SIGPIPE
    std::string error;  // on standard error after "cars: ", with the system's reason
    int reason;
};

std::ostream& operator<<(std::ostream& out, const status_case& c)
{
    return out << c.name;
}

class ExitStatus : public testing::TestWithParam<status_case> {};

TEST_P(ExitStatus, TellsTheTruth)
{
    const status_case& c = GetParam();
    const run_result got = run(c.in, c.out, c.script);
    if (c.exit_code < 0) {
        ASSERT_TRUE(WIFSIGNALED(got.status)) << "status " << got.status;
        EXPECT_EQ(WTERMSIG(got.status), SIGPIPE);
    } else {
        ASSERT_TRUE(WIFEXITED(got.status)) << "status " << got.status;
        EXPECT_EQ(WEXITSTATUS(got.status), c.exit_code);
    }
    const std::string error =
        c.error.empty() ? "" : "cars: " + c.error + ": " + std::strerror(c.reason) + "\n";
    EXPECT_EQ(got.err, error);
    if (c.in == input::cut_off) {
        EXPECT_EQ(got.out.find("No input"), std::string::npos)
            << "a failed read taken for no input";
    }
}

const std::string session = "1A1 Sedan 900 Red 96\n4kk x";

INSTANTIATE_TEST_SUITE_P(
    Ends, ExitStatus,
    testing::Values(
        status_case{"ExitByX", input::script, output::pipe, session, 0, "", 0},
        status_case{"EndOfInput", input::script, output::pipe, "4k", 0, "", 0},
        status_case{"DiskFull", input::script, output::full_disk, session, 1, "write error",
                    ENOSPC},
        status_case{"NoStandardOutput", input::script, output::closed, "4k x", 1, "write error",
                    EBADF},
        status_case{"BrokenPipeWithSigpipeIgnored", input::script, output::broken_pipe_ignored,
                    session, 1, "write error", EPIPE},
        status_case{"BrokenPipeDiesOfSigpipe", input::script, output::broken_pipe, session, -1, "",
                    0},
        status_case{"InputADirectory", input::directory, output::pipe, "", 1, "read error", EISDIR},
        status_case{"NoStandardInput", input::closed, output::pipe, "", 1, "read error", EBADF},
        status_case{"InputFailingAtAMenuKey", input::cut_off, output::pipe, "4k", 1, "read error",
                    EIO},
        status_case{"InputFailingInAnAnswer", input::cut_off, output::pipe, "1A1 Sedan 900", 1,
                    "read error", EIO},
        status_case{"InputFailingAtALookup", input::cut_off, output::pipe, "3", 1, "read error",
                    EIO}),
    [](const testing::TestParamInfo<status_case>& info) { return std::string(info.param.name); });

// The failure is reported where it happens: nothing is written as if the input had ended.
TEST(ExitStatusOutput, AFailingReadIsNotTakenForNoInput)
{
    const run_result got = run(input::cut_off, output::pipe, "1A1 Sedan");
    EXPECT_EQ(got.out.find("No input"), std::string::npos) << got.out;
}

TEST(ExitStatusOutput, ANormalEndWritesTheWholeSession)
{
    const run_result got = run(input::script, output::pipe, "4kx");
    EXPECT_EQ(got.out.substr(got.out.size() - 18), "Press Selection:x\n");
}

}  // namespace
