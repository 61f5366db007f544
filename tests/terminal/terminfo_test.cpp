// The terminal's own sequences, from its terminfo entry, at a real pseudo-terminal: the clear as
// tput writes it at terminals of several types, the cursor moves and what an entry lacking one
// gets, padding, and the width answers wrap at.
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "proc.h"
#include "pty_session.h"
#include "pty_steps.h"
#include "screen_model.h"
#include "terminfo_entries.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

// ---------------------------------------------------------------- the clear

const std::string first_menu_line = "1) Add New Car\r\n";

// Keys come one at a time from the keyboard: the line mode is off.
bool waits_for_key(const pty_session& s)
{
    return proc::holds_within(1000, [&s] { return (s.settings().c_lflag & ICANON) == 0; });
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
    pty_session s({.term = c.term});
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
    pty_session s({.term = "cars-partial"});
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
    pty_session s({.term = "cars-wraps-at-once"});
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
TEST(TerminalMoves, ACursorTakenToARowsFirstColumnStandsThere)
{
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(search_with_a1(s));
    s.send(std::string(75, 'q') + "r\x1b[D");  // the row full, r on the next, and back over it
    ASSERT_TRUE(s.expect(std::string(75, 'q') + "r\r"));
    ASSERT_TRUE(s.waits_after(""));
    s.send("\x1b[C");
    EXPECT_TRUE(s.expect_next("\r\x1b[1C"))
        << "more than the carriage return before the Right: "
        << testing::PrintToString(s.seen().substr(s.seen().size() - 20));
    screen_model screen(80);
    screen.feed(s.seen());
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
    pty_session s({.term = "cars-padded"});
    ASSERT_TRUE(s.expect_next(*clear + "1) Add New Car")) << testing::PrintToString(s.seen());
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3");
    ASSERT_TRUE(s.waits_after("Search a Car\r\nID : "));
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
    pty_session s({.term = "cars-sized"});
    ASSERT_TRUE(at_menu(s));
    if (c.window > 0) {
        s.resize(c.window, 100);  // room for the whole answer
        ASSERT_TRUE(takes_its_signals(s.pid()));
    }
    s.send("3");
    ASSERT_TRUE(s.waits_after("ID : "));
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
TEST(TerminalWidthAlone, WithoutAWindowSizeOrAnEntryIs80)
{
    const scoped_environment no_columns("COLUMNS", nullptr);
    const scoped_environment no_lines("LINES", nullptr);
    pty_session s({.term = "no-such-terminal"});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(76, 'k'));
    ASSERT_TRUE(s.expect("ID : " + std::string(76, 'k')));
    s.type(std::string(2, '\x7f'));
    EXPECT_TRUE(s.expect_next("\b \b\r\n" + std::string(74, 'k')))
        << testing::PrintToString(s.seen().substr(s.seen().rfind("ID : ")));
}

// With standard output a pipe (cars | tee log), the width is that of the keyboard's window: at
// 20 columns an erasure back over the wrap shows the answer anew on a line of its own (without
// cursor moves, as output to a pipe has none), so that the screen's last row is the answer taken.
TEST(TerminalWidthAlone, WithOutputToAPipeIsTheKeyboardsWindows)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    pty_session s({.io = pty_start::descriptors::output_to_pipe});
    s.resize(20, 24);
    ASSERT_TRUE(s.expect(menu_end));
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

}  // namespace
