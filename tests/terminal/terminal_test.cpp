// The terminal as the program opens, reads and loses it, at a real pseudo-terminal: where keys
// come from, the editing keys it had, a hang-up, and every failure of the terminal, each told in
// its one line with status 1.
#include <cerrno>
#include <csignal>
#include <string>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "failing_calls.h"
#include "pty_session.h"
#include "pty_steps.h"

namespace {

using cases::operator<<;

testing::Environment* const xterm_precondition =
    testing::AddGlobalTestEnvironment(new xterm_clears_as_expected);

// Standard input a terminal and standard output a pipe (cars | tee log): keys still come one at
// a time from the keyboard, and there is no screen to clear.
TEST(TerminalOpen, KeysComeFromTheKeyboardWhenOutputIsAPipe)
{
    pty_session s({.io = pty_start::descriptors::output_to_pipe});
    ASSERT_TRUE(s.expect(menu_end));
    s.send("3A1\r");
    ASSERT_TRUE(s.expect_next("3\nSearch a Car\nID : A1\nCar ID not found."));
    s.send("kx");
    EXPECT_TRUE(s.expect_next("\n1) Add New Car"));  // no screen to clear: a line end instead
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// The erase, kill and word-erase keys are the terminal's own, as it had them at the start, and a
// key it has switched off is typed as any other.
TEST(TerminalOpen, TheEditingKeysAreTheOnesTheTerminalHadAtStart)
{
    termios settings = usual_line_mode();
    settings.c_cc[VERASE] = '#';
    settings.c_cc[VKILL] = '@';
    settings.c_cc[VWERASE] = _POSIX_VDISABLE;
    pty_session s({.term = "dumb", .settings = &settings});
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.type("3ZZ@A2#1\x17\r");
    EXPECT_TRUE(s.expect("ID : ZZ\b \b\b \bA2\b \b1^W\r\nCar ID not found.")) << s.seen();
}

// ---------------------------------------------------------------- the terminal gone

TEST(TerminalHangUp, ClosingTheTerminalEndsTheProgramPromptly)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

struct gone_case {
    const char* name;
    const char* term;
    bool typing;  // an answer is begun
};

class TerminalGone : public testing::TestWithParam<gone_case> {};

// With SIGHUP ignored (nohup), reads fail instead: that is the end of input, not a spin, and no
// write error where the screen cannot be cleared either.
TEST_P(TerminalGone, WithHangUpsIgnoredEndsAsAtTheEndOfInput)
{
    pty_session s({.sighup_ignored = true, .term = GetParam().term});
    ASSERT_TRUE(at_menu(s));
    if (GetParam().typing) {
        s.send("3A");
        ASSERT_TRUE(s.waits_after("ID : A"));
    }
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, TerminalGone,
                         testing::Values(gone_case{"AtAKey", "xterm", false},
                                         gone_case{"AtATypedAnswer", "xterm", true},
                                         gone_case{"WithoutAClear", "dumb", false}),
                         cases::case_name());

// ---------------------------------------------------------------- failures at the terminal

struct failure_case {
    const char* name;
    pty_start start;
    const char* failing = nullptr;  // a system call made to fail with error, after `after` calls
    int error = 0;
    int after = 0;
    void (*steps)(pty_session&) = nullptr;  // what the test does before the failure comes
    const char* line = "";                  // on the terminal, from standard error
    bool before_the_menu = false;           // it comes before anything is drawn
    bool settings_put_back = true;
};

class TerminalFailure : public testing::TestWithParam<failure_case> {};

// Each ends the program with its one line and status 1, the terminal as found where it can be.
TEST_P(TerminalFailure, EndsWithItsLineAndStatusOne)
{
    const failure_case& c = GetParam();
    const failing_call injected(c.failing != nullptr ? c.failing : "", c.error, c.after);
    if (c.failing != nullptr && !injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    pty_session s(c.start);
    if (c.steps != nullptr) {
        ASSERT_NO_FATAL_FAILURE(c.steps(s));
        if (IsSkipped()) {
            return;
        }
    }
    EXPECT_TRUE(s.expect(c.line)) << testing::PrintToString(s.seen());
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    if (c.settings_put_back) {
        EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    }
    if (c.before_the_menu) {
        EXPECT_EQ(s.seen().find("Press Selection:"), std::string::npos) << "went on without it";
    }
}

// At the menu, a key.
void press_a_key(pty_session& s)
{
    ASSERT_TRUE(at_menu(s));
    s.send("9");
}

void press_x(pty_session& s)
{
    ASSERT_TRUE(at_menu(s));
    s.send("x");
}

void need_the_lock(pty_session& s)
{
    if (!s.locked()) {
        GTEST_SKIP() << "locking a terminal's mode (TIOCSLCKTRMIOS) needs CAP_SYS_ADMIN";
    }
}

// Stopped with Ctrl-Z, the terminal locked meanwhile, and brought back by fg.
void lock_while_stopped(pty_session& s)
{
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    if (!s.lock_line_mode()) {
        GTEST_SKIP() << "locking a terminal's mode (TIOCSLCKTRMIOS) needs CAP_SYS_ADMIN";
    }
    s.fg();
}

// With standard output a pipe, nobody reads it any more.
void lose_the_output(pty_session& s)
{
    ASSERT_TRUE(s.expect(menu_end));
    s.close_output();
    s.send("9");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TerminalFailure,
    testing::Values(
        // A key that cannot be read is a read error, not the end of input.
        failure_case{"AKeyNotRead",
                     {.io = pty_start::descriptors::input_write_only},
                     nullptr,
                     0,
                     0,
                     press_a_key,
                     "cars: read error: Bad file descriptor\r\n"},
        // A wait for a key that fails (here for lack of kernel memory) is a read error too.
        failure_case{"AWaitForAKeyFailing",
                     {},
                     "pselect",
                     ENOMEM,
                     0,
                     nullptr,
                     "cars: read error: Cannot allocate memory\r\n"},
        failure_case{"TheSettingsNotRead",
                     {},
                     "tcgetattr",
                     EINVAL,
                     0,
                     nullptr,
                     "cars: cannot read the terminal's settings: Invalid argument\r\n",
                     true},
        // A terminal that keeps its line mode: single-key mode is not set, and nothing is drawn.
        failure_case{"ALineModeKept",
                     {.line_mode_locked = true},
                     nullptr,
                     0,
                     0,
                     need_the_lock,
                     "cars: cannot set single-key mode: Invalid argument\r\n",
                     true},
        // The same at fg, where the terminal was locked while the job was stopped.
        failure_case{"ALineModeKeptAtFg",
                     {.run = pty_start::job::shell_foreground},
                     nullptr,
                     0,
                     0,
                     lock_while_stopped,
                     "cars: cannot set single-key mode: Invalid argument\r\n"},
        // Single-key mode is set, then the settings found cannot be put back.
        failure_case{"TheSettingsNotPutBack",
                     {},
                     "tcsetattr",
                     EPERM,
                     1,
                     press_x,
                     "cars: cannot restore the terminal's settings: Operation not permitted\r\n",
                     false,
                     false},
        failure_case{"TheOutputLost",
                     {.io = pty_start::descriptors::output_to_pipe},
                     nullptr,
                     0,
                     0,
                     lose_the_output,
                     "cars: write error: Broken pipe\r\n"}),
    cases::case_name());

}  // namespace
