// The widths of the glyphs terminals draw each their own way, learnt from the terminal at the
// start: what the program writes to measure them, how it draws them after, and what it does when
// the terminal does not answer in time.
#include <string>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"
#include "screen_model.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

const std::string clear_screen = "\x1b[H\x1b[2J";
const std::string selection = "X) Exit\r\nPress Selection:";

// Each glyph written from the row's start, then the request for the cursor's place; then the
// cursor back at the row's start, for the clear that follows.
const std::string measuring = "\r\xc2\xa1\x1b[6n"                          // U+00A1
                              "\r\xe2\x9d\xa4\xef\xb8\x8f\x1b[6n"          // U+2764 U+FE0F
                              "\r\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\x1b[6n"  // U+1F44D U+1F3FD
                              "\r\xf0\x9f\x8f\xbd\x1b[6n"                  // U+1F3FD
                              "\r\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\x1b[6n"  // U+1F1EB U+1F1F7
                              "\r\xf0\x9f\x87\xab\x1b[6n"                  // U+1F1EB
                              "\r\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8\x1b[6n\r";

const std::string thumb_with_tone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";

bool waits_after(pty_session& s, const std::string& text)
{
    return s.expect(text) && reaches_state(s.pid(), 'S');
}

// The screen from the last Search on, as a terminal drawing glyphs as `drawing` says shows it.
std::string search_screen(const pty_session& s, screen_model::glyph_drawing drawing)
{
    screen_model screen(80, true, 0, drawing);
    screen.feed(s.seen().substr(s.seen().rfind("Search a Car")));
    return screen.text();
}

TEST(TerminalWidths, AreMeasuredAtTheStartBeforeAnythingElseIsWritten)
{
    pty_session s;
    ASSERT_TRUE(waits_after(s, selection));
    EXPECT_EQ(s.seen().substr(0, measuring.size() + clear_screen.size()), measuring + clear_screen)
        << testing::PrintToString(s.seen().substr(0, 200));
}

// Where standard output is no terminal, or the terminal has no cursor moves, nothing is measured.
TEST(TerminalWidths, AreNotMeasuredWithoutCursorMoves)
{
    pty_session s(pty_start{.term = "dumb"});
    ASSERT_TRUE(waits_after(s, selection));
    EXPECT_EQ(s.seen().substr(0, 2), "1)") << testing::PrintToString(s.seen().substr(0, 100));
}

struct drawing_case {
    const char* name;
    screen_model::glyph_drawing drawing;
};

class TerminalDrawing : public testing::TestWithParam<drawing_case> {};

// A skin tone drawn with its emoji or apart, and a character typed after it: the screen shows the
// answer taken either way.
TEST_P(TerminalDrawing, TheGlyphsAreDrawnAsTheTerminalDrawsThem)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    pty_session s;
    s.answer_reports_as(GetParam().drawing);
    ASSERT_TRUE(waits_after(s, selection));
    s.send("3");
    ASSERT_TRUE(waits_after(s, "ID : "));
    s.type("A" + thumb_with_tone + "B\x1b[DC\r");
    ASSERT_TRUE(s.expect("Car ID not found."));
    EXPECT_EQ(search_screen(s, GetParam().drawing),
              "Search a Car\nID : A" + thumb_with_tone + "CB\nCar ID not found.");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDrawing,
                         testing::Values(drawing_case{"Apart", screen_model::glyph_drawing::apart},
                                         drawing_case{"Together",
                                                      screen_model::glyph_drawing::together}),
                         cases::case_name());

// A terminal that never answers: the program goes on once its wait is over, showing what it did
// not see drawn by its code; the answers that come late are no keys.
TEST(TerminalWidths, WithoutAnAnswerTheGlyphsAreShownByTheirCodeAndLateAnswersAreNoKeys)
{
    pty_session s;
    s.withhold_reports();
    ASSERT_TRUE(waits_after(s, selection));
    s.send(s.withheld_reports() + "3");
    ASSERT_TRUE(s.expect_next("3\r\nSearch a Car\r\nID : ")) << "a late answer taken as a key";
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.type(thumb_with_tone + "\r");
    EXPECT_TRUE(s.expect_next("\xf0\x9f\x91\x8d<U+1F3FD>\r\nCar ID not found."));
}

// Keys typed while the program waits for the answers are taken after them, in order.
TEST(TerminalWidths, KeysTypedWhileTheyAreMeasuredAreKept)
{
    pty_session s;
    s.withhold_reports();
    ASSERT_TRUE(s.expect_requests(7));
    s.send("9");
    s.send(s.withheld_reports());
    ASSERT_TRUE(s.expect(selection));
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

}  // namespace
