// Single-key mode at a real pseudo-terminal: set from the start for the whole run, whatever the
// terminal was found with, and the settings found put back at the end.
#include <cerrno>
#include <string>

#include <termios.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "pty_session.h"
#include "pty_steps.h"

namespace {

testing::Environment* const xterm_precondition =
    testing::AddGlobalTestEnvironment(new xterm_clears_as_expected);

TEST(TerminalMode, StaysInSingleKeyModeWhileAnAnswerIsTyped)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("3");
    ASSERT_TRUE(s.waits_after("ID : "));
    EXPECT_TRUE(s.in_single_key_mode());
}

// X leaves with the settings found at start.
TEST(TerminalMode, TheEndLeavesTheSettingsAsTheyWereFound)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("X");
    ASSERT_TRUE(s.expect_next("X\r\n"));
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// Found with VMIN 0 and a timer (as a program that polled the terminal may leave it), single-key
// mode still waits for each key.
TEST(TerminalMode, FoundWithoutAMinimumReadKeysStillComeOneAtATime)
{
    termios settings = usual_line_mode();
    settings.c_cc[VERASE] = 0x7f;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 5;
    pty_session s({.settings = &settings});
    ASSERT_TRUE(at_menu(s));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// In the foreground the terminal is the program's: whatever changed its settings meanwhile (stty
// from another terminal), the settings found are put back at the end.
TEST(TerminalMode, SettingsChangedFromElsewhereInTheForegroundAreStillPutBack)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    termios changed = s.settings();
    changed.c_lflag |= ECHO;
    s.set_settings(changed);
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// Where the terminal's owner cannot be told, the program takes itself for the foreground, and the
// read tells whether the terminal is still there: it works on as usual.
TEST(TerminalMode, AnOwnerThatCannotBeToldIsTakenForTheForeground)
{
    const failing_call injected("tcgetpgrp", ENOTTY);
    if (!injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

}  // namespace
