// The console's own rules, in this process, on a terminal of the tests' own: what a key, a paste,
// a stop, a new size and a failure mean, and how the screen is drawn again.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "cases.h"
#include "console/console.h"
#include "fake_terminal.h"
#include "fleet/fleet.h"
#include "menu/menu.h"

namespace {

using cases::operator<<;

const std::string menu = "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
                         "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:";

class Console : public testing::Test {
protected:
    void SetUp() override
    {
        reset_fake_terminal();
        cars::console = cars::console_state{};
    }

    // The menu loop, until the keys are used up and the terminal is gone.
    static void run()
    {
        cars::console_open();
        cazhans azh;
        cars::menu_loop(azh);
        cars::console_close();
    }

    static std::string cursor()
    {
        return std::to_string(fake.screen.cursor_row() - fake.screen.window_top()) + "," +
               std::to_string(fake.screen.cursor_column());
    }
};

TEST_F(Console, ALineTypedIsTheAnswersAndTheKeyAfterItsEnterThePause)
{
    type_keys("1A1 Sedan 900 Red 96 B2\rk3");
    run();
    EXPECT_EQ(fake.screen.window_text(), menu + "3\nSearch a Car\nID : Car ID not found.")
        << "the word left over answers the next dialogue at once, and k was the pause";
    EXPECT_TRUE(fake.closed);
}

// The keys of a paste are all taken before the answer is drawn: a paste inside a line draws the
// rest of it once.
TEST_F(Console, APasteIsDrawnOnce)
{
    type_keys("3");
    paste_keys(std::string(50, 'k'));
    paste_keys("\x1b[H" + std::string(20, 'p'));
    type_keys("\r");
    run();
    const std::string& written = fake.written;
    EXPECT_EQ(std::count(written.begin(), written.end(), 'p'), 20);
    EXPECT_EQ(std::count(written.begin(), written.end(), 'k'), 100);
    EXPECT_NE(fake.screen.text().find("ID : " + std::string(20, 'p') + std::string(50, 'k')),
              std::string::npos);
}

// A paste that ends the answer with the end key draws what it changed first: the erased x gone.
TEST_F(Console, TheEndOfInputInsideAPasteDrawsWhatThePasteChanged)
{
    type_keys("3x");
    paste_keys("\x7f\x04");
    run();
    EXPECT_EQ(fake.screen.row(9), "ID : No input. ERROR.");
}

TEST_F(Console, AResumeShowsTheScreenAndTheAnswerWithItsCursor)
{
    type_keys("3abc\x1b[D");
    arrive(cars::terminal_event::resumed);
    run();
    EXPECT_EQ(fake.clears, 2);
    const std::string repainted = fake.written.substr(fake.written.rfind("\x1b[H\x1b[2J") + 7);
    EXPECT_EQ(repainted.substr(0, repainted.find("No input")),
              "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
              "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:3\nSearch a Car\n"
              "ID : abc\r\x1b[7C")
        << "the record, then the answer with its cursor where it was";
}

// After an answer ended by the end key the next prompt follows it on the same row; the next
// answer begins after that prompt, wherever the screen record's line has got to.
TEST_F(Console, AnAnswerBeginsWhereItsPromptEnds)
{
    type_keys("1A\x04Sedan\x1b[H");
    run();
    EXPECT_EQ(fake.screen.row(9), "ID : AKind : Sedan");
    EXPECT_EQ(cursor(), "9,13") << "Home took the cursor to the answer's start";
}

// The end key after some typing ends the word in hand: what comes next is no part of it.
TEST_F(Console, TheEndKeyAfterTypingEndsTheWord)
{
    type_keys("1A1 Sed\x04");
    type_keys("an 900 Red 96\r");
    run();
    EXPECT_NE(fake.screen.window_text().find("Price is not a number"), std::string::npos)
        << "\"an\" answered Price: the Kind was \"Sed\" alone";
}

TEST_F(Console, ANewSizeShowsTheScreenAnewAtIt)
{
    fake.rows = 100;  // the whole screen in view at 5 columns
    fake.screen = screen_model(80, true, 100);
    type_keys("3abcdefghij");
    fake.arrivals.push_back({{{cars::terminal_event::resized, {}, {}}}});
    fake.columns = 5;
    fake.screen.resize(5);
    run();
    EXPECT_EQ(fake.clears, 2);
    EXPECT_EQ(fake.screen.row(fake.screen.window_top()), "1) Ad") << "the whole screen anew";
    EXPECT_NE(fake.screen.window_text().find("ID :\nabcde\nfghij"), std::string::npos)
        << fake.screen.window_text();
}

TEST_F(Console, WithoutAScreenToClearANewSizeDrawsTheAnswerAgainWhereItBegan)
{
    fake.kind.clears = false;
    type_keys("3abcdefghij");
    arrive(cars::terminal_event::resized);
    fake.columns = 10;
    fake.screen.resize(10);
    run();
    EXPECT_EQ(fake.clears, 0);
    const std::string text = fake.screen.text();
    EXPECT_EQ(text.substr(text.rfind("ID : ")), "ID : abcde\nfghij");
}

TEST_F(Console, CtrlLShowsTheScreenAnew)
{
    type_keys("3ab\x0c"
              "c");
    run();
    EXPECT_EQ(fake.clears, 2);
    EXPECT_EQ(fake.screen.window_text(), menu + "3\nSearch a Car\nID : abc");
    EXPECT_EQ(fake.written.find('\x0c'), std::string::npos);
}

// A terminal gone at the menu is the end of input: the program ends as at X.
TEST_F(Console, ATerminalGoneEndsTheMenu)
{
    type_keys("9k");
    run();
    EXPECT_EQ(fake.screen.window_text(), menu) << "the menu after the pause, and nothing more";
}

// ---------------------------------------------------------------- the failure policy

struct failure_case {
    const char* name;
    void (*arrange)();
    const char* line;  // on standard error
};

class ConsoleFailure : public testing::TestWithParam<failure_case> {};

// Every failure of the terminal ends the program with its one line and status 1.
TEST_P(ConsoleFailure, EndsWithItsLineAndStatusOne)
{
    EXPECT_EXIT(
        {
            reset_fake_terminal();
            cars::console = cars::console_state{};
            GetParam().arrange();
            cars::console_open();
            cazhans azh;
            cars::menu_loop(azh);
            cars::console_close();
            std::exit(0);
        },
        testing::ExitedWithCode(1), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ConsoleFailure,
    testing::Values(
        failure_case{"ModeNotSet",
                     [] {
                         fake.open_failure = {"cannot set single-key mode", "Invalid argument"};
                     },
                     "^cars: cannot set single-key mode: Invalid argument\n$"},
        failure_case{"KeyNotRead",
                     [] {
                         arrive(cars::terminal_event::failed, {"read error", "Input/output error"});
                     },
                     "^cars: read error: Input/output error\n$"},
        failure_case{"OutputNotWritten",
                     [] {
                         fake.failing_write = 3;
                         fake.write_error = ENOSPC;
                         type_keys("9k9k");
                     },
                     "^cars: write error: No space left on device\n$"},
        failure_case{"ModeNotPutBack",
                     [] {
                         fake.close_failure = {"cannot restore the terminal's settings",
                                               "Operation not permitted"};
                     },
                     "^cars: cannot restore the terminal's settings: Operation not permitted\n$"}),
    cases::case_name());

}  // namespace
