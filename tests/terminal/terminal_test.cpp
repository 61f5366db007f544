// The built program at a real (pseudo-)terminal: what a script through a pipe cannot show.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <locale.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "failing_calls.h"
#include "pty_session.h"
#include "screen_model.h"
#include "terminfo_entries.h"
#include "text/screen_record.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

const std::string clear_screen = "\x1b[H\x1b[2J";

// These sessions run at TERM=xterm and expect its clear: a precondition of the machine's terminfo.
class xterm_clear : public testing::Environment {
public:
    void SetUp() override
    {
        const std::optional<std::string> clear = tput_clear("xterm");
        if (!clear || *clear != clear_screen) {
            GTEST_SKIP()
                << "this machine's terminfo has no xterm entry whose clear is ESC [ H ESC [ 2 J";
        }
    }
};

testing::Environment* const xterm_precondition = testing::AddGlobalTestEnvironment(new xterm_clear);
const std::string menu_text = "1) Add New Car\r\n2) Edit a Car\r\n3) Search a Car\r\n"
                              "4) List of Cars\r\n5) Reserve a Car\r\n6) Cancel a Car\r\n"
                              "X) Exit\r\nPress Selection:";
const std::string selection = "X) Exit\r\nPress Selection:";
const std::string a1_block = "ID     : A1\r\nKind   : Sedan\r\nPrice  : 900\r\nColor  : Red\r\n"
                             "Model  : 96\r\nStatus : FREE";

// The program has shown text and sleeps, waiting for the keyboard.
bool waits_after(pty_session& s, const std::string& text)
{
    return s.expect(text) && reaches_state(s.pid(), 'S');
}

bool at_menu(pty_session& s)
{
    return waits_after(s, selection);
}

bool single_key_mode(const pty_session& s)
{
    const termios now = s.settings();
    return (now.c_lflag & (ICANON | ECHO)) == 0;
}

void expect_clean_exit(pty_session& s)
{
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

// Adds A1 and comes back to the menu.
void add_a1(pty_session& s)
{
    ASSERT_TRUE(at_menu(s));
    s.send("1A1 Sedan 900 Red 96\rk");
    ASSERT_TRUE(s.expect("Car Added"));
    ASSERT_TRUE(at_menu(s));
}

// Adds A1, then waits at Search's prompt.
void search_with_a1(pty_session& s)
{
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "Search a Car\r\nID : "));
}

TEST(Terminal, ClearsTheScreenBeforeEveryMenuAndEchoesTheMenuKey)
{
    pty_session s;
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("k");
    EXPECT_TRUE(s.expect_next(clear_screen + "1) Add New Car")) << "the pause key was echoed";
}

TEST(Terminal, StaysInSingleKeyModeWhileAnAnswerIsTyped)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    EXPECT_TRUE(single_key_mode(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    EXPECT_TRUE(single_key_mode(s));
}

TEST(Terminal, EnterAtTheMenuIsNotEchoed)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("\r");
    EXPECT_TRUE(s.expect_next("\r\nInvalid Selection")) << s.seen();
}

TEST(Terminal, AWordLeftOnALineAnswersTheNextDialogueWhileKeysComeFromTheKeyboard)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send("A1 Sedan 900 Red 96 A1\r");
    ASSERT_TRUE(
        s.expect_next("A1 Sedan 900 Red 96 A1\r\nKind : Price : Color : Model : Car Added"));
    s.send("p");  // the pause key: not taken from the words left over
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    EXPECT_TRUE(s.expect_next("3\r\nSearch a Car\r\nID : " + a1_block));
}

TEST(Terminal, KeysTypedAheadAreKept)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("9k4k9");
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
    EXPECT_TRUE(s.expect("4\r\nList of Cars\r\nEnd if List."));
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
}

TEST(Terminal, KeysComeFromTheKeyboardWhenOutputIsAPipe)
{
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    ASSERT_TRUE(s.expect("X) Exit\nPress Selection:"));
    s.send("3A1\r");
    ASSERT_TRUE(s.expect_next("3\nSearch a Car\nID : A1\nCar ID not found."));
    s.send("kx");
    EXPECT_TRUE(s.expect_next("\n1) Add New Car"));  // no screen to clear: a line end instead
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

TEST(Terminal, OutputLostEndsWithStatusOneAndTheSettingsAsFound)
{
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    ASSERT_TRUE(s.expect("X) Exit\nPress Selection:"));
    s.close_output();
    s.send("9");
    EXPECT_TRUE(s.expect("cars: write error: Broken pipe\r\n"));
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

struct exit_case {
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
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalExit,
                         testing::Values(exit_case{"UpperX", "X", "X\r\n"},
                                         exit_case{"LowerX", "x", "x\r\n"},
                                         exit_case{"CtrlD", "\x04", "\r\n"}),
                         cases::case_name());

TEST(Terminal, CtrlDAtAPromptIsNoInputAndTheProgramGoesOn)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send("\x04");
    ASSERT_TRUE(s.expect_next("No input. ERROR."));
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("3Z9\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

// ---------------------------------------------------------------- answers edited by the program

struct editing_case {
    const char* name;
    std::string typed;  // at Search's "ID : ", with A1 in the register
    std::string echo;   // at a terminal without cursor moves, where erasures are backspaces
    bool found;
};

class TerminalEditing : public testing::TestWithParam<editing_case> {};

TEST_P(TerminalEditing, EditsTheAnswerWithTheTerminalsOwnKeys)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const editing_case& c = GetParam();
    pty_session s(pty_start{.term = "dumb"});
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.type(c.typed);
    EXPECT_TRUE(s.expect_next(c.echo + (c.found ? a1_block : "Car ID not found."))) << s.seen();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalEditing,
    testing::Values(
        editing_case{"Delete",
                     "A2\x7f"
                     "1\r",
                     "A2\b \b1\r\n", true},
        editing_case{"Backspace", "A2\b1\r", "A2\b \b1\r\n", true},
        editing_case{"WordErase",
                     "B9 C\x17\x17"
                     "A1\r",
                     "B9 C\b \b\b \b\b \b\b \bA1\r\n", true},
        editing_case{"Kill",
                     "B9 C\x15"
                     "A1\r",
                     "B9 C\b \b\b \b\b \b\b \bA1\r\n", true},
        editing_case{"EraseOfAUtf8Character",
                     "A\xc3\xa9\x7f"
                     "1\r",
                     "A\xc3\xa9\b \b1\r\n", true},
        editing_case{"EraseOfAWideCharacter",
                     "A\xe6\xbc\xa2\x7f"
                     "1\r",
                     "A\xe6\xbc\xa2\b \b\b \b1\r\n", true},
        editing_case{"EraseOfAControlByte",
                     "A\x10\x7f"
                     "1\r",
                     "A^P\b \b\b \b1\r\n", true},
        editing_case{"ControlByteShownAndRefused", "A\x10\r", "A^P\r\n", false},
        editing_case{"C1ShownByItsCodeAndRefused", "A\xc2\x9b\r", "A<U+009B>\r\n", false},
        editing_case{"CursorKeysWithoutMovesDoNothing", "A1\x1b[D\x1b[H\x01\x02\r", "A1\r\n", true},
        editing_case{"EndKeyAfterTypingEndsTheLineWithoutALineEnd", "A1\x04\x04", "A1", true},
        editing_case{"EnterAloneMovesToTheNextLine", "\r\rA1\r", "\r\n\r\nA1\r\n", true}),
    cases::case_name());

// An answer ended by Ctrl-D has no line end: refused, all of it is dropped, and the next key is
// the pause; nothing of the refused line is left to answer the next dialogue.
TEST(TerminalEditing, ARefusedAnswerEndedByTheEndKeyLeavesThePauseToTheKeyboard)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send("A1 K abc def\x04");
    ASSERT_TRUE(s.expect("Price is not a number. Car not added. ERROR."));
    s.send("k");
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text)) << s.seen();
    s.send("3");
    ASSERT_TRUE(waits_after(s, "Search a Car\r\nID : "));
    s.send("B2\r");
    EXPECT_TRUE(s.expect_next("B2\r\nCar ID not found."))
        << "the rest of the refused line answered";
}

// Ctrl-D after some typing ends the answer where it stands: the word it ends is not continued by
// the next line typed, so the screen shows what is stored.
TEST(TerminalEditing, TheEndKeyEndsTheWordInHand)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("1A1 Sedan\x04");
    ASSERT_TRUE(waits_after(s, "A1 SedanKind : Price : "));
    s.send("900 Red 96\r");
    ASSERT_TRUE(s.expect("Car Added"));
    s.send("k3A1\r");
    EXPECT_TRUE(s.expect("Kind   : Sedan\r\nPrice  : 900\r\n"))
        << "Kind or Price is not what the screen shows";
}

// After no input, a later refusal still drops the rest of its line: nothing of it answers the
// next dialogue.
TEST(TerminalEditing, NoInputLeavesLaterRefusalsWhole)
{
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3\x04");
    ASSERT_TRUE(s.expect("No input. ERROR."));
    s.send("k1B2 K abc A1\r");
    ASSERT_TRUE(s.expect("Price is not a number. Car not added. ERROR."));
    s.send("k3");
    ASSERT_TRUE(waits_after(s, "Search a Car\r\nID : "));
    s.send("A1\r");
    EXPECT_TRUE(s.expect_next("A1\r\n" + a1_block)) << "the rest of the refused line answered";
}

// Found with VMIN 0 and a timer (as a program that polled the terminal may leave it), single-key
// mode still waits for each key.
TEST(TerminalMode, FoundWithoutAMinimumReadKeysStillComeOneAtATime)
{
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    settings.c_cflag |= CS8 | CREAD;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VERASE] = 0x7f;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 5;
    pty_session s(pty_start{.term = "xterm", .settings = &settings});
    ASSERT_TRUE(at_menu(s));
    EXPECT_TRUE(single_key_mode(s));
    s.send("9");
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

TEST(TerminalEditing, UsesTheEditingKeysTheTerminalHadAtStart)
{
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    settings.c_cflag |= CS8 | CREAD;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VERASE] = '#';
    settings.c_cc[VKILL] = '@';
    settings.c_cc[VWERASE] = _POSIX_VDISABLE;
    pty_session s(pty_start{.term = "dumb", .settings = &settings});
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.type("3ZZ@A2#1\x17\r");
    EXPECT_TRUE(s.expect("ID : ZZ\b \b\b \bA2\b \b1^W\r\nCar ID not found.")) << s.seen();
}

// The kill key's echo of a long answer is longer than the console's output buffer at once.
TEST(TerminalEditing, KillOfALongAnswerWipesItAll)
{
    pty_session s(pty_start{.term = "dumb"});
    s.resize(4000, 24);  // the answer on one row, where backspaces reach all of it
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    std::string wiped;
    for (int i = 0; i < 2000; ++i) {
        wiped += "\b \b";
    }
    s.send(std::string(2000, 'w'));
    ASSERT_TRUE(s.expect_next(std::string(2000, 'w')));
    s.type("\x15"
           "A1\r");
    EXPECT_TRUE(s.expect_next(wiped + "A1\r\n" + a1_block));
}

TEST(TerminalEditing, ALineHoldsAtMost4095BytesBeforeItsEnter)
{
    pty_session s(pty_start{.term = "dumb"});
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send(std::string(5000, 'a') + "\r");
    ASSERT_TRUE(s.expect("Car ID not found."));
    const std::string& seen = s.seen();
    const std::size_t from = seen.find("ID : ") + 5;
    EXPECT_EQ(seen.substr(from, 4095 + 2), std::string(4095, 'a') + "\r\n");
    s.send("\x7f");  // not an answer: the pause key
    ASSERT_TRUE(at_menu(s));
}

// ---------------------------------------------------------------- pasted keys are typed keys

struct paste_case {
    const char* name;
    std::string keys;
};

class TerminalPaste : public testing::TestWithParam<paste_case> {};

std::string typed_one_at_a_time(const std::string& keys)
{
    pty_session s;
    if (!at_menu(s)) {
        return "no menu";
    }
    for (const char key : keys) {
        s.send(std::string(1, key));
        s.drain(15);
    }
    s.wait_exit();
    return s.seen();
}

std::string pasted_at_once(const std::string& keys)
{
    pty_session s;
    if (!at_menu(s)) {
        return "no menu";
    }
    s.send(keys);
    s.wait_exit();
    return s.seen();
}

TEST_P(TerminalPaste, GivesTheScreenTheSameKeysTypedOneAtATimeGive)
{
    const std::string typed = typed_one_at_a_time(GetParam().keys);
    EXPECT_EQ(pasted_at_once(GetParam().keys), typed);
    EXPECT_NE(typed.find("Press Selection:x\r\n"), std::string::npos) << "did not end on its X";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TerminalPaste,
    testing::Values(paste_case{"TwoCarsAndAListing", "1A1 Sedan 900 Red 96\rk1B2 Van 500 Blue 95\r"
                                                     "k4kkkx"},
                    paste_case{"AnswersSpreadOverLines", "1A1\rSedan 900\r\rRed\r96\rk3A1\rkx"},
                    paste_case{"WordsLeftForTheNextDialogue", "1A1 Sedan 900 Red 96 A1 A1\rk3k"
                                                              "5k4kkx"},
                    paste_case{"EditAndRefusal", "1A1 Sedan 900 Red 96\rk2A1\rB1 Van zz\r"
                                                 "k2A1\rB1 Van 5 Blue 7\rk3B1\rkx"}),
    cases::case_name());

// A paste inside a line: while more keys wait, an insert is only noted, and the rest of the line
// is drawn once they are taken, not once for each key (about a megabyte here).
TEST(TerminalPasteInside, TheRestOfTheLineIsDrawnOnceNotForEachKey)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(1000, 'a'));
    ASSERT_TRUE(waits_after(s, std::string(1000, 'a')));
    s.send("\x01");  // Home
    ASSERT_TRUE(waits_after(s, ""));
    const std::size_t before = s.seen().size();
    s.send(std::string(1000, 'b') + "\r");
    ASSERT_TRUE(s.expect("Car ID not found.", 30000));
    EXPECT_LT(s.seen().size() - before, 100000U) << "the rest of the line drawn for each key";
}

// ---------------------------------------------------------------- signals at each kind of wait

enum class wait_kind { key, typed_answer };

struct signal_case {
    const char* name;
    int sig;
    const char* key;  // the terminal key that sends it, or nullptr to send it with kill
};

class TerminalSignal : public testing::TestWithParam<std::tuple<signal_case, wait_kind>> {};

void reach(pty_session& s, wait_kind at)
{
    ASSERT_TRUE(at_menu(s));
    if (at == wait_kind::typed_answer) {
        s.send("3A");
        ASSERT_TRUE(waits_after(s, "ID : A"));
    }
}

TEST_P(TerminalSignal, RestoresTheSettingsAndEndsByTheSameSignal)
{
    const signal_case& c = std::get<0>(GetParam());
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(reach(s, std::get<1>(GetParam())));
    if (c.key != nullptr) {
        s.send(c.key);
    } else {
        ASSERT_TRUE(s.send_signal(c.sig));
    }
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_EQ(s.drain(0), "") << "wrote after the signal";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, TerminalSignal,
    testing::Combine(
        testing::Values(
            signal_case{"CtrlC", SIGINT, "\x03"}, signal_case{"CtrlBackslash", SIGQUIT, "\x1c"},
            signal_case{"Int", SIGINT, nullptr}, signal_case{"Quit", SIGQUIT, nullptr},
            signal_case{"Term", SIGTERM, nullptr}, signal_case{"Hup", SIGHUP, nullptr},
            signal_case{"Pipe", SIGPIPE, nullptr}, signal_case{"Alrm", SIGALRM, nullptr},
            signal_case{"Usr1", SIGUSR1, nullptr}, signal_case{"Usr2", SIGUSR2, nullptr},
            signal_case{"Vtalrm", SIGVTALRM, nullptr}, signal_case{"Prof", SIGPROF, nullptr},
            signal_case{"Xcpu", SIGXCPU, nullptr}, signal_case{"Xfsz", SIGXFSZ, nullptr},
            signal_case{"Abrt", SIGABRT, nullptr}, signal_case{"Segv", SIGSEGV, nullptr},
            signal_case{"Bus", SIGBUS, nullptr}, signal_case{"Fpe", SIGFPE, nullptr},
            signal_case{"Ill", SIGILL, nullptr}, signal_case{"Sys", SIGSYS, nullptr},
            signal_case{"Trap", SIGTRAP, nullptr}),
        testing::Values(wait_kind::key, wait_kind::typed_answer)),
    [](const testing::TestParamInfo<std::tuple<signal_case, wait_kind>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == wait_kind::key ? "AtAKey" : "AtATypedAnswer");
    });

TEST(TerminalHangUp, ClosingTheTerminalEndsTheProgramPromptly)
{
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(reach(s, wait_kind::key));
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

class TerminalGone : public testing::TestWithParam<wait_kind> {};

// With SIGHUP ignored (nohup), reads fail instead: that is the end of input, not a spin.
TEST_P(TerminalGone, WithHangUpsIgnoredEndsAsAtTheEndOfInput)
{
    pty_session s(pty_start{.sighup_ignored = true});
    ASSERT_NO_FATAL_FAILURE(reach(s, GetParam()));
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A hang-up is no write error where the screen cannot be cleared either.
TEST(TerminalGoneWithoutClear, WithHangUpsIgnoredEndsAsAtTheEndOfInput)
{
    pty_session s(pty_start{.sighup_ignored = true, .term = "dumb"});
    ASSERT_TRUE(s.expect("X) Exit\r\nPress Selection:"));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.close_terminal();
    const int status = s.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, TerminalGone,
                         testing::Values(wait_kind::key, wait_kind::typed_answer));

TEST(TerminalNonBlocking, ADescriptorLeftNonBlockingIsWaitedOn)
{
    pty_session s(pty_start{.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s)) << "not asleep waiting for a key";
    s.send("4");
    EXPECT_TRUE(s.expect_next("4\r\nList of Cars\r\nEnd if List."));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// Output on a descriptor left non-blocking: more than the terminal takes at once waits for room,
// and a write the terminal takes in part goes on from where it stopped.
TEST(TerminalNonBlocking, OutputMoreThanTheTerminalTakesIsWrittenWhole)
{
    pty_session s(pty_start{.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s));
    std::string adds;
    for (int i = 0; i < 100; ++i) {
        adds += "1C" + std::to_string(i) + " Van " + std::to_string(1000 + i) + " Red 7\rk";
    }
    s.send(adds + "4" + std::string(99, 'k'));
    ASSERT_TRUE(waits_after(s, "ID     : C99\r\nKind   : Van\r\nPrice  : 1099\r\nColor  : Red\r\n"
                               "Model  : 7\r\nStatus : FREE"));
    const std::string& seen = s.seen();
    const std::string listing = seen.substr(seen.rfind(clear_screen));  // some 11,000 bytes
    s.fill_output(2000);  // less room than the repaint takes: its first write is taken in part
    ASSERT_TRUE(s.send_signal(SIGTSTP));  // a stop that cannot stop: the screen is shown again
    ASSERT_TRUE(waits_in_poll(s.pid())) << "the terminal took the whole repaint at once";
    ASSERT_TRUE(s.expect(clear_screen, 10000));
    EXPECT_TRUE(s.expect_next(listing.substr(clear_screen.size()), 10000));
    s.send("k");
    EXPECT_TRUE(s.expect_next("\r\nEnd if List.")) << "more was written than the listing";
}

// ---------------------------------------------------------------- keys without a character code

struct key_case {
    const char* name;
    std::string bytes;
    std::string echo;  // what getche shows of it at the menu
};

class TerminalKey : public testing::TestWithParam<key_case> {};

TEST_P(TerminalKey, IsOneKeyAtTheMenu)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect_next(GetParam().echo + "\r\nInvalid Selection")) << s.seen();
    s.send("k9");
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection")) << "a part of the key was the pause";
}

TEST_P(TerminalKey, IsOneKeyAtAPause)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("9");
    ASSERT_TRUE(waits_after(s, "Invalid Selection"));
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect(selection));
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection")) << "a part of the key was the menu key";
}

// The key decoder's table has every kind; these are the ends of the road through a terminal.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalKey,
    testing::Values(key_case{"ArrowUp", "\x1b[A", ""}, key_case{"F5", "\x1b[15~", ""},
                    key_case{"LoneEsc", "\x1b", ""}, key_case{"AltAndAKey", "\x1bx", ""},
                    key_case{"UtfTwoBytes", "\xc3\xa9", "\xc3\xa9"},
                    key_case{"UtfFourBytes", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"},
                    key_case{"WideCharacter", "\xe6\xbc\xa2", "\xe6\xbc\xa2"},
                    key_case{"C1NotEchoed", "\xc2\x9b", ""},
                    key_case{"LongestSequence", "\x1b[" + std::string(32, '1') + "~", ""}),
    cases::case_name());

struct broken_case {
    const char* name;
    std::string bytes;  // a character cut short, then the byte that broke it
};

class TerminalBrokenCharacter : public testing::TestWithParam<broken_case> {};

// The cut-short character is one key, not shown; the byte that broke it is the next key, here
// the pause.
TEST_P(TerminalBrokenCharacter, IsOneKeyAndTheBreakingByteTheNext)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect_next("\r\nInvalid Selection")) << s.seen();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text)) << "the breaking byte was not the pause";
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalBrokenCharacter,
                         testing::Values(broken_case{"TwoBytesCutAtOnce", "\xc3"
                                                                          "4"},
                                         broken_case{"Surrogate", "\xed\xa0"},
                                         broken_case{"NulAfterALead", std::string("\xc3\0", 2)}),
                         cases::case_name());

// However long, a sequence is one key: nothing of it is taken for the keys after it.
TEST(TerminalKeys, ASequenceOfAnyLengthIsOneKey)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("\x1b[" + std::string(100, '1') + "~");
    ASSERT_TRUE(s.expect_next("\r\nInvalid Selection"));
    s.send("k9");
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

TEST(TerminalKeys, TwoEscapesAreTwoKeys)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("\x1b\x1b");
    ASSERT_TRUE(s.expect("Invalid Selection"));
    EXPECT_TRUE(s.expect(clear_screen + "1) Add New Car"));
}

// ---------------------------------------------------------------- job control

// Stops the job with Ctrl-Z, checks the shell got the terminal as found, and brings it back.
void stop_and_fg(pty_session& s)
{
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
}

TEST(TerminalStop, FgAtTheMenuRepaintsItAndWaitsForTheSameKey)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(at_menu(s));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(single_key_mode(s));
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// SIGCONT is let through where a key is awaited even where the program was started with it
// blocked: else no resume would ever be seen.
TEST(TerminalStop, StartedWithSigcontBlockedFgRepaintsAllTheSame)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground, .sigcont_blocked = true});
    ASSERT_TRUE(at_menu(s));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

TEST(TerminalStop, FgAtAPauseRepaintsTheCommandsOutput)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("4");
    ASSERT_TRUE(waits_after(s, "End if List."));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    EXPECT_TRUE(s.expect_next(clear_screen + menu_text + "4\r\nList of Cars\r\nEnd if List."));
}

// The answers already taken are part of the screen that is shown again, as they were shown.
TEST(TerminalStop, FgAtALaterPromptRepaintsTheAnswersTaken)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send("A1\r");
    ASSERT_TRUE(waits_after(s, "A1\r\nKind : "));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    EXPECT_TRUE(s.expect_next(clear_screen + menu_text + "1\r\nAdd New Car\r\nID : A1\r\nKind : "))
        << s.seen();
}

TEST(TerminalStop, AnAnswerHalfTypedIsKeptAndRepaintedTwice)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3A");
    ASSERT_TRUE(waits_after(s, "ID : A"));
    const std::string repaint = clear_screen + menu_text + "3\r\nSearch a Car\r\nID : A";
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect_next(repaint));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));  // a second Ctrl-Z in the same session
    ASSERT_TRUE(s.expect_next(repaint));
    s.send("1\r");
    EXPECT_TRUE(s.expect_next("1\r\n" + a1_block));
}

// The line an answer starts on may lie across the end of the record's ring, in two pieces: Add's
// second prompt is put there by empty lines typed at the first, at each of its columns in turn.
TEST(TerminalEditing, AnAnswerStartsAfterAPromptAcrossTheRecordsEnd)
{
    std::string shown = menu_text + "1\r\nAdd New Car\r\nID : ";
    std::size_t written = 0;  // what the program wrote since the clear, with its own line ends
    for (const char c : shown) {
        written += c == '\r' ? 0 : 1;
    }
    const std::string prompt = "Kind : ";
    for (std::size_t cut = 1; cut < prompt.size(); ++cut) {
        SCOPED_TRACE("the prompt cut after " + std::to_string(cut) + " bytes");
        pty_session s;
        ASSERT_TRUE(at_menu(s));
        const std::size_t empty_lines =
            cars::record_size - cut - written - std::string("A1\n").size();
        s.send("1" + std::string(empty_lines, '\r') + "A1\r");
        ASSERT_TRUE(waits_after(s, "A1\r\n" + prompt));
        s.send("Sedan 900 Red 96\r");
        EXPECT_TRUE(s.expect("Car Added")) << s.seen().substr(s.seen().size() - 200);
    }
}

TEST(TerminalStop, ARepaintOfMoreThanTheRecordHoldsStartsAtALine)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(20000, '\r') + "Q");
    ASSERT_TRUE(waits_after(s, "\r\nQ"));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    // The record keeps the newest line ends, at least half of what it holds: the repaint is
    // those, then the answer being typed, and nothing of the lines before them.
    ASSERT_TRUE(s.expect_next(clear_screen));
    ASSERT_TRUE(s.expect("Q"));
    const std::string repainted =
        s.seen().substr(s.seen().rfind(clear_screen) + clear_screen.size());
    std::string line_ends;
    for (std::size_t i = 0; i + 1 < repainted.size(); i += 2) {
        line_ends += "\r\n";
    }
    EXPECT_EQ(repainted, line_ends + "Q");
    EXPECT_GE(repainted.size() / 2, cars::record_size / 2);
    EXPECT_LT(repainted.size() / 2, cars::record_size);
    s.send("\r");
    EXPECT_TRUE(s.expect_next("\r\nCar ID not found.")) << "more was repainted";
}

// Under a shell that leaves the terminal as the job had it, the settings found at start come back
// at every Ctrl-Z only because the program puts them back, the second time too.
TEST(TerminalStop, EveryCtrlZPutsTheSettingsBackItself)
{
    pty_session s(
        pty_start{.run = pty_start::job::shell_foreground, .shell_puts_its_settings_back = false});
    ASSERT_TRUE(at_menu(s));
    for (int stop = 0; stop < 2; ++stop) {
        s.send("\x1a");
        ASSERT_TRUE(reaches_state(s.pid(), 'T'));
        EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start())) << "stop " << stop + 1;
        s.fg();
        ASSERT_TRUE(s.expect(clear_screen + menu_text));
        ASSERT_TRUE(reaches_state(s.pid(), 'S'));
        EXPECT_TRUE(single_key_mode(s));
    }
}

TEST(TerminalStop, AfterAnyStopSingleKeyModeAndTheScreenComeBack)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send_signal(SIGSTOP);  // the shell then puts its own settings back
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(single_key_mode(s));
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

// A stop that lands right after an ending signal must not put single-key mode back.
TEST(TerminalJob, AStopRightAfterAnInterruptLeavesTheSettingsAsFound)
{
    for (int i = 0; i < 10; ++i) {
        pty_session s(pty_start{.run = pty_start::job::shell_foreground});
        ASSERT_TRUE(at_menu(s));
        ASSERT_TRUE(s.send_signal(SIGINT));
        s.send_signal_unless_gone(SIGTSTP);
        const int status = s.wait_exit(3000);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    }
}

// Without a shell to stop for (an orphaned process group), the stop is dropped: keys stay single.
TEST(TerminalJob, AStopThatCannotStopKeepsSingleKeyMode)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send_signal(SIGTSTP);
    ASSERT_TRUE(s.expect(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(single_key_mode(s));
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

// Without a screen to clear, a repaint is the line being written, on a new line: the menu's, or
// an answer's (one begun on a line of its own is all of that line, from one character on).
struct line_repaint_case {
    const char* name;
    std::string typed;    // after the menu
    std::string waiting;  // what the program waits after
    std::string repaint;  // what the stop brings
    std::string next;     // then these keys
    std::string answer;   // and what they bring
};

class TerminalLineRepaint : public testing::TestWithParam<line_repaint_case> {};

TEST_P(TerminalLineRepaint, WithoutAScreenToClearTheCurrentLineIsRepaintedOnANewLine)
{
    const line_repaint_case& c = GetParam();
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    ASSERT_TRUE(waits_after(s, "X) Exit\nPress Selection:"));
    s.send(c.typed);
    ASSERT_TRUE(waits_after(s, c.waiting));
    ASSERT_TRUE(s.send_signal(SIGTSTP));
    ASSERT_TRUE(s.expect_next(c.repaint));
    s.send(c.next);
    EXPECT_TRUE(s.expect_next(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TerminalLineRepaint,
    testing::Values(line_repaint_case{"AnAnswerAfterItsPrompt", "3A", "ID : A", "\nID : A", "1\r",
                                      "1\nCar ID not found."},
                    line_repaint_case{"TheMenusLine", "", "", "\nPress Selection:", "9",
                                      "9\nInvalid Selection"},
                    line_repaint_case{"AnAnswerOnALineOfItsOwn", "3\rA", "ID : \nA", "\nA", "1\r",
                                      "1\nCar ID not found."}),
    cases::case_name());

// Continued in the background, the job that wants a key stops as a background reader does, so
// that any shell lists it as stopped and continues it at fg; keys typed meanwhile are taken after
// fg, in single-key mode.
TEST(TerminalJob, ContinuedInTheBackgroundItStopsUntilFg)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("9");  // a key read first: SIGCONT is held back again after each read
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    s.bg();
    ASSERT_TRUE(s.expect(shell_stop_notice)) << "not stopped again in the background";
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.send("9");
    s.fg();
    ASSERT_TRUE(s.expect(clear_screen + menu_text));  // after the terminal's own echo of the 9
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    EXPECT_TRUE(single_key_mode(s));
    s.send("k");  // the fg is one resume: shown once
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    s.send("4");
    EXPECT_TRUE(s.expect_next("4\r\nList of Cars")) << "shown again for the same fg";
}

// Continued in the background, the job stops again there with the terminal as found; fg brings
// it back in single-key mode, and X ends it.
void bg_stops_it_and_fg_brings_it_back(pty_session& s)
{
    s.bg();
    ASSERT_TRUE(s.expect(shell_stop_notice)) << "not stopped again in the background";
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
    ASSERT_TRUE(s.expect(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(single_key_mode(s));
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// SIGTTIN inherited ignored (a terminal multiplexer's pane, trap '' TTIN) makes a read in the
// background fail instead of stopping; the program's own stop stops it all the same, at the
// start and after a bg, and fg brings it back.
TEST(TerminalJob, WithSigttinIgnoredItStillStopsInTheBackgroundUntilFg)
{
    pty_session s(pty_start{.run = pty_start::job::shell_background, .sigttin_ignored = true});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect_next(shell_stop_notice)) << "wrote before it had the terminal";
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    ASSERT_NO_FATAL_FAILURE(bg_stops_it_and_fg_brings_it_back(s));
}

// A SIGSTOP cannot be caught, so under a shell that leaves the terminal as its job had it, single
// key mode stays while the job is stopped. Continued in the background, the program puts the
// settings found back before it stops itself there: the shell is not left with single keys.
TEST(TerminalJob, StoppedFromElsewhereThenContinuedInTheBackgroundItGivesTheSettingsBack)
{
    pty_session s(
        pty_start{.run = pty_start::job::shell_foreground, .shell_puts_its_settings_back = false});
    ASSERT_TRUE(at_menu(s));
    ASSERT_TRUE(s.send_signal(SIGSTOP));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    ASSERT_NO_FATAL_FAILURE(bg_stops_it_and_fg_brings_it_back(s));
}

// Standard output a pipe (cars | tee log) has no cursor moves: an erasure back over a wrap shows
// the answer anew on a line of its own, so that the screen's last row is the answer taken.
TEST(TerminalEditing, WithOutputToAPipeAnErasureOverAWrapShowsTheAnswerAnew)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    s.resize(20, 24);
    ASSERT_TRUE(s.expect("X) Exit\nPress Selection:"));
    // 25 k: 15 on the prompt's row, 10 on the next; the 11th erasure goes back over the wrap.
    s.send("3" + std::string(25, 'k'));
    ASSERT_TRUE(s.expect(std::string(25, 'k')));
    s.type(std::string(11, '\x7f'));
    ASSERT_TRUE(s.expect("\n" + std::string(14, 'k')));
    s.send("\x15"
           "B2\r");
    ASSERT_TRUE(s.expect("Car ID not found."));
    screen_model screen(20);
    screen.feed(s.seen().substr(s.seen().rfind("Search a Car")));
    EXPECT_EQ(screen.text(),
              "Search a Car\nID : " + std::string(15, 'k') + "\n\nB2\nCar ID not found.")
        << testing::PrintToString(s.seen());
}

// A new width while an answer is typed is the width its erasures count rows by. The rows already
// shown may or may not have been joined by the terminal, so the first erasure shows the answer
// anew on a line of its own; at 4,000 columns that is one row, and backspaces reach all of it.
TEST(TerminalEditing, WithOutputToAPipeANewWidthWhileTypingIsTheOneErasuresCountBy)
{
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    s.resize(20, 24);
    ASSERT_TRUE(s.expect("X) Exit\nPress Selection:"));
    s.send("3" + std::string(25, 'k'));
    ASSERT_TRUE(waits_after(s, std::string(25, 'k')));
    s.resize(4000, 24);
    ASSERT_TRUE(takes_its_signals(s.pid()));
    s.type(std::string(11, '\x7f'));
    std::string erased = "\n" + std::string(24, 'k');
    for (int i = 0; i < 10; ++i) {
        erased += "\b \b";
    }
    ASSERT_TRUE(s.expect_next(erased)) << testing::PrintToString(s.seen());
    s.send("\x15"
           "B2\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

TEST(TerminalJob, WithoutAScreenToClearAnEmptyLineIsNotRepainted)
{
    pty_session s(pty_start{.io = pty_start::descriptors::output_to_pipe});
    ASSERT_TRUE(s.expect("X) Exit\nPress Selection:"));
    s.send("3\r");  // Enter alone: the answer is awaited on a line of its own
    ASSERT_TRUE(waits_after(s, "ID : \n"));
    ASSERT_TRUE(s.send_signal(SIGTSTP));
    ASSERT_TRUE(takes_its_signals(s.pid()));
    s.send("A1\r");
    EXPECT_TRUE(s.expect_next("A1\nCar ID not found.")) << "something was repainted";
}

TEST(TerminalJob, AStoppedJobIsKilledByTerm)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    s.send_signal(SIGTERM);  // kill %1, as shells send it: TERM, then CONT
    s.send_signal(SIGCONT);
    const int status = s.wait_exit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

TEST(TerminalJob, ABackgroundJobIsKilledByTermAndLeavesTheTerminalAlone)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    s.bg();
    ASSERT_TRUE(s.expect(shell_stop_notice));
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    s.send_signal(SIGTERM);  // kill %1, as shells send it: TERM, then CONT
    s.send_signal(SIGCONT);
    const int status = s.wait_exit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(s.drain(0), "") << "drew from the background";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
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

// Killed as it is brought to the foreground, before it took any settings: it has none of its
// own to put back, and leaves the terminal's.
TEST(TerminalJob, StartedInTheBackgroundAndKilledAtFgLeavesTheTerminalAsFound)
{
    pty_session s(pty_start{.run = pty_start::job::shell_background});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    s.send_signal(SIGTERM);  // held while it is stopped
    s.fg();
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

TEST(TerminalJob, StartedInTheBackgroundItStopsAtOnceAndDrawsOnlyInTheForeground)
{
    pty_session s(pty_start{.run = pty_start::job::shell_background});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect_next(shell_stop_notice)) << "wrote before it had the terminal";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_text));
    s.send("x");
    EXPECT_TRUE(s.expect_next("x\r\n")) << "the menu was drawn twice";
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

}  // namespace

namespace {

// ---------------------------------------------------------------- failures at the terminal

void expect_failure(pty_session& s, const std::string& line)
{
    EXPECT_TRUE(s.expect(line)) << testing::PrintToString(s.seen());
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

TEST(TerminalFailure, AKeyThatCannotBeReadIsAReadErrorNotTheEndOfInput)
{
    pty_session s(pty_start{.io = pty_start::descriptors::input_write_only});
    ASSERT_TRUE(at_menu(s));
    s.send("9");
    ASSERT_NO_FATAL_FAILURE(expect_failure(s, "cars: read error: Bad file descriptor\r\n"));
}

TEST(TerminalFailure, ATerminalThatKeepsLineModeIsAFailureToSetIt)
{
    pty_session s(pty_start{.line_mode_locked = true});
    if (!s.locked()) {
        GTEST_SKIP() << "locking a terminal's mode (TIOCSLCKTRMIOS) needs CAP_SYS_ADMIN";
    }
    ASSERT_NO_FATAL_FAILURE(
        expect_failure(s, "cars: cannot set single-key mode: Invalid argument\r\n"));
    EXPECT_EQ(s.seen().find("Press Selection:"), std::string::npos) << "went on without it";
}

// A wait for a key that fails (here for lack of kernel memory) is a read error, not the end.
TEST(TerminalFailure, AWaitForAKeyThatFailsIsAReadError)
{
    const failing_call injected("pselect", ENOMEM);
    if (!injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(expect_failure(s, "cars: read error: Cannot allocate memory\r\n"));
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

// Settings that cannot be read at the start are told, with status 1, and nothing is drawn.
TEST(TerminalFailure, SettingsThatCannotBeReadAreAFailure)
{
    const failing_call injected("tcgetattr", EINVAL);
    if (!injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(
        expect_failure(s, "cars: cannot read the terminal's settings: Invalid argument\r\n"));
    EXPECT_EQ(s.seen().find("Press Selection:"), std::string::npos) << "went on without them";
}

// Settings that cannot be put back at the end are told, with status 1.
TEST(TerminalFailure, SettingsThatCannotBePutBackAreAFailure)
{
    const failing_call injected("tcsetattr", EPERM, 1);  // single-key mode is set, then no more
    if (!injected.available()) {
        GTEST_SKIP() << no_failing_call_here;
    }
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("x");
    EXPECT_TRUE(
        s.expect("cars: cannot restore the terminal's settings: Operation not permitted\r\n"))
        << testing::PrintToString(s.seen());
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The same at fg: a terminal locked while the job was stopped cannot have single-key mode again.
TEST(TerminalFailure, ATerminalLockedWhileStoppedEndsItAtFg)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    if (!s.lock_line_mode()) {
        GTEST_SKIP() << "locking a terminal's mode (TIOCSLCKTRMIOS) needs CAP_SYS_ADMIN";
    }
    s.fg();
    ASSERT_NO_FATAL_FAILURE(
        expect_failure(s, "cars: cannot set single-key mode: Invalid argument\r\n"));
}

// A job in the background that cannot be stopped would wait for ever for a key it may not read:
// it ends as at a hang-up, touching nothing.
struct unstoppable_case {
    const char* name;
    pty_start how;
};

class TerminalUnstoppable : public testing::TestWithParam<unstoppable_case> {};

TEST_P(TerminalUnstoppable, EndsAsAtAHangUp)
{
    pty_session s(GetParam().how);
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << "no reaper of orphans here (PR_SET_CHILD_SUBREAPER), as under qemu-user";
    }
    ASSERT_GT(s.pid(), 0);
    const int status = s.wait_exit();
    if (GetParam().how.sighup_ignored) {
        // As at the end of input, whose line end goes nowhere.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
    EXPECT_EQ(s.drain(0), "") << "wrote from the background";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

// The terminal taken from a job that cannot be stopped, with no stop: the settings it set are put
// back as long as no one changed them since, and it writes nothing more: it ends as at a hang-up,
// and where SIGHUP is ignored, as at the end of input, whose line end goes nowhere.
class TerminalUnstoppableJob : public testing::TestWithParam<bool> {};

TEST_P(TerminalUnstoppableJob, LosingTheTerminalItLeavesTheSettingsAsFound)
{
    const bool ignores_sighup = GetParam();
    pty_session s(ignores_sighup
                      ? pty_start{.run = pty_start::job::orphan_foreground, .sighup_ignored = true}
                      : pty_start{.run = pty_start::job::orphan_foreground});
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << "no reaper of orphans here (PR_SET_CHILD_SUBREAPER), as under qemu-user";
    }
    ASSERT_TRUE(at_menu(s));
    ASSERT_TRUE(single_key_mode(s));
    s.take_terminal();
    s.send("9");  // typed for the shell that has the terminal now
    const int status = s.wait_exit();
    if (ignores_sighup) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_EQ(s.drain(0), "") << "wrote to a terminal it does not hold";
}

// A resume that finds the job in the background and unable to stop is a hang-up as well.
TEST(TerminalUnstoppableResume, AResumeAfterLosingTheTerminalIsAHangUp)
{
    pty_session s(pty_start{.run = pty_start::job::orphan_foreground});
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << "no reaper of orphans here (PR_SET_CHILD_SUBREAPER), as under qemu-user";
    }
    ASSERT_TRUE(at_menu(s));
    s.take_terminal();
    ASSERT_TRUE(s.send_signal(SIGCONT));
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status))
        << "status " << status << ", written " << testing::PrintToString(s.drain(0));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_EQ(s.drain(0), "") << "wrote to a terminal it does not hold";
}

// Settings the new holder of the terminal set since are its own: left as they are, however the
// job ends.
TEST_P(TerminalUnstoppableJob, LosingTheTerminalItLeavesSettingsChangedSinceAlone)
{
    const bool ignores_sighup = GetParam();
    pty_session s(ignores_sighup
                      ? pty_start{.run = pty_start::job::orphan_foreground, .sighup_ignored = true}
                      : pty_start{.run = pty_start::job::orphan_foreground});
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << "no reaper of orphans here (PR_SET_CHILD_SUBREAPER), as under qemu-user";
    }
    ASSERT_TRUE(at_menu(s));
    s.take_terminal();
    termios changed = s.settings_at_start();
    changed.c_lflag &= ~ECHO;  // neither the settings found nor single-key mode
    s.set_settings(changed);
    s.send("9\r");  // a line for the one that has the terminal now
    const int status = s.wait_exit();
    EXPECT_NE(status, -1);
    EXPECT_TRUE(same_settings(s.settings(), changed)) << "the settings set since were undone";
}

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalUnstoppableJob, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SighupIgnored" : "Plain");
                         });

INSTANTIATE_TEST_SUITE_P(
    Jobs, TerminalUnstoppable,
    testing::Values(
        unstoppable_case{"OrphanedProcessGroup",
                         pty_start{.run = pty_start::job::orphan_background}},
        unstoppable_case{
            "OrphanedProcessGroupIgnoringSighup",
            pty_start{.run = pty_start::job::orphan_background, .sighup_ignored = true}},
        // A resume held back from before is no proof of a stop that came: still no stop.
        unstoppable_case{
            "OrphanedProcessGroupWithAContinueHeldBack",
            pty_start{.run = pty_start::job::orphan_background, .sigcont_pending = true}},
        // Its own stop takes SIGTTIN's default action, which the system drops for an orphan.
        unstoppable_case{
            "OrphanedProcessGroupIgnoringSigttin",
            pty_start{.run = pty_start::job::orphan_background, .sigttin_ignored = true}}),
    cases::case_name());

}  // namespace

namespace {

// ---------------------------------------------------------------- what the screen shows

// The screen of an 80-column xterm after everything the program wrote.
screen_model screen_of(const pty_session& s)
{
    screen_model screen(80);
    screen.feed(s.seen());
    return screen;
}

struct screen_case {
    const char* name;
    std::string typed;  // at Search's "ID : ", with A1 in the register, then Enter
    std::string row;    // what the row of the answer shows
    bool found;
    std::string next_row;  // of an answer that wraps; empty when it fits on its row
};

class TerminalScreen : public testing::TestWithParam<screen_case> {};

// At a terminal with cursor moves, the answer the program takes is the answer the screen shows.
TEST_P(TerminalScreen, ShowsTheAnswerTheProgramTakes)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    const screen_case& c = GetParam();
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.send(c.typed + "\r");
    ASSERT_TRUE(s.expect(c.found ? "Status : FREE" : "Car ID not found."));
    const screen_model screen = screen_of(s);
    EXPECT_EQ(screen.row(9), c.row) << screen.text();
    const int after = c.next_row.empty() ? 10 : 11;
    if (!c.next_row.empty()) {
        EXPECT_EQ(screen.row(10), c.next_row) << screen.text();
    }
    EXPECT_EQ(screen.row(after), c.found ? "ID     : A1" : "Car ID not found.") << screen.text();
    EXPECT_EQ(screen.unknown(), "");
}

const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalScreen,
    testing::Values(screen_case{"WordEraseAndKillOfWideCharacters",
                                "A1 " + kanji +
                                    "\x17\x15"
                                    "B2",
                                "ID : B2", false, ""},
                    screen_case{"EraseOfWideCharacters",
                                "A" + kanji +
                                    "\x7f\x7f"
                                    "1",
                                "ID : A1", true, ""},
                    screen_case{"ACharacterAndItsMarkErasedAsOne",
                                "e\xcc\x81x\x7f\x7f"
                                "A1",
                                "ID : A1", true, ""},
                    screen_case{"ErasingBackOverAWrap",
                                std::string(100, 'k') + std::string(99, '\x7f') +
                                    "\x7f"
                                    "A1",
                                "ID : A1", true, ""},
                    screen_case{"KillOverAWrap",
                                std::string(100, 'k') + "\x15"
                                                        "A1",
                                "ID : A1", true, ""},
                    screen_case{"InsertAfterLeft", "1\x1b[DA", "ID : A1", true, ""},
                    screen_case{"HomeDeleteAndEnd", "xA1\x1b[H\x1b[3~\x1b[F", "ID : A1", true, ""},
                    screen_case{"CtrlKFromTheCursor", "A1zz\x1b[D\x1b[D\x0b", "ID : A1", true, ""},
                    screen_case{"EnterInsideAWrappedLine", std::string(90, 'q') + "\x1b[H",
                                "ID : " + std::string(75, 'q'), false, std::string(15, 'q')}),
    cases::case_name());

// A window made narrower while an answer is typed: the screen is shown anew at its new width, the
// answer wrapped where the terminal wraps it and the cursor where it was in the answer.
TEST(TerminalScreen, ANewWidthShowsTheScreenAnewAtThatWidth)
{
    pty_session s;
    s.resize(80, 24);
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(40, 'w') + "\x1b[D");
    ASSERT_TRUE(s.expect(std::string(40, 'w')));
    ASSERT_TRUE(s.expect("\r\x1b[44C"));
    s.resize(30, 24);
    ASSERT_TRUE(s.expect(clear_screen));
    ASSERT_TRUE(s.expect(std::string(15, 'w')));
    ASSERT_TRUE(takes_its_signals(s.pid()));
    screen_model screen(30);
    screen.feed(s.seen().substr(s.seen().rfind(clear_screen)));
    EXPECT_EQ(screen.row(9), "ID : " + std::string(25, 'w')) << screen.text();
    EXPECT_EQ(screen.row(10), std::string(15, 'w')) << screen.text();
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 14) << "the cursor is not where it was in the answer";
    s.send("Z\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

// The lines entered earlier come back with Up, and a stop shows the answer with its cursor.
TEST(TerminalScreen, UpBringsBackTheLastAnswerAndAStopShowsItWithItsCursor)
{
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3A1\rk");
    ASSERT_TRUE(at_menu(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "Search a Car\r\nID : "));
    s.send("\x1b[A");
    ASSERT_TRUE(s.expect("A1"));
    s.send("\x1b[D");  // the cursor on the 1
    ASSERT_TRUE(s.expect("\r\x1b[6C"));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect(clear_screen + menu_text + "3\r\nSearch a Car\r\nID : A1"));
    ASSERT_TRUE(waits_after(s, ""));
    const screen_model screen = screen_of(s);
    EXPECT_EQ(screen.row(9), "ID : A1");
    EXPECT_EQ(screen.cursor_row(), 9);
    EXPECT_EQ(screen.cursor_column(), 6) << "the cursor is not where it was";
    s.send("\r");
    EXPECT_TRUE(s.expect("ID     : A1"));
}

// At a stop the cursor leaves the answer for a line of its own, wherever it was in the answer,
// so that the shell's notice is written below the answer's last row, not over it.
struct stop_cursor_case {
    const char* name;
    std::size_t answer_length;  // typed at "ID : ", 75 columns on its first row, 80 on the next
    std::string moves;          // then these keys
    const char* drawn;          // what the program writes for them: the move of its cursor
};

std::string times(int count, const std::string& keys)
{
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += keys;
    }
    return all;
}

class TerminalStopCursor : public testing::TestWithParam<stop_cursor_case> {};

TEST_P(TerminalStopCursor, LeavesTheAnswerWholeAndTheNoticeBelowIt)
{
    const stop_cursor_case& c = GetParam();
    pty_session s(pty_start{.run = pty_start::job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(waits_after(s, "ID : "));
    const std::string answer(c.answer_length, 'a');
    s.send(answer);
    ASSERT_TRUE(waits_after(s, "aaaaa"));
    s.send(c.moves);
    ASSERT_TRUE(waits_after(s, c.drawn));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    const screen_model screen = screen_of(s);
    std::vector<std::string> rows = {"ID : " + answer.substr(0, 75)};
    for (std::size_t at = 75; at < answer.size(); at += 80) {
        rows.push_back(answer.substr(at, 80));
    }
    const int first = 9;  // below the menu and "Add New Car"
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(screen.row(first + static_cast<int>(r)), rows[r]) << "row " << r + 1;
    }
    int notice = first;
    while (notice < screen.cursor_row() && screen.row(notice) != "[stopped]") {
        ++notice;
    }
    EXPECT_GT(notice, first + static_cast<int>(rows.size()) - 1) << screen.text();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalStopCursor,
    testing::Values(stop_cursor_case{"AtTheStartOfTwoRows", 100, "\x01", "\x1b[1A\r\x1b[5C"},
                    stop_cursor_case{"AtTheStartOfThreeRows", 230, "\x01", "\x1b[2A\r\x1b[5C"},
                    // Keys that come together are drawn once they are all taken: one move.
                    stop_cursor_case{"OnTheSecondOfThreeRows", 230, "\x01" + times(80, "\x1b[C"),
                                     "\x1b[1A\r\x1b[5C"}),
    cases::case_name());

// ---------------------------------------------------------------- terminals of the tests' own

// An entry in terminfo's source format.
std::string entry(const std::string& name, const std::string& capabilities)
{
    return name + "|a terminal of the tests,\n\t" + capabilities + "\n";
}

const std::string all_moves =
    "am, xenl, clear=\\E[H\\E[2J, cr=\\r, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC, ed=\\E[J,";

struct partial_entry_case {
    const char* name;
    const char* capabilities;
};

class TerminalWithoutAMove : public testing::TestWithParam<partial_entry_case> {};

// An entry that lacks any of what the answer's cursor moves need gets the echo of a terminal
// without moves: the program never sends a move the terminal does not know, nor counts on a wrap
// it does not do.
TEST_P(TerminalWithoutAMove, EditsAsATerminalWithoutCursorMoves)
{
    const terminfo_entries entries(entry("cars-partial", GetParam().capabilities));
    if (!entries.ready()) {
        GTEST_SKIP() << entries.error();
    }
    pty_session s(pty_start{.term = "cars-partial"});
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.type("A2\x7f"
           "1\r");
    EXPECT_TRUE(s.expect_next("A2\b \b1\r\n" + a1_block)) << testing::PrintToString(s.seen());
}

INSTANTIATE_TEST_SUITE_P(
    Capabilities, TerminalWithoutAMove,
    testing::Values(
        partial_entry_case{
            "NoAutomaticMargins",
            "xenl, clear=\\E[H\\E[2J, cr=\\r, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC, ed=\\E[J,"},
        partial_entry_case{
            "NoCarriageReturn",
            "am, xenl, clear=\\E[H\\E[2J, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC, ed=\\E[J,"},
        partial_entry_case{"NoCursorUp",
                           "am, xenl, clear=\\E[H\\E[2J, cr=\\r, cuf=\\E[%p1%dC, ed=\\E[J,"},
        partial_entry_case{"NoCursorForward",
                           "am, xenl, clear=\\E[H\\E[2J, cr=\\r, cuu=\\E[%p1%dA, ed=\\E[J,"},
        partial_entry_case{"NoClearToTheEnd",
                           "am, xenl, clear=\\E[H\\E[2J, cr=\\r, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC,"}),
    cases::case_name());

// Without xenl a full row's cursor is on the next row at once: a move from there starts there.
TEST(TerminalOfTheTests, WithoutXenlTheMovesStartFromTheNextRow)
{
    const terminfo_entries entries(
        entry("cars-wraps-at-once",
              "am, clear=\\E[H\\E[2J, cr=\\r, cuu=\\E[%p1%dA, cuf=\\E[%p1%dC, ed=\\E[J,"));
    if (!entries.ready()) {
        GTEST_SKIP() << entries.error();
    }
    pty_session s(pty_start{.term = "cars-wraps-at-once"});
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.send(std::string(75, 'q') + "\x1b[DZ\r");  // the row full, then Z before its last q
    ASSERT_TRUE(s.expect("Car ID not found."));
    screen_model screen(80, false);
    screen.feed(s.seen());
    EXPECT_EQ(screen.row(9), "ID : " + std::string(74, 'q') + "Z") << screen.text();
    EXPECT_EQ(screen.row(10), "q") << screen.text();
    EXPECT_EQ(screen.row(11), "Car ID not found.") << screen.text();
    EXPECT_EQ(screen.unknown(), "");
}

// The cursor taken to the first column of a row gets there by a carriage return alone: a move
// forward by 0 would take xterm's cursor one column on, where it would stand till the next key.
TEST(TerminalScreen, ACursorTakenToARowsFirstColumnStandsThere)
{
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.send(std::string(75, 'q') + "r\x1b[D");  // the row full, r on the next, and back over it
    ASSERT_TRUE(s.expect(std::string(75, 'q') + "r\r"));
    ASSERT_TRUE(waits_after(s, ""));
    s.send("\x1b[C");
    EXPECT_TRUE(s.expect_next("\r\x1b[1C"))
        << "more than the carriage return before the Right: "
        << testing::PrintToString(s.seen().substr(s.seen().size() - 20));
    const screen_model screen = screen_of(s);
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 1);
}

// Mandatory padding, longer than a move has room for, and padding by the lines affected (the
// clear's by the window's rows).
const std::string padded_entry = entry(
    "cars-padded", "am, xenl, clear=\\E[H\\E[2J$<15*/>, cr=\\r$<5*/>, cuu=\\E[%p1%dA$<200/>,\n\t"
                   "cuf=\\E[%p1%dC$<200/>, ed=\\E[J$<200/>,");

// Every sequence goes out as tput writes it, padding and all; a move cut to the room it has (the
// padding at its end is what is cut), the clear whole however long, and each time alone.
TEST(TerminalOfTheTests, SequencesAreWrittenWithTheirPaddingAsTputWritesThem)
{
    const terminfo_entries entries(padded_entry);
    if (!entries.ready()) {
        GTEST_SKIP() << entries.error();
    }
    const std::optional<std::string> clear = tput_clear("cars-padded");
    const std::optional<std::string> cr = tput_output("cars-padded", {"cr"});
    const std::optional<std::string> ed = tput_output("cars-padded", {"ed"});
    std::vector<std::string> forward;
    for (const char* column : {"5", "6", "7"}) {
        const std::optional<std::string> cuf = tput_output("cars-padded", {"cuf", column});
        forward.push_back(cuf.value_or(""));
    }
    if (!clear || !cr || !ed || forward[0].empty()) {
        GTEST_SKIP() << "tput cannot be run here: nothing to compare the program's sequences with";
    }
    constexpr std::size_t room = 512;  // for one move
    ASSERT_GT(clear->size(), 2 * room) << "tput wrote no padding: " << clear->size() << " bytes";
    const auto to_column = [&](int column) { return (*cr + forward[column - 5]).substr(0, room); };
    pty_session s(pty_start{.term = "cars-padded"});
    ASSERT_TRUE(s.expect_next(*clear + "1) Add New Car")) << testing::PrintToString(s.seen());
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "Search a Car\r\nID : "));
    s.send("A1\x1b[D");
    EXPECT_TRUE(s.expect_next("A1" + to_column(6)));
    s.send("Z");
    EXPECT_TRUE(s.expect_next(ed->substr(0, room) + "Z1" + to_column(7)));
    s.send("\r");
    ASSERT_TRUE(s.expect("Car ID not found."));
    s.send("k");
    EXPECT_TRUE(s.expect_next(*clear + "1) Add New Car")) << "the clear after the moves";
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

struct width_case {
    const char* name;
    const char* columns;  // the entry's cols, or nothing
    int window;           // the window's columns, 0 for a terminal that has no size
    int width;            // what the program must take the screen's width to be
};

// The rows a text fills from a row's start at a width, as screen_model's text() shows them.
std::string rows_of(const std::string& text, int width)
{
    std::string rows;
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width)) {
        std::string row = text.substr(at, static_cast<std::size_t>(width));
        row.erase(row.find_last_not_of(' ') + 1);
        rows += (at > 0 ? "\n" : "") + row;
    }
    return rows;
}

class TerminalWidth : public testing::TestWithParam<width_case> {};

// The width an answer wraps at is the window's; where the terminal has no size, its entry's; where
// neither tells, 80.
TEST_P(TerminalWidth, IsTheWindowsOrTheEntrysOr80)
{
    const width_case& c = GetParam();
    const terminfo_entries entries(entry("cars-sized", all_moves + " lines#100, " + c.columns));
    if (!entries.ready()) {
        GTEST_SKIP() << entries.error();
    }
    const scoped_environment no_columns("COLUMNS", nullptr);  // which terminfo would take instead
    const scoped_environment no_lines("LINES", nullptr);
    pty_session s(pty_start{.term = "cars-sized"});
    ASSERT_TRUE(at_menu(s));
    if (c.window > 0) {
        s.resize(c.window, 100);  // room for the whole answer
        ASSERT_TRUE(takes_its_signals(s.pid()));
    }
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.send(std::string(50, 'w') + "\x1b[DZ\r");
    ASSERT_TRUE(s.expect("Car ID not found."));
    screen_model screen(c.width);
    screen.feed(s.seen().substr(s.seen().rfind("ID : ")));
    EXPECT_EQ(screen.text(), rows_of("ID : " + std::string(49, 'w') + "Zw", c.width) + "\n" +
                                 rows_of("Car ID not found.", c.width));
    EXPECT_EQ(screen.unknown(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalWidth,
                         testing::Values(width_case{"TheEntrysWithoutAWindowSize", "cols#40,", 0,
                                                    40},
                                         width_case{"AnEntryOfOneColumn", "cols#1,", 0, 1},
                                         width_case{"AnEntryOfZeroColumns", "cols#0,", 0, 80},
                                         width_case{"NoneAnywhere", "", 0, 80},
                                         width_case{"AWindowOfOneColumn", "cols#40,", 1, 1}),
                         cases::case_name());

// Where neither the window nor a terminfo entry tells, the width is 80: the second erasure after
// 76 characters on the prompt's row goes back over the wrap, and the answer is shown anew.
TEST(TerminalScreenWidth, WithoutAWindowSizeOrAnEntryIs80)
{
    const scoped_environment no_columns("COLUMNS", nullptr);
    const scoped_environment no_lines("LINES", nullptr);
    pty_session s(pty_start{.term = "no-such-terminal"});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(76, 'k'));
    ASSERT_TRUE(s.expect("ID : " + std::string(76, 'k')));
    s.type(std::string(2, '\x7f'));
    EXPECT_TRUE(s.expect_next("\b \b\r\n" + std::string(74, 'k')))
        << testing::PrintToString(s.seen().substr(s.seen().rfind("ID : ")));
}

// ---------------------------------------------------------------- widths whatever the locale

struct locale_case {
    const char* name;
    const char* locale;  // the operator's LC_ALL
    bool wide;           // a CJK character takes two columns: there is a UTF-8 locale
};

class TerminalLocale : public testing::TestWithParam<locale_case> {};

// The keyboard is read as UTF-8 whatever the operator's locale: where its characters are not
// UTF-8, the widths are C.UTF-8's; where the machine has no UTF-8 locale at all (as under an
// emulator), each character is one column. The erasure of a CJK character shows which.
TEST_P(TerminalLocale, GivesTheWidthsOfUtf8Characters)
{
    const locale_case& c = GetParam();
    if (c.wide != utf8_locale_available()) {
        GTEST_SKIP() << (c.wide ? no_utf8_locale : "this machine has a UTF-8 locale");
    }
    const locale_t there = newlocale(LC_CTYPE_MASK, c.locale, static_cast<locale_t>(nullptr));
    if (there == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "no locale " << c.locale << " on this machine";
    }
    freelocale(there);
    std::optional<scoped_environment> operators(std::in_place, "LC_ALL", c.locale);
    pty_session s(pty_start{.term = "dumb"});
    operators.reset();  // the program has its own environment now
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.type("A\xe6\xbc\xa2\x7f"
           "1\r");
    EXPECT_TRUE(s.expect_next(std::string("A\xe6\xbc\xa2") + (c.wide ? "\b \b\b \b" : "\b \b") +
                              "1\r\n" + a1_block))
        << testing::PrintToString(s.seen());
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

INSTANTIATE_TEST_SUITE_P(Locales, TerminalLocale,
                         testing::Values(locale_case{"Latin1", "en_US.ISO-8859-1", true},
                                         locale_case{"C", "C", true},
                                         locale_case{"Utf8", "C.UTF-8", true},
                                         locale_case{"WithoutAnyUtf8Locale", "C", false}),
                         cases::case_name());

// ---------------------------------------------------------------- writes that wait for room

// The program sleeps in a write the terminal has no room for: in the write itself, or (on a
// descriptor left non-blocking) in poll.
bool waits_for_room(pid_t pid, bool in_poll)
{
    if (in_poll) {
        return waits_in_poll(pid);
    }
    for (int i = 0; i < 2500; ++i) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string function;
        if (pid > 0 && std::getline(wchan, function) && function == "wait_woken") {
            return true;
        }
        usleep(2000);
    }
    return false;
}

class TerminalWaitForRoom : public testing::TestWithParam<bool> {};

// A signal (here a window's new size) while a write waits for room interrupts the wait, not the
// write: what was to be written still comes, and the program goes on.
TEST_P(TerminalWaitForRoom, GoesOnAfterASignal)
{
    const bool non_blocking = GetParam();
    pty_session s(non_blocking ? pty_start{.io = pty_start::descriptors::non_blocking}
                               : pty_start{});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(8000, '\r') + "Q");  // some 16,000 bytes for a repaint
    ASSERT_TRUE(waits_after(s, "\r\nQ"));
    s.fill_output(0);
    ASSERT_TRUE(s.send_signal(SIGTSTP));  // a stop that cannot stop: the screen is shown again
    // Two: the first may end a write the terminal took in part, which returns what it took.
    for (int columns : {100, 120}) {
        ASSERT_TRUE(waits_for_room(s.pid(), non_blocking)) << "the terminal took it all at once";
        s.resize(columns, 24);
        ASSERT_TRUE(takes_its_signals(s.pid()));
    }
    ASSERT_TRUE(s.expect(clear_screen, 10000));
    ASSERT_TRUE(s.expect("\r\nQ", 10000));
    s.send("\r");
    EXPECT_TRUE(s.expect("Q\r\nCar ID not found.", 10000)) << "the program did not go on";
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, TerminalWaitForRoom, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NonBlocking" : "Blocking");
                         });

enum class program_now { ended, waits_for_a_key, neither };

// Until the program has ended (a zombie till it is waited for) or waits for a key again.
program_now ends_or_waits_for_a_key(pid_t pid)
{
    for (int i = 0; i < 2500 && pid > 0; ++i) {
        const char state = process_state(pid);
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string function;
        if (state == 'Z' || state == 0) {
            return program_now::ended;
        }
        if (std::getline(wchan, function) && function.find("select") != std::string::npos) {
            return program_now::waits_for_a_key;
        }
        usleep(2000);
    }
    return program_now::neither;  // busy, or asleep elsewhere: what wait_exit tells
}

// A wait for room that itself fails (here poll, refused once the program may have no descriptors
// at all) is a write error: the program ends with status 1, and does not try the write for ever.
TEST(TerminalWaitForRoom, ThatFailsIsAWriteError)
{
    pty_session s(pty_start{.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(8000, '\r') + "Q");  // some 16,000 bytes for a repaint
    ASSERT_TRUE(waits_after(s, "\r\nQ"));
    const rlimit no_descriptors{0, 0};
    ASSERT_GT(s.pid(), 0);
    ASSERT_EQ(prlimit(s.pid(), RLIMIT_NOFILE, &no_descriptors, nullptr), 0) << std::strerror(errno);
    s.fill_output(0);
    // Every new width shows the screen anew; nothing is read, so one of them has to wait for room.
    for (int columns = 100;
         columns < 120 && ends_or_waits_for_a_key(s.pid()) == program_now::waits_for_a_key;
         ++columns) {
        s.resize(columns, 24);
    }
    const int status = s.wait_exit(10000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << " (-1: it did not end)";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
