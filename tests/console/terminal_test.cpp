// The built program at a real (pseudo-)terminal: what a script through a pipe cannot show.
#include <csignal>
#include <string>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "pty_session.h"

namespace {

// Cursor home, then erase the whole display. A session started without a terminal type of its own
// must therefore get one whose clear is exactly these bytes.
const std::string clear_screen = "\x1b[H\x1b[2J";
// The tail of the menu: once it has been seen, the whole menu is out. The prompt has no line end
// after it.
const std::string selection = "X) Exit\r\nPress Selection:";

// Waits until the terminal is in single-key mode (canonical false) or reads lines (true).
bool waits_in_mode(const pty_session& s, bool canonical)
{
    // A change of mode sends no output to wait for, so the settings are polled: 500 looks 2 ms
    // apart, about a second, then false.
    for (int i = 0; i < 500; ++i) {
        if (((s.settings().c_lflag & ICANON) != 0) == canonical) {
            return true;
        }
        usleep(2000);
    }
    return false;
}

// The program waits for a key, so a key sent now is not echoed by the terminal.
bool waits_for_key(const pty_session& s)
{
    return waits_in_mode(s, false);
}

// Tells only how the terminal is set, not that a read has begun. Call it after the prompt was
// seen, or line mode from an earlier moment would satisfy it.
bool waits_for_line(const pty_session& s)
{
    return waits_in_mode(s, true);
}

// The menu is shown and the program waits for its key.
bool at_menu(pty_session& s)
{
    // The order matters: the mode is looked at only once the menu is out, since single-key mode
    // may still be on from the wait before.
    return s.expect(selection) && waits_for_key(s);
}

// prompt is shown and the program reads a typed line.
bool at_line(pty_session& s, const std::string& prompt)
{
    return s.expect(prompt) && waits_for_line(s);
}

// Polls for up to about a second until the process is in state T, stopped by a job control signal.
bool stops(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (process_state(pid) == 'T') {
            return true;
        }
        usleep(2000);
    }
    return false;
}

// The settings are compared after the exit, so they are what the program left behind. The exit
// code means something only when WIFEXITED holds, hence the assertion before it.
void expect_clean_exit(pty_session& s)
{
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

TEST(Terminal, ClearsTheScreenBeforeEveryMenuAndEchoesTheMenuKey)
{
    pty_session s;
    ASSERT_TRUE(s.expect(clear_screen +
                         "1) Add New Car\r\n2) Edit a Car\r\n3) Search a Car\r\n"
                         "4) List of Cars\r\n5) Reserve a Car\r\n6) Cancel a Car\r\n" +
                         selection));
    ASSERT_TRUE(waits_for_key(s));
    // 9 is no menu entry, which makes it the shortest way to an error message and the pause after
    // it. The terminal does not echo here, so the 9 that comes back is written by the program.
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    ASSERT_TRUE(waits_for_key(s));
    s.send("k");
    EXPECT_TRUE(s.expect_next(clear_screen + "1) Add New Car")) << "the pause key was echoed";
}

TEST(Terminal, EnterAtTheMenuIsNotEchoed)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    // Other keys come back as the key and a line end; for Enter only the line end may stand before
    // the message.
    s.send("\r");
    EXPECT_TRUE(s.expect_next("\r\nInvalid Selection")) << s.seen();
}

TEST(Terminal, AWordLeftOnALineAnswersTheNextDialogueWhileKeysComeFromTheKeyboard)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(at_line(s, "ID : "));
    // Six words for five prompts: A1 is the ID, Sedan, 900, Red and 96 answer Kind, Price, Color
    // and Model, and the second A1 is left over. The four later prompts run together on one row
    // because nobody has to type.
    s.send("A1 Sedan 900 Red 96 A1\r");
    ASSERT_TRUE(s.expect("Kind : Price : Color : Model : Car Added"));
    ASSERT_TRUE(waits_for_key(s));
    s.send("p");  // the pause key: not taken from the words left over
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    // The first ID is the prompt, answered at once by the left-over A1; the second begins the
    // record that was found.
    EXPECT_TRUE(s.expect("Search a Car\r\nID : ID     : A1\r\nKind   : Sedan\r\nPrice  : 900\r\n"
                         "Color  : Red\r\nModel  : 96\r\nStatus : FREE"));
}

TEST(Terminal, KeysTypedAheadAreKept)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    // Read as 9, pause, 4, pause, 9. A change of terminal mode that threw away pending input would
    // lose the keys after the first.
    s.send("9k4k9");
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
    EXPECT_TRUE(s.expect("4\r\nList of Cars\r\nEnd if List."));
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
}

struct exit_case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* key;
    const char* echo;
};

class TerminalExit : public testing::TestWithParam<exit_case> {};

// X, x and Ctrl-D (the terminal's end-of-input key) leave with the settings found at start.
TEST_P(TerminalExit, LeavesTheSettingsAsTheyWereFound)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(GetParam().key);
    ASSERT_TRUE(s.expect_next(GetParam().echo));
    expect_clean_exit(s);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalExit,
                         testing::Values(exit_case{"UpperX", "X", "X\r\n"},
                                         exit_case{"LowerX", "x", "x\r\n"},
                                         exit_case{"CtrlD", "\x04", "\r\n"}),
                         [](const testing::TestParamInfo<exit_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Terminal, CtrlDAtAPromptIsNoInputAndTheProgramGoesOn)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    ASSERT_TRUE(at_line(s, "ID : "));
    // On an empty line this key makes the read return nothing, once. The second search shows that
    // the end of input does not stick: Z9 is still read.
    s.send("\x04");
    ASSERT_TRUE(s.expect("No input. ERROR."));
    ASSERT_TRUE(waits_for_key(s));
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    ASSERT_TRUE(at_line(s, "ID : "));
    s.send("Z9\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

// ---------------------------------------------------------------- signals at each kind of wait

enum class wait_kind { menu_key, pause_key, typed_line };

struct signal_case {
    const char* name;
    int sig;
    const char* key;  // the terminal key that sends it, or nullptr to send it with kill
    wait_kind at;
};

std::ostream& operator<<(std::ostream& out, const signal_case& c)
{
    return out << c.name;
}

class TerminalSignal : public testing::TestWithParam<signal_case> {};

// Brings a fresh session to the wanted wait. The menu comes first in each case; 9 leads on to a
// pause, 3 to the ID prompt. A failed assertion leaves only this function, not the test that
// called it.
void reach(pty_session& s, wait_kind at)
{
    ASSERT_TRUE(at_menu(s));
    if (at == wait_kind::pause_key) {
        s.send("9");
        ASSERT_TRUE(s.expect("Invalid Selection"));
        ASSERT_TRUE(waits_for_key(s));
    } else if (at == wait_kind::typed_line) {
        s.send("3");
        ASSERT_TRUE(s.expect("ID : "));
        ASSERT_TRUE(waits_for_line(s));
    }
}

TEST_P(TerminalSignal, RestoresTheSettingsAndDiesOfTheSignal)
{
    const signal_case& c = GetParam();
    pty_session s;
    reach(s, c.at);
    if (c.key != nullptr) {
        // The key takes the way through the terminal, which turns it into a signal only while ISIG
        // is on, so single-key mode must leave that flag set.
        s.send(c.key);
    } else {
        kill(s.pid(), c.sig);
    }
    const int status = s.wait_exit();
    // Holds only if the signal itself ended the process. A handler that put the settings back and
    // then called exit would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    // At a typed line the terminal itself echoes a signal key as ^C or ^\.
    const std::string echo = c.key != nullptr && c.at == wait_kind::typed_line
                                 ? std::string{'^', static_cast<char>(c.key[0] ^ 0x40)}
                                 : "";
    // For Ctrl-C, 0x03 ^ 0x40 is 0x43, so ^C is expected; for 0x1c it is 0x5c, the backslash. At
    // the single-key waits, and for signals sent with kill, nothing may appear.
    EXPECT_EQ(s.drain(50), echo) << "wrote after the signal";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, TerminalSignal,
    testing::Values(signal_case{"CtrlCAtMenu", SIGINT, "\x03", wait_kind::menu_key},
                    signal_case{"CtrlCAtPause", SIGINT, "\x03", wait_kind::pause_key},
                    signal_case{"CtrlCAtLine", SIGINT, "\x03", wait_kind::typed_line},
                    signal_case{"QuitAtMenu", SIGQUIT, "\x1c", wait_kind::menu_key},
                    signal_case{"QuitAtPause", SIGQUIT, "\x1c", wait_kind::pause_key},
                    signal_case{"QuitAtLine", SIGQUIT, "\x1c", wait_kind::typed_line},
                    signal_case{"TermAtMenu", SIGTERM, nullptr, wait_kind::menu_key},
                    signal_case{"TermAtPause", SIGTERM, nullptr, wait_kind::pause_key},
                    signal_case{"TermAtLine", SIGTERM, nullptr, wait_kind::typed_line},
                    signal_case{"HangUpAtMenu", SIGHUP, nullptr, wait_kind::menu_key},
                    signal_case{"HangUpAtPause", SIGHUP, nullptr, wait_kind::pause_key},
                    signal_case{"HangUpAtLine", SIGHUP, nullptr, wait_kind::typed_line}),
    [](const testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });

TEST(TerminalHangUp, ClosingTheTerminalEndsTheProgramPromptly)
{
    pty_session s;
    reach(s, wait_kind::menu_key);
    s.close_terminal();
    const int status = s.wait_exit(3000);
    // -1 stands for a program that has not ended in time and must be ruled out before the status
    // is taken apart.
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

class TerminalGone : public testing::TestWithParam<wait_kind> {};

// With SIGHUP ignored (nohup), reads fail instead: that is the end of input, not a spin.
TEST_P(TerminalGone, WithHangUpsIgnoredEndsAsAtTheEndOfInput)
{
    // An ignored signal stays ignored across exec. The program must leave it so: with a handler of
    // its own for SIGHUP it would not reach the normal exit asked for below.
    pty_session s(pty_session::start::ignore_sighup);
    reach(s, GetParam());
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, TerminalGone,
                         testing::Values(wait_kind::menu_key, wait_kind::pause_key,
                                         wait_kind::typed_line));

// ---------------------------------------------------------------- keys without a character code

struct key_case {
    const char* name;
    std::string bytes;
    std::string echo;  // what getche shows of it at the menu
};

std::ostream& operator<<(std::ostream& out, const key_case& c)
{
    return out << c.name;
}

class TerminalKey : public testing::TestWithParam<key_case> {};

TEST_P(TerminalKey, IsOneKeyAtTheMenu)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect_next(GetParam().echo + "\r\nInvalid Selection")) << s.seen();
    // If only the ESC of an arrow key were taken at the menu, the next byte would end the pause
    // and a new menu would show up here.
    EXPECT_EQ(s.drain(200), "") << "a part of the key was taken as the pause";
    s.send("k");
    EXPECT_TRUE(s.expect(clear_screen + "1) Add New Car"));
}

TEST_P(TerminalKey, IsOneKeyAtAPause)
{
    pty_session s;
    reach(s, wait_kind::pause_key);
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect(selection));
    // Here a left-over byte would answer the new menu and bring out an error message.
    EXPECT_EQ(s.drain(200), "") << "a part of the key was taken as the menu key";
    s.send("9");
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
}

// The Linux console's F1 has a second bracket where other sequences may already end, so stopping
// there would leave the A as a key of its own. A lone ESC has nothing after it and must still
// count as a key.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalKey,
    testing::Values(key_case{"ArrowUp", "\x1b[A", ""},
                    key_case{"ArrowInApplicationMode", "\x1bOA", ""},
                    key_case{"F5", "\x1b[15~", ""}, key_case{"ShiftF5", "\x1b[15;2~", ""},
                    key_case{"F1OfTheLinuxConsole", "\x1b[[A", ""},
                    key_case{"PageDown", "\x1b[6~", ""}, key_case{"LoneEsc", "\x1b", ""},
                    key_case{"UtfTwoBytes", "\xc3\xa9", "\xc3\xa9"},
                    key_case{"UtfThreeBytes", "\xe2\x82\xac", "\xe2\x82\xac"},
                    key_case{"UtfFourBytes", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"}),
    [](const testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

// The first ESC is the menu key, the second ends the pause. Taken together as one key, they would
// leave the program waiting at the pause.
TEST(TerminalKeys, TwoEscapesAreTwoKeys)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("\x1b\x1b");
    ASSERT_TRUE(s.expect("Invalid Selection"));
    EXPECT_TRUE(s.expect(clear_screen + "1) Add New Car"));
}

// ---------------------------------------------------------------- Ctrl-Z and fg

TEST(TerminalStop, CtrlZHandsBackACookedTerminalAndFgWaitsForTheSameKey)
{
    // The terminal's stop signal has no effect on an orphaned process group, so these tests need
    // the program started as a job.
    pty_session s(pty_session::start::as_job);
    // kill with 0 or -1 would signal a whole group or every process within reach, so the pid is
    // checked before it is used.
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(stops(s.pid()));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    kill(s.pid(), SIGCONT);
    ASSERT_TRUE(waits_for_key(s)) << "single-key mode not back after SIGCONT";
    // No new menu is waited for: the key answers the same wait that the stop interrupted.
    s.send("9");
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
    ASSERT_TRUE(waits_for_key(s));
    // k ends the pause and x leaves from the menu, which also checks the settings at exit after a
    // stop.
    s.send("kx");
    expect_clean_exit(s);
}

TEST(TerminalStop, CtrlZAtATypedLineStopsAndResumes)
{
    pty_session s(pty_session::start::as_job);
    ASSERT_GT(s.pid(), 0);
    reach(s, wait_kind::typed_line);
    s.send("\x1a");
    ASSERT_TRUE(stops(s.pid()));
    kill(s.pid(), SIGCONT);
    // Sent right after SIGCONT: the terminal holds the line until the program reads again, and
    // resuming must not discard it.
    s.send("Z9\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

}  // namespace
