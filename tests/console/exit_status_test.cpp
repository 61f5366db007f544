// The exit status and standard error of the built program: a failure is never reported as success.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "failing_calls.h"
#include "run_program.h"
#include "session.h"

namespace {

using cases::operator<<;

enum class input {
    script,
    directory,
    closed,
    cut_off,            // the script, then a read that fails
    non_blocking_pipe,  // a pipe left non-blocking, with nothing to read yet
};
enum class output { pipe, full_disk, closed, broken_pipe_ignored, broken_pipe };

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A descriptor whose reads give the script and then fail: this process's memory, read through
// /proc up to a page that is no longer mapped. The offset is the script's address, which on a
// 32-bit system may lie above 2 GiB: hence the 64-bit seek.
testing::AssertionResult failing_after(const std::string& script, int* fd)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || script.size() > static_cast<std::size_t>(page)) {
        return testing::AssertionFailure() << "the script does not fit in a page";
    }
    void* pages = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return testing::AssertionFailure() << "mmap: " << std::strerror(errno);
    }
    char* end = static_cast<char*>(pages) + page;
    if (munmap(end, static_cast<std::size_t>(page)) != 0) {
        return testing::AssertionFailure() << "munmap: " << std::strerror(errno);
    }
    char* start = end - script.size();
    std::memcpy(start, script.data(), script.size());
    *fd = open64("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (*fd < 0) {
        return testing::AssertionFailure() << "/proc/self/mem: " << std::strerror(errno);
    }
    const auto at = static_cast<off64_t>(reinterpret_cast<std::uintptr_t>(start));
    if (lseek64(*fd, at, SEEK_SET) != at) {
        return testing::AssertionFailure()
               << "could not seek to the script at " << static_cast<const void*>(start) << ": "
               << std::strerror(errno);
    }
    return testing::AssertionSuccess();
}

// The program's standard input: a descriptor of this process (close-on-exec), or none.
testing::AssertionResult open_input(input in, const std::string& script, int* fd)
{
    switch (in) {
    case input::script:
        *fd = script_file(script);
        break;
    case input::directory:
        *fd = open("/", O_RDONLY | O_CLOEXEC);
        break;
    case input::closed:
        *fd = no_descriptor;
        return testing::AssertionSuccess();
    case input::cut_off:
        return failing_after(script, fd);
    case input::non_blocking_pipe:
        return testing::AssertionFailure() << "made by the test itself";
    }
    if (*fd < 0) {
        return testing::AssertionFailure() << "no input: " << std::strerror(errno);
    }
    return testing::AssertionSuccess();
}

// Its standard output: a pipe to the test, a descriptor of this process, or none.
testing::AssertionResult open_output(output out, int* fd)
{
    int ends[2];
    switch (out) {
    case output::pipe:
        *fd = test_pipe;
        return testing::AssertionSuccess();
    case output::full_disk:
        *fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case output::closed:
        *fd = no_descriptor;
        return testing::AssertionSuccess();
    case output::broken_pipe_ignored:
    case output::broken_pipe:
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
        }
        close(ends[0]);  // nobody reads: every write is a broken pipe
        *fd = ends[1];
        break;
    }
    if (*fd < 0) {
        return testing::AssertionFailure() << "no output: " << std::strerror(errno);
    }
    return testing::AssertionSuccess();
}

struct status_case {
    const char* name;
    input in;
    output out;
    std::string script;
    int exit_code;      // or -1 when the program must die of SIGPIPE
    std::string error;  // on standard error after "cars: ", with the system's reason
    int reason;
    std::string shown = "";         // for input::cut_off: all it wrote, up to the failing read
    const char* failing = nullptr;  // a system call made to fail with reason, and its descriptor
    int failing_fd = -1;
};

class ExitStatus : public testing::TestWithParam<status_case> {};

TEST_P(ExitStatus, TellsTheTruth)
{
    const status_case& c = GetParam();
    const failing_call injected(c.failing != nullptr ? c.failing : "", c.reason, 0, c.failing_fd);
    if (c.failing != nullptr && !injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    int in = no_descriptor;
    int out = no_descriptor;
    int held = -1;  // the write end of a pipe nothing is written to, kept open to the end
    if (c.in == input::non_blocking_pipe) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        in = ends[0];
        held = ends[1];
    } else {
        ASSERT_TRUE(open_input(c.in, c.script, &in));
    }
    ASSERT_TRUE(open_output(c.out, &out));
    program_io io;
    io.in = in;
    io.out = out;
    io.ignore_sigpipe = c.out == output::broken_pipe_ignored;
    running_program program(io);
    for (const int fd : {in, out}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    const program_run got = program.finish();
    if (held >= 0) {
        close(held);
    }
    if (c.exit_code < 0) {
        EXPECT_TRUE(killed_by(got, SIGPIPE));
    } else {
        EXPECT_TRUE(exited_with(got, c.exit_code));
    }
    const std::string error =
        c.error.empty() ? "" : "cars: " + c.error + ": " + std::strerror(c.reason) + "\n";
    EXPECT_EQ(got.err, error) << got;
    if (c.in == input::cut_off) {
        // The read fails after the script, where the program waits for more, not at its start.
        EXPECT_EQ(got.out, c.shown);
        EXPECT_EQ(got.out.find("No input"), std::string::npos)
            << "a failed read taken for no input: " << got.out;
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
                    EIO, menu() + "4\nList of Cars\nEnd if List.\n" + menu()},
        status_case{"InputFailingInAnAnswer", input::cut_off, output::pipe, "1A1 Sedan 900", 1,
                    "read error", EIO, menu() + "1\nAdd New Car\nID : Kind : Price : "},
        status_case{"InputFailingAtALookup", input::cut_off, output::pipe, "3", 1, "read error",
                    EIO, menu() + "3\nSearch a Car\nID : "},
        status_case{"InputFailingAfterTheFirstWordsOfAnAdd", input::cut_off, output::pipe,
                    "1A1 Sedan", 1, "read error", EIO, menu() + "1\nAdd New Car\nID : Kind : "},
        // A wait for input that fails is a read error too, not the end of the input.
        status_case{"WaitForInputFailing", input::non_blocking_pipe, output::pipe, "", 1,
                    "read error", ENOMEM, "", "poll"},
        // EIO from a file or pipe is a write error: only a terminal that hangs up is gone.
        status_case{"OutputFailingWithEio", input::script, output::pipe, session, 1, "write error",
                    EIO, "", "write", STDOUT_FILENO}),
    cases::case_name());

TEST(ExitStatusOutput, ANormalEndWritesTheWholeSession)
{
    const program_run got = run_program("4kx");
    EXPECT_TRUE(ends_with(got.out, "Press Selection:x\n")) << got;
    EXPECT_TRUE(exited_with(got, 0));
}

}  // namespace
