// The screen clear at terminals of several types: the program must write what terminfo's own
// tput writes at the same kind of pseudo-terminal, padding and all, or nothing at all.
#include <optional>
#include <string>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"

namespace {

using cases::operator<<;

const std::string first_menu_line = "1) Add New Car\r\n";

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
    bool clears;       // terminfo gives it a clear
};

class ScreenClear : public testing::TestWithParam<terminal_case> {};

// Before the first menu and between two menus stands the terminal's clear and nothing else;
// where there is none, a line end, so that no menu is glued to the message before it.
TEST_P(ScreenClear, IsTheTerminalsOwnOrALineEnd)
{
    const terminal_case& c = GetParam();
    std::string clear;
    if (c.term != nullptr) {
        const std::optional<std::string> tput = tput_clear(c.term);
        if (!tput) {
            GTEST_SKIP() << "tput cannot be run here: nothing to compare the program's clear with";
        }
        clear = *tput;
    }
    if (c.clears && clear.empty()) {
        // The program would agree with tput on writing nothing, and show nothing.
        GTEST_SKIP() << "this machine's terminfo knows no clear for TERM=" << c.term;
    }
    pty_session s(pty_start{.term = c.term});
    ASSERT_TRUE(s.expect_next(clear + first_menu_line)) << testing::PrintToString(s.seen());
    ASSERT_TRUE(s.expect("Press Selection:"));
    ASSERT_TRUE(waits_for_key(s)) << "keys do not come one at a time from the keyboard";
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    ASSERT_TRUE(waits_for_key(s));
    s.send("k");
    const std::string between = clear.empty() ? "\r\n" : clear;
    EXPECT_TRUE(s.expect_next(between + first_menu_line)) << testing::PrintToString(s.seen());
    ASSERT_TRUE(s.expect("Press Selection:"));
    s.send("x");
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status))
        << "wait status " << status << "; " << testing::PrintToString(s.seen());
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenClear,
                         testing::Values(terminal_case{"Xterm", "xterm", true},
                                         terminal_case{"Vt100WithPadding", "vt100", true},
                                         terminal_case{"Vt52", "vt52", true},
                                         terminal_case{"LinuxConsole", "linux", true},
                                         terminal_case{"Screen", "screen", true},
                                         terminal_case{"DumbWithoutClear", "dumb", false},
                                         terminal_case{"UnknownToTerminfo", "no-such-terminal",
                                                       false},
                                         terminal_case{"NoTerm", nullptr, false}),
                         cases::case_name());

}  // namespace
