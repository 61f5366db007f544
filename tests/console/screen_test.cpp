// The screen clear at terminals of several types: the program must write what terminfo's own
// tput writes at the same kind of pseudo-terminal, padding and all, or nothing at all.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pty_session.h"

namespace {

const std::string first_menu_line = "1) Add New Car\r\n";

// What `tput -x -T term clear` writes to a fresh pseudo-terminal: -x leaves out E3, which
// erases the scrollback. Its complaints about a terminal it does not know go elsewhere.
std::string tput_clear(const char* term)
{
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execlp("tput", "tput", "-x", "-T", term, "clear", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    if (child < 0) {
        return out;
    }
    char chunk[4096];
    pollfd from_tput{master, POLLIN, 0};
    while (poll(&from_tput, 1, 5000) > 0) {
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) {
            break;  // EIO once tput has gone and the terminal with it
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127) << "tput did not run";
    return out;
}

bool waits_for_key(const pty_session& s)
{
    for (int i = 0; i < 500; ++i) {
        if ((s.settings().c_lflag & ICANON) == 0) {
            return true;
        }
        usleep(2000);
    }
    return false;
}

struct terminal_case {
    const char* name;
    const char* term;  // nullptr: no TERM at all
};

std::ostream& operator<<(std::ostream& out, const terminal_case& c)
{
    return out << c.name;
}

class ScreenClear : public testing::TestWithParam<terminal_case> {};

// Before the first menu and between two menus stands the terminal's clear and nothing else;
// where there is none, a line end, so that no menu is glued to the message before it.
TEST_P(ScreenClear, IsTheTerminalsOwnOrALineEnd)
{
    const terminal_case& c = GetParam();
    const std::string clear = c.term != nullptr ? tput_clear(c.term) : "";
    pty_session s(pty_session::start::plain, c.term);
    ASSERT_TRUE(s.expect_next(clear + first_menu_line)) << testing::PrintToString(s.seen());
    ASSERT_TRUE(s.expect("Press Selection:"));
    ASSERT_TRUE(waits_for_key(s)) << "keys do not come one at a time from the keyboard";
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    ASSERT_TRUE(waits_for_key(s));
    s.send("k");
    const std::string between = clear.empty() ? "\r\n" : clear;
    EXPECT_TRUE(s.expect_next(between + first_menu_line)) << testing::PrintToString(s.seen());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenClear,
    testing::Values(terminal_case{"Xterm", "xterm"}, terminal_case{"Vt100WithPadding", "vt100"},
                    terminal_case{"Vt52", "vt52"}, terminal_case{"LinuxConsole", "linux"},
                    terminal_case{"Screen", "screen"}, terminal_case{"DumbWithoutClear", "dumb"},
                    terminal_case{"UnknownToTerminfo", "no-such-terminal"},
                    terminal_case{"NoTerm", nullptr}),
    [](const testing::TestParamInfo<terminal_case>& info) { return std::string(info.param.name); });

// Where terminfo lacks these entries, program and tput would agree on nothing at all.
TEST(ScreenClearReference, TputGivesTheKnownSequences)
{
    EXPECT_EQ(tput_clear("xterm"), "\x1b[H\x1b[2J");
    EXPECT_EQ(tput_clear("vt52"), "\x1bH\x1bJ");
    EXPECT_EQ(tput_clear("dumb"), "");
}

}  // namespace
