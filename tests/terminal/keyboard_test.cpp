// The keyboard at a real pseudo-terminal: keys read a byte at a time, a key whose bytes come
// apart, a lone Esc ended by the wait, a byte that ends one key and begins the next, keys typed
// ahead and pasted, and a descriptor left non-blocking.
#include <string>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"
#include "pty_steps.h"

namespace {

using cases::operator<<;

testing::Environment* const xterm_precondition =
    testing::AddGlobalTestEnvironment(new xterm_clears_as_expected);

TEST(TerminalKeyboard, KeysTypedAheadAreKept)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("9k4k9");
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
    EXPECT_TRUE(s.expect("4\r\nList of Cars\r\nEnd if List."));
    EXPECT_TRUE(s.expect("9\r\nInvalid Selection"));
}

TEST(TerminalKeyboard, ADescriptorLeftNonBlockingIsWaitedOn)
{
    pty_session s({.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s)) << "not asleep waiting for a key";
    s.send("4");
    EXPECT_TRUE(s.expect_next("4\r\nList of Cars\r\nEnd if List."));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// ---------------------------------------------------------------- keys of more than one byte

struct key_case {
    const char* name;
    std::string bytes;
};

class TerminalKey : public testing::TestWithParam<key_case> {};

// The key is one menu key, and nothing of it is taken for the keys after it.
TEST_P(TerminalKey, IsOneKeyAtTheMenu)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(GetParam().bytes);
    ASSERT_TRUE(s.expect_next("\r\nInvalid Selection")) << s.seen();
    s.send("k9");
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown));
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection")) << "a part of the key was the pause";
}

// The key decoder's table (keys_test) and the menu's (the console's tests) have every kind; these
// are the ways a key's bytes come from the keyboard.
INSTANTIATE_TEST_SUITE_P(Kinds, TerminalKey,
                         testing::Values(
                             // Bytes that make one key, read one at a time.
                             key_case{"ArrowUp", "\x1b[A"},
                             // A key whose end is the wait for more.
                             key_case{"LoneEsc", "\x1b"}),
                         cases::case_name());

// A byte that ends the key before it is the start of the next: here the pause.
TEST(TerminalKeyAndTheNext, TheByteThatEndedTheKeyIsThePause)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("\xc3"
           "4");
    ASSERT_TRUE(s.expect_next("\r\nInvalid Selection")) << s.seen();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown)) << "the breaking byte was not the pause";
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

// ---------------------------------------------------------------- pasted keys are typed keys

// The terminal's side of a paste: what is waiting is taken at once, and a whole session pasted
// shows the screen the same keys typed one at a time show, each read before the next is sent.
TEST(TerminalPaste, GivesTheScreenTheSameKeysTypedOneAtATimeGive)
{
    const std::string keys =
        "1A1 Sedan 900 Red 96\rk2A1\rB1 Van zz\rk2A1\rB1 Van 5 Blue 7\rk3B1\rkx";
    std::string typed;
    {
        pty_session s;
        ASSERT_TRUE(at_menu(s));
        ASSERT_TRUE(s.type(keys));
        ASSERT_NE(s.wait_exit(), -1);
        typed = s.seen();
    }
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send(keys);
    ASSERT_NE(s.wait_exit(), -1);
    EXPECT_EQ(s.seen(), typed);
    EXPECT_NE(typed.find("Press Selection:x\r\n"), std::string::npos) << "did not end on its X";
}

// A paste inside a line: while more keys wait, an insert is only noted, and the rest of the line
// is drawn once they are taken, not once for each key (about a megabyte here).
TEST(TerminalPaste, InsideALineTheRestOfTheLineIsDrawnOnceNotForEachKey)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(1000, 'a'));
    ASSERT_TRUE(s.waits_after(std::string(1000, 'a')));
    s.send("\x01");  // Home
    ASSERT_TRUE(s.waits_after(""));
    const std::size_t before = s.seen().size();
    s.send(std::string(1000, 'b') + "\r");
    ASSERT_TRUE(s.expect("Car ID not found.", 30000));
    EXPECT_LT(s.seen().size() - before, 100000U) << "the rest of the line drawn for each key";
}

}  // namespace
