// The widths of characters at a real pseudo-terminal: those of the operator's locale, or
// C.UTF-8's, and those of the glyphs terminals draw each their own way, learnt from the terminal
// at the start: what the program writes to measure them, how it draws them after, and what it
// does when the terminal does not answer in time.
#include <string>

#include <locale.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"
#include "pty_steps.h"
#include "screen_model.h"
#include "terminfo_entries.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

// Each glyph written from the row's start, then the request for the cursor's place; then the
// cursor back at the row's start, blanks over the widest a glyph may be drawn, and the row's
// start again: no clear, which a terminal may keep in its history.
const std::string measuring = "\r\xc2\xa1\x1b[6n"                          // U+00A1
                              "\r\xe2\x9d\xa4\xef\xb8\x8f\x1b[6n"          // U+2764 U+FE0F
                              "\r\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\x1b[6n"  // U+1F44D U+1F3FD
                              "\r\xf0\x9f\x8f\xbd\x1b[6n"                  // U+1F3FD
                              "\r\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\x1b[6n"  // U+1F1EB U+1F1F7
                              "\r\xf0\x9f\x87\xab\x1b[6n"                  // U+1F1EB
                              "\r\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8\x1b[6n\r        \r";

const std::string thumb_with_tone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";

// The screen from the last Search on, as a terminal drawing glyphs as `drawing` says shows it.
std::string search_screen(const pty_session& s, screen_model::glyph_drawing drawing)
{
    screen_model screen(80, true, 0, drawing);
    screen.feed(s.seen().substr(s.seen().rfind("Search a Car")));
    return screen.text();
}

struct measuring_case {
    const char* name;
    const char* term;
    const char* locale;  // the operator's
    bool measured;
};

class TerminalMeasuring : public testing::TestWithParam<measuring_case> {};

// Right after the first clear, on the cleared screen's top row, and written over before the
// menu: never before the clear, where it would stay in the terminal's scrollback. Not at all where
// the terminal has no cursor moves, nor where the operator's characters are not UTF-8, at which
// the terminal may take the glyphs' bytes for controls of its own.
TEST_P(TerminalMeasuring, ComesRightAfterTheFirstClearOrNotAtAll)
{
    const measuring_case& c = GetParam();
    if (c.measured) {
        SKIP_WITHOUT_UTF8_LOCALE();  // the program could take no locale for UTF-8
    }
    pty_session s({.term = c.term, .locale = c.locale});
    ASSERT_TRUE(s.waits_after(selection));
    const std::string start = std::string(c.term) == "xterm" ? clear_screen : "";
    EXPECT_EQ(s.seen().substr(0, start.size() + 2), start + "1)")
        << testing::PrintToString(s.seen().substr(0, 100));
    EXPECT_EQ(s.measuring(), c.measured ? measuring : "");
    if (c.measured) {
        EXPECT_EQ(s.measuring_at(), clear_screen.size());
    }
    EXPECT_EQ(s.seen().find("\x1b[6n"), std::string::npos)
        << "a request for the cursor's place outside the measuring";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMeasuring,
                         testing::Values(measuring_case{"XtermUtf8", "xterm", "C.UTF-8", true},
                                         measuring_case{"XtermAscii", "xterm", "C", false},
                                         measuring_case{"DumbUtf8", "dumb", "C.UTF-8", false}),
                         cases::case_name());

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
    ASSERT_TRUE(s.waits_after(selection));
    s.send("3");
    ASSERT_TRUE(s.waits_after("ID : "));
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
    SKIP_WITHOUT_UTF8_LOCALE();
    pty_session s;
    s.withhold_reports();
    ASSERT_TRUE(s.waits_after(selection));
    s.send(s.withheld_reports() + "3");
    ASSERT_TRUE(s.expect_next("3\r\nSearch a Car\r\nID : ")) << "a late answer taken as a key";
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.type(thumb_with_tone + "\r");
    EXPECT_TRUE(s.expect_next("\xf0\x9f\x91\x8d<U+1F3FD>\r\nCar ID not found."));
}

// Keys typed while the program waits for the answers are taken after them, in order.
TEST(TerminalWidths, KeysTypedWhileTheyAreMeasuredAreKept)
{
    SKIP_WITHOUT_UTF8_LOCALE();
    pty_session s;
    s.withhold_reports();
    ASSERT_TRUE(s.expect_requests(7));
    s.send("9");
    s.send(s.withheld_reports());
    ASSERT_TRUE(s.expect(selection));
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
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
    pty_session s({.term = "dumb", .locale = c.locale});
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

}  // namespace
