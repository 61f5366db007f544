// The steps the terminal's tests take through the menu at a pseudo-terminal, and the texts they
// expect there (line ends as CR LF: the terminal's output processing stays on).
#pragma once

#include <optional>
#include <string>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"

inline const std::string& clear_screen = xterm_clear;
inline const std::string menu_shown = at_terminal(menu_text);
inline const std::string selection = at_terminal(menu_end);
inline const std::string a1_block = at_terminal("ID     : A1\nKind   : Sedan\nPrice  : 900\n"
                                                "Color  : Red\nModel  : 96\nStatus : FREE");

// Sessions at TERM=xterm expect its clear: a precondition of the machine's terminfo, which a test
// file takes with testing::AddGlobalTestEnvironment(new xterm_clears_as_expected).
class xterm_clears_as_expected : public testing::Environment {
public:
    void SetUp() override
    {
        const std::optional<std::string> clear = tput_clear("xterm");
        if (!clear || *clear != xterm_clear) {
            GTEST_SKIP()
                << "this machine's terminfo has no xterm entry whose clear is ESC [ H ESC [ 2 J";
        }
    }
};

// A terminal's usual line mode, as a shell leaves it: line editing, echo and signal keys, CR
// read as LF and LF written as CR LF; Ctrl-C interrupts and Ctrl-D ends the input.
inline termios usual_line_mode()
{
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    settings.c_cflag |= CS8 | CREAD;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VEOF] = 4;
    return settings;
}

// The menu is shown, and the program waits for its key.
inline bool at_menu(pty_session& s)
{
    return s.waits_after(selection);
}

// The program ends by itself with status 0, the terminal's settings as it found them.
inline void expect_clean_exit(pty_session& s)
{
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

// The program ends by signal sig, the terminal's settings as it found them.
inline void expect_killed_by(pty_session& s, int sig)
{
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

// Adds A1 and comes back to the menu.
inline void add_a1(pty_session& s)
{
    ASSERT_TRUE(at_menu(s));
    s.send("1A1 Sedan 900 Red 96\rk");
    ASSERT_TRUE(s.expect("Car Added"));
    ASSERT_TRUE(at_menu(s));
}

// Adds A1, then waits at Search's prompt.
inline void search_with_a1(pty_session& s)
{
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3");
    ASSERT_TRUE(s.waits_after("Search a Car\r\nID : "));
}
