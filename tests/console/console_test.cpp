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
#include "text/screen_record.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

const std::string& clear = xterm_clear;
const std::string left = "\x1b[D";
const std::string home = "\x1b[H";
const std::string up = "\x1b[A";
const std::string a1_block = "ID     : A1\nKind   : Sedan\nPrice  : 900\nColor  : Red\n"
                             "Model  : 96\nStatus : FREE";

class Console : public testing::Test {
protected:
    void SetUp() override { start_anew(); }

    static void start_anew()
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

    // The cursor's place in the window: row, column.
    static std::string cursor(const screen_model& screen = fake.screen)
    {
        return std::to_string(screen.cursor_row() - screen.window_top()) + "," +
               std::to_string(screen.cursor_column());
    }

    // What was written from the first resume or new size on.
    static std::string since_the_event()
    {
        return fake.events_at.empty() ? "(no event)" : fake.written.substr(fake.events_at[0]);
    }

    // Whether text holds what, from its start.
    static testing::AssertionResult begins_with(const std::string& text, const std::string& what)
    {
        if (text.compare(0, what.size(), what) == 0) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << testing::PrintToString(text) << " does not begin with "
               << testing::PrintToString(what);
    }
};

// ---------------------------------------------------------------- keys and typed lines

TEST_F(Console, ALineTypedIsTheAnswersAndTheKeyAfterItsEnterThePause)
{
    type_keys("1A1 Sedan 900 Red 96 B2\rk3");
    run();
    EXPECT_EQ(fake.screen.window_text(), menu_text + "3\nSearch a Car\nID : Car ID not found.")
        << "the word left over answers the next dialogue at once, and k was the pause";
    EXPECT_TRUE(fake.closed);
}

TEST_F(Console, EnterAtTheMenuIsNotEchoed)
{
    type_keys("\r");
    run();
    EXPECT_EQ(fake.written, clear + menu_text + "\nInvalid Selection");
}

// The end key at the menu ends the program as X does, whatever keys follow it.
TEST_F(Console, TheEndKeyAtTheMenuEndsTheProgram)
{
    type_keys("\x04");
    type_keys("9");
    run();
    EXPECT_EQ(fake.written, clear + menu_text + "\n");
    EXPECT_TRUE(fake.closed);
}

// At a prompt it is no input to that prompt alone: the keys go on.
TEST_F(Console, TheEndKeyAtAPromptIsNoInputAndTheProgramGoesOn)
{
    type_keys("3\x04k3Z9\r");
    run();
    EXPECT_EQ(fake.written, clear + menu_text + "3\nSearch a Car\nID : No input. ERROR." + clear +
                                menu_text + "3\nSearch a Car\nID : Z9\nCar ID not found.");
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

// An answer ended by the end key has no line end: refused, all of it is dropped, and the next key
// is the pause; nothing of the refused line is left to answer the next dialogue.
TEST_F(Console, ARefusedAnswerEndedByTheEndKeyLeavesThePauseToTheKeyboard)
{
    type_keys("1A1 K abc def\x04");
    type_keys("k3B2\r");
    run();
    EXPECT_EQ(fake.written, clear + menu_text +
                                "1\nAdd New Car\nID : A1 K abc defKind : Price : Price is not a "
                                "number. Car not added. ERROR." +
                                clear + menu_text + "3\nSearch a Car\nID : B2\nCar ID not found.")
        << "the rest of the refused line answered, or was the pause";
}

// After no input, a later refusal still drops the rest of its line: nothing of it answers the
// next dialogue.
TEST_F(Console, NoInputLeavesLaterRefusalsWhole)
{
    type_keys("1A1 Sedan 900 Red 96\rk3\x04");
    type_keys("k1B2 K abc A1\rk3A1\r");
    run();
    EXPECT_EQ(fake.screen.window_text(), menu_text + "3\nSearch a Car\nID : A1\n" + a1_block)
        << "the rest of the refused line answered";
}

// Keys typed one at a time and the same keys pasted at once show the same screen.
struct script_case {
    const char* name;
    std::string keys;
};

class ConsolePaste : public Console, public testing::WithParamInterface<script_case> {};

TEST_P(ConsolePaste, ShowsWhatTheSameKeysTypedShow)
{
    type_keys(GetParam().keys);
    run();
    const std::string typed = fake.written;
    start_anew();
    paste_keys(GetParam().keys);
    run();
    EXPECT_EQ(fake.written, typed);
    EXPECT_NE(typed.find("Press Selection:x\n"), std::string::npos) << "did not end on its X";
}

// Scripts that a paste runs whole, to the end.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ConsolePaste,
    testing::Values(script_case{"TwoCarsAndAListing", "1A1 Sedan 900 Red 96\rk1B2 Van 500 Blue 95\r"
                                                      "k4kkkx"},
                    script_case{"AnswersSpreadOverLines", "1A1\rSedan 900\r\rRed\r96\rk3A1\rkx"},
                    script_case{"WordsLeftForTheNextDialogue", "1A1 Sedan 900 Red 96 A1 A1\rk3k"
                                                               "5k4kkx"},
                    script_case{"EditAndRefusal", "1A1 Sedan 900 Red 96\rk2A1\rB1 Van zz\r"
                                                  "k2A1\rB1 Van 5 Blue 7\rk3B1\rkx"}),
    cases::case_name());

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

// ---------------------------------------------------------------- keys without a character

struct key_case {
    const char* name;
    std::string bytes;
    std::string echo;  // what the menu shows of it
};

class ConsoleKey : public Console, public testing::WithParamInterface<key_case> {};

// The screen after a key the menu does not know, shown as echo, its pause, and then 9.
std::string invalid_then_9(const std::string& echo)
{
    return clear + menu_text + echo + "\nInvalid Selection" + clear + menu_text +
           "9\nInvalid Selection";
}

// Whatever it is made of, the key is one menu key, and nothing of it is taken for the next.
TEST_P(ConsoleKey, IsOneKeyAtTheMenu)
{
    type_keys(GetParam().bytes);
    type_keys("k9");
    run();
    EXPECT_EQ(fake.written, invalid_then_9(GetParam().echo)) << "a part of the key was the pause";
}

TEST_P(ConsoleKey, IsOneKeyAtAPause)
{
    type_keys("9");
    type_keys(GetParam().bytes);
    type_keys("9");
    run();
    EXPECT_EQ(fake.written, invalid_then_9("9")) << "a part of the key was the menu key";
}

// The key decoder's table has every kind; these are the ends of the road through the menu.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConsoleKey,
    testing::Values(key_case{"ArrowUp", "\x1b[A", ""}, key_case{"F5", "\x1b[15~", ""},
                    key_case{"LoneEsc", "\x1b", ""}, key_case{"AltAndAKey", "\x1bx", ""},
                    key_case{"UtfTwoBytes", "\xc3\xa9", "\xc3\xa9"},
                    key_case{"UtfFourBytes", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"},
                    key_case{"WideCharacter", "\xe6\xbc\xa2", "\xe6\xbc\xa2"},
                    key_case{"C1NotEchoed", "\xc2\x9b", ""},
                    key_case{"LongestSequence", "\x1b[" + std::string(32, '1') + "~", ""},
                    key_case{"ASequenceOfAnyLength", "\x1b[" + std::string(100, '1') + "~", ""}),
    cases::case_name());

struct next_key_case {
    const char* name;
    std::string bytes;  // a key, then the byte that ended it
};

class ConsoleKeyAndTheNext : public Console, public testing::WithParamInterface<next_key_case> {};

// The first key is one menu key, not shown; the byte that ended it is the next key, the pause.
TEST_P(ConsoleKeyAndTheNext, AreTheMenuKeyAndThePause)
{
    type_keys(GetParam().bytes);
    type_keys("9");
    run();
    EXPECT_EQ(fake.written, invalid_then_9("")) << "the byte that ended the key was not the pause";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConsoleKeyAndTheNext,
                         testing::Values(next_key_case{"TwoBytesCutAtOnce", "\xc3"
                                                                            "4"},
                                         next_key_case{"Surrogate", "\xed\xa0"},
                                         next_key_case{"NulAfterALead", std::string("\xc3\0", 2)},
                                         next_key_case{"TwoEscapes", "\x1b\x1b"}),
                         cases::case_name());

// ---------------------------------------------------------------- the screen shown again

TEST_F(Console, AResumeShowsTheScreenAndTheAnswerWithItsCursor)
{
    type_keys("3abc\x1b[D");
    arrive(cars::terminal_event::resumed);
    run();
    EXPECT_EQ(fake.clears, 2);
    const std::string repainted = fake.written.substr(fake.written.rfind(clear) + clear.size());
    EXPECT_EQ(repainted.substr(0, repainted.find("No input")),
              menu_text + "3\nSearch a Car\nID : abc\r\x1b[7C")
        << "the record, then the answer with its cursor where it was";
}

// A resume at a pause shows the command's output again; at a later prompt, the answers taken, as
// they were shown.
TEST_F(Console, AResumeAtAPauseShowsTheCommandsOutput)
{
    type_keys("4");
    stop_and_fg();
    run();
    EXPECT_EQ(since_the_event(), clear + menu_text + "4\nList of Cars\nEnd if List.");
}

TEST_F(Console, AResumeAtALaterPromptShowsTheAnswersTaken)
{
    type_keys("1A1\r");
    stop_and_fg();
    run();
    EXPECT_EQ(since_the_event(), clear + menu_text + "1\nAdd New Car\nID : A1\nKind : ");
}

// A line recalled by Up is the answer shown again, with its cursor.
TEST_F(Console, AResumeShowsALineRecalledWithItsCursor)
{
    type_keys("1A1 Sedan 900 Red 96\rk3A1\rk3" + up + left);
    stop_and_fg();
    type_keys("Z\r");
    run();
    EXPECT_NE(fake.written.find(clear + menu_text + "3\nSearch a Car\nID : A1\r\x1b[6C"),
              std::string::npos)
        << testing::PrintToString(since_the_event());
    EXPECT_EQ(fake.screen.row(9), "ID : AZ1") << "typed where the cursor was";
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

// However full the record is, and wherever in a prompt the room it makes begins, the answer
// begins where the prompt ends: Add's second prompt put at each place in turn by empty lines
// typed at the first, and Home taking the cursor to the answer's start.
TEST_F(Console, AnAnswerBeginsAfterItsPromptHoweverFullTheRecord)
{
    const std::size_t written = (menu_text + "1\nAdd New Car\nID : ").size();
    const std::string prompt = "Kind : ";
    for (std::size_t cut = 1; cut < prompt.size(); ++cut) {
        SCOPED_TRACE("the prompt cut after " + std::to_string(cut) + " bytes");
        start_anew();
        const std::size_t empty_lines =
            cars::record_size - cut - written - std::string("A1\n").size();
        const std::string empty_answers(empty_lines, '\r');
        type_keys("1" + empty_answers + "A1\r");
        type_keys("Sedan 900 Red 96" + home + "Z\r");
        run();
        const std::string text = fake.screen.text();
        EXPECT_NE(text.find("\nA1\nKind : ZSedan 900 Red 96\nPrice : Color : Model : Car Added"),
                  std::string::npos)
            << text.substr(text.size() - 200);
    }
}

// Without a screen to clear, a resume shows the line being written, on a new line: the menu's,
// or an answer's (one begun on a line of its own is all of that line, from one character on); an
// empty line shows nothing.
struct line_repaint_case {
    const char* name;
    std::string typed;   // after the menu
    std::string shown;   // what the resume shows
    std::string next;    // then these keys
    std::string answer;  // and what they bring
};

class ConsoleLineRepaint : public Console, public testing::WithParamInterface<line_repaint_case> {};

TEST_P(ConsoleLineRepaint, WithoutAScreenToClearIsTheLineBeingWritten)
{
    const line_repaint_case& c = GetParam();
    fake.kind = {true, false, false};  // standard output a pipe, as in cars | tee log
    type_keys(c.typed);
    stop_and_fg();
    type_keys(c.next);
    run();
    EXPECT_TRUE(begins_with(since_the_event(), c.shown + c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleLineRepaint,
    testing::Values(
        line_repaint_case{"AnAnswerAfterItsPrompt", "3A", "\nID : A", "1\r",
                          "1\nCar ID not found."},
        line_repaint_case{"TheMenusLine", "", "\nPress Selection:", "9", "9\nInvalid Selection"},
        line_repaint_case{"AnAnswerOnALineOfItsOwn", "3\rA", "\nA", "1\r", "1\nCar ID not found."},
        line_repaint_case{"AnEmptyLineShowsNothing", "3\r", "", "A1\r", "A1\nCar ID not found."}),
    cases::case_name());

// At a stop the cursor leaves the answer for a line of its own, wherever it was in the answer, so
// that the shell's notice is written below the answer's last row, not over it.
struct stop_cursor_case {
    const char* name;
    std::size_t answer_length;  // typed at "ID : ", 75 columns on its first row, 80 on the next
    std::string moves;          // then these keys
};

class ConsoleStop : public Console, public testing::WithParamInterface<stop_cursor_case> {};

TEST_P(ConsoleStop, LeavesTheAnswerWholeAndTheCursorBelowIt)
{
    const stop_cursor_case& c = GetParam();
    const std::string answer(c.answer_length, 'a');
    type_keys("1" + answer);
    type_keys(c.moves);
    stop_and_fg();
    run();
    ASSERT_FALSE(fake.snapshots.empty());
    const screen_model& at_stop = fake.snapshots[0];
    std::vector<std::string> rows = {"ID : " + answer.substr(0, 75)};
    for (std::size_t at = 75; at < answer.size(); at += 80) {
        rows.push_back(answer.substr(at, 80));
    }
    const int first = 9;  // below the menu and "Add New Car"
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(at_stop.row(first + static_cast<int>(r)), rows[r]) << "row " << r + 1;
    }
    EXPECT_EQ(at_stop.cursor_column(), 0) << at_stop.text();
    EXPECT_GT(at_stop.cursor_row(), first + static_cast<int>(rows.size()) - 1) << at_stop.text();
}

INSTANTIATE_TEST_SUITE_P(Answers, ConsoleStop,
                         testing::Values(stop_cursor_case{"AtTheStartOfTwoRows", 100, "\x01"},
                                         stop_cursor_case{"AtTheStartOfThreeRows", 230, "\x01"},
                                         stop_cursor_case{"OnTheSecondOfThreeRows", 230,
                                                          "\x01" +
                                                              [] {
                                                                  std::string rights;
                                                                  for (int i = 0; i < 80; ++i) {
                                                                      rights += "\x1b[C";
                                                                  }
                                                                  return rights;
                                                              }()}),
                         cases::case_name());

TEST_F(Console, ANewSizeShowsTheScreenAnewAtIt)
{
    fake.rows = 100;  // the whole screen in view at 5 columns
    fake.screen = screen_model(80, true, 100);
    type_keys("3abcdefghij");
    resize_to(5, 100);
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
    resize_to(10, 24);
    run();
    EXPECT_EQ(fake.clears, 0);
    const std::string text = fake.screen.text();
    EXPECT_EQ(text.substr(text.rfind("ID : ")), "ID : abcde\nfghij");
}

// Where the prompt filled its row at the old width, the answer began at the start of the next
// row: widened, with no screen to clear, it is drawn again there, and the cursor's moves count
// from there (Home and Delete leave on the screen the answer taken, the cursor at its start).
TEST_F(Console, WithoutAScreenToClearANewWidthAfterAPromptThatFilledItsRow)
{
    fake.kind.clears = false;
    fake.columns = 5;
    fake.screen = screen_model(5, true, 24);
    type_keys("3ab");
    resize_to(10, 24);
    type_keys(home + "\x1b[3~");
    take_snapshot();
    type_keys("\r");
    run();
    ASSERT_EQ(fake.snapshots.size(), 1U);
    const screen_model& screen = fake.snapshots[0];
    const std::string text = screen.text();
    EXPECT_EQ(text.substr(text.rfind("ID :")), "ID :\nb") << text;
    EXPECT_EQ(screen.cursor_column(), 0) << text;
    EXPECT_EQ(screen.row(screen.cursor_row()), "b") << text;
    EXPECT_NE(fake.screen.text().find("ID :\nb\nCar ID not"), std::string::npos)
        << fake.screen.text();
}

// Standard output a pipe (cars | tee log) has no cursor moves, whatever the terminal has: an
// erasure back over a wrap shows the answer anew on a line of its own, so that the screen's last
// row is the answer taken.
TEST_F(Console, WithOutputToAPipeAnErasureOverAWrapShowsTheAnswerAnew)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    fake.kind = {true, false, false};
    fake.columns = 20;
    fake.screen = screen_model(20, true, 24);
    // 25 k: 15 on the prompt's row, 10 on the next; the 11th erasure goes back over the wrap.
    type_keys("3" + std::string(25, 'k') + std::string(11, '\x7f') + "\x15" + "B2\r");
    run();
    const std::string text = fake.screen.text();
    EXPECT_TRUE(
        begins_with(text.substr(text.find("Search a Car\nID")),
                    "Search a Car\nID : " + std::string(15, 'k') + "\n\nB2\nCar ID not found.\n"));
}

// A new width while an answer is typed is the width its erasures count rows by, there too. The
// rows already shown may or may not have been joined by the terminal, so the first erasure shows
// the answer anew on a line of its own; at 4,000 columns that is one row, and backspaces reach
// all of it.
TEST_F(Console, WithOutputToAPipeANewWidthWhileTypingIsTheOneErasuresCountBy)
{
    fake.kind = {true, false, false};
    fake.columns = 20;
    fake.screen = screen_model(20, true, 24);
    type_keys("3" + std::string(25, 'k'));
    resize_to(4000, 24);
    type_keys(std::string(11, '\x7f'));
    run();
    std::string erased = "\n" + std::string(24, 'k');
    for (int i = 0; i < 10; ++i) {
        erased += "\b \b";
    }
    EXPECT_TRUE(begins_with(since_the_event(), erased + "No input. ERROR."));
}

// Ctrl-L in an answer: the screen shown anew, as after a stop, with the answer and its cursor as
// they were, and the answer goes on without Ctrl-L in it.
TEST_F(Console, CtrlLShowsTheScreenAnew)
{
    type_keys("1abZc V 1 R 2\rk3abc" + left + "\x0c");
    take_snapshot();
    type_keys("Z\r");
    run();
    EXPECT_EQ(fake.clears, 3);
    ASSERT_EQ(fake.snapshots.size(), 1U);
    EXPECT_EQ(fake.snapshots[0].window_text(), menu_text + "3\nSearch a Car\nID : abc");
    EXPECT_EQ(cursor(fake.snapshots[0]), "9,7") << "the cursor where it was";
    EXPECT_EQ(fake.written.find('\x0c'), std::string::npos);
    EXPECT_NE(fake.screen.window_text().find("ID     : abZc"), std::string::npos)
        << "the answer does not go on as it was";
}

TEST_F(Console, WithoutAScreenToClearCtrlLShowsTheLineAnew)
{
    fake.kind.clears = false;
    fake.has_moves = false;
    type_keys("3abc\x0c\r");
    run();
    EXPECT_NE(fake.written.find("ID : abc\nID : abc\nCar ID not found."), std::string::npos)
        << testing::PrintToString(fake.written);
}

// A terminal gone at the menu is the end of input: the program ends as at X.
TEST_F(Console, ATerminalGoneEndsTheMenu)
{
    type_keys("9k");
    run();
    EXPECT_EQ(fake.screen.window_text(), menu_text) << "the menu after the pause, and nothing more";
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
