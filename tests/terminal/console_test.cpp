// The program at a console as an operator uses it: menu keys, answers in any script, the
// editing keys, the history, Ctrl-L, answers longer than a row and taller than the window, the
// widths of glyphs measured at the start, and Ctrl-C leaving the console as it was found. The
// screen is the pseudo-terminal's, read through the screen model.
//
// With the test preset windows-console, the program is cars.exe under wine: wine's console
// serves the pseudo-terminal, takes its keys as key events and draws the console's screen on it.
// Otherwise it is the POSIX program at the same terminal, which must show the same, but where wine
// draws a glyph its own way (as_drawn, and what follows).
//
// What wine 8's console cannot show, and these tests do not ask of it (real consoles do all of
// it, and the program counts on it there):
//   - Ctrl-Z, the end key on Windows, gives no key event at a Unix terminal.
//   - Home and End reach it only as ESC [ H / ESC [ F and ESC O H / ESC O F, which these tests
//     send; a terminal's ESC [ 1 ~ and ESC [ 4 ~ come as a key without a code.
//   - It gives a CJK character one cell where the terminal draws two, and draws what follows
//     one on a row where it counts: CJK answers are typed, erased at their end and listed here,
//     not edited inside.
//   - It takes a cell for each UTF-16 unit, and draws a character beyond 16 bits as two U+FFFD;
//     the glyphs measured at the start take those cells there (ConsoleWidths).
//   - No resize event comes.
//   - Ended by Ctrl-C, a program's exit status is 0, not STATUS_CONTROL_C_EXIT.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "pty_session.h"
#include "screen_model.h"
#include "utf8_locale.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 60;  // so that nothing scrolls: wine places its rows from the screen's top

bool under_wine()
{
    const char* runner = std::getenv("CARS_RUNNER");
    return runner != nullptr && std::string(runner).find("wine") != std::string::npos;
}

// A console session: the program at a terminal of 80 columns, 60 rows unless told, its screen
// in the model.
class console_session {
public:
    explicit console_session(int window_rows = rows)
        : size_{static_cast<unsigned short>(window_rows), columns, 0, 0},
          session_(pty_start{.size = &size_}), screen_(columns, true, window_rows)
    {
    }

    pty_session& session() { return session_; }
    const screen_model& screen() const { return screen_; }

    void type(const std::string& keys) { EXPECT_TRUE(session_.send(keys)); }

    // Waits until the screen is as judge(screen) wants it, the program's output taken as it
    // comes.
    template <class Judge>
    bool shows_that(Judge judge, int timeout_ms = 20000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            screen_.feed(session_.drain(20));
            if (judge(screen_)) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
        }
    }

    // Waits until the screen shows text (at its end: as its last rows).
    bool shows(const std::string& text, bool at_end = false, int timeout_ms = 20000)
    {
        return shows_that(
            [&](const screen_model& screen) {
                const std::string now = screen.text();
                const std::size_t at = now.rfind(text);
                return at != std::string::npos && (!at_end || at + text.size() == now.size());
            },
            timeout_ms);
    }

    // Types keys and waits for what they show.
    bool type_until(const std::string& keys, const std::string& text)
    {
        type(keys);
        return shows(text);
    }

private:
    winsize size_;
    pty_session session_;
    screen_model screen_;
};

const std::string menu_prompt = "X) Exit\nPress Selection:";

std::string car_block(const std::string& id, const std::string& kind, const std::string& price,
                      const std::string& color, const std::string& model)
{
    return "ID     : " + id + "\nKind   : " + kind + "\nPrice  : " + price + "\nColor  : " + color +
           "\nModel  : " + model + "\nStatus : FREE";
}

// Enter as the terminal sends it.
const std::string enter = "\r";

TEST(Console, MenuKeysAreWholeCharacters)
{
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt)) << console.screen().text();
    ASSERT_TRUE(console.type_until("\xc3\xa9", "Press Selection:\xc3\xa9\nInvalid Selection"))
        << console.screen().text();
    ASSERT_TRUE(console.type_until("k\xe6\xbc\xa2", "Press Selection:\xe6\xbc\xa2\nInvalid"))
        << console.screen().text();
    console.type("kX");
    EXPECT_TRUE(WIFEXITED(console.session().wait_exit(20000)));
}

// Each added as typed, at the console's default code page, and listed byte for byte.
TEST(Console, AnswersInAnyScriptAreAddedAndListedAsTyped)
{
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    const std::string cars[][5] = {
        {"\xc3\xa9"
         "1",
         "Cr\xc3\xa8me", "900", "Gr\xc3\xbcn", "96"},
        {"\xc3\x9f"
         "2",
         "Stra\xc3\x9f"
         "e",
         "1", "Wei\xc3\x9f", "2"},
        {"\xe6\xbc\xa2\xe5\xad\x97", "Sedan", "1", "\xe8\xb5\xa4", "2"},
        {"\xce\xa9"
         "3",
         "Coup\xc3\xa9", "5", "Gr\xc3\xbcn", "7"},
    };
    for (const auto& car : cars) {
        const std::string line = car[0] + " " + car[1] + " " + car[2] + " " + car[3] + " " + car[4];
        ASSERT_TRUE(console.type_until("1", "ID :"));
        ASSERT_TRUE(console.type_until(line + enter, "ID : " + line +
                                                         "\nKind : Price : "
                                                         "Color : Model : Car Added"))
            << console.screen().text();
        ASSERT_TRUE(console.type_until("k", menu_prompt));
    }
    ASSERT_TRUE(console.type_until("4", "List of Cars"));
    for (const auto& car : cars) {
        EXPECT_TRUE(console.shows(car_block(car[0], car[1], car[2], car[3], car[4])))
            << console.screen().text();
        console.type("k");
    }
    EXPECT_TRUE(console.shows("End if List.")) << console.screen().text();
}

struct editing_case {
    const char* name;
    std::string keys;  // typed at Add's first prompt, before " Sedan 1 Red 2" and Enter
    std::string id;    // what the screen shows, and the register keeps
};

class ConsoleEditing : public testing::TestWithParam<editing_case> {};

TEST_P(ConsoleEditing, EditsTheAnswerOnTheScreenAndInTheRegister)
{
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("1", "ID :"));
    console.type(GetParam().keys);
    // The end of the line, as the terminal's End sends it, then the rest of the answers.
    ASSERT_TRUE(
        console.type_until("\x1b[F Sedan 1 Red 2", "ID : " + GetParam().id + " Sedan 1 Red 2"))
        << console.screen().text();
    ASSERT_TRUE(console.type_until(enter, "Car Added"));
    ASSERT_TRUE(console.type_until("k", menu_prompt));
    ASSERT_TRUE(console.type_until("4", "List of Cars"));
    EXPECT_TRUE(console.shows(car_block(GetParam().id, "Sedan", "1", "Red", "2")))
        << console.screen().text();
}

const editing_case editing_cases[] = {
    {"BackspaceInsideTheLine",
     "abcd\x1b[D\x1b[D\x7f"
     "Z",
     "aZcd"},
    {"HomeAndEnd",
     "bc\x1b[H"
     "a\x1b[F"
     "d\x1bOH"
     "<\x1bOF"
     ">",
     "<abcd>"},
    {"CtrlAEBF",
     "bc\x01"
     "a\x05"
     "d\x02\x02"
     "X\x06"
     "Y",
     "abXcYd"},
    {"DeleteAndCtrlK", "abcdef\x1b[D\x1b[D\x1b[D\x1b[D\x1b[3~\x0b", "ab"},
    {"CtrlWAndCtrlU", "xx yy\x17zz\x15q1", "q1"},
    {"ErasingAnAccentedLetterWhole",
     "\xc3\xb1\xc3\xa9\x7f"
     "e\xc3\x9f",
     "\xc3\xb1"
     "e\xc3\x9f"},
    {"ErasingAWideCharacterAtTheEnd",
     "\xe6\xbc\xa2\xe5\xad\x97\x7f"
     "X",
     "\xe6\xbc\xa2X"},
    {"LeftAndRight",
     "ac\x1b[Db\x1b[C"
     "d",
     "abcd"},
};

INSTANTIATE_TEST_SUITE_P(, ConsoleEditing, testing::ValuesIn(editing_cases),
                         [](const testing::TestParamInfo<editing_case>& info) {
                             return std::string(info.param.name);
                         });

// Up brings back the line entered before, Down the line being typed.
TEST(Console, HistoryBringsBackTheLinesEntered)
{
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("1", "ID :"));
    ASSERT_TRUE(console.type_until("A1 Sedan 900 Red 96" + enter, "Car Added"));
    ASSERT_TRUE(console.type_until("k", menu_prompt));
    ASSERT_TRUE(console.type_until("3", "ID :"));
    ASSERT_TRUE(console.type_until("B\x1b[A", "ID : A1 Sedan 900 Red 96"))
        << console.screen().text();
    console.type("\x1b[B");
    ASSERT_TRUE(console.shows("Search a Car\nID : B", true)) << console.screen().text();
    ASSERT_TRUE(console.type_until("\x7f\x1b[A\x15"
                                   "A1" +
                                       enter,
                                   car_block("A1", "Sedan", "900", "Red", "96")))
        << console.screen().text();
}

// Ctrl-C ends the program in the middle of an answer, and the console is as it was found. Under
// wine, a helper on the same console runs cars.exe and tells the console's modes and code pages
// before and after; at a POSIX terminal, the terminal's settings tell.
TEST(Console, CtrlCPutsTheConsoleBack)
{
    const char* helper = std::getenv("CARS_CONSOLE_MODES");
    if (under_wine()) {
        ASSERT_NE(helper, nullptr) << "CARS_CONSOLE_MODES names no helper";
        std::string checked = std::string("Z:") + std::getenv("CARS_PROGRAM");
        for (char& c : checked) {
            c = c == '/' ? '\\' : c;
        }
        setenv("CARS_CHECKED", checked.c_str(), 1);
        setenv("CARS_PROGRAM", helper, 1);
    }
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt)) << console.screen().text();
    ASSERT_TRUE(console.type_until("1", "ID :"));
    ASSERT_TRUE(console.type_until("ab", "ID : ab"));
    console.type("\x03");
    if (under_wine()) {
        ASSERT_TRUE(console.shows("after: ")) << console.screen().text();
        const std::string text = console.screen().text();
        const auto modes = [&text](const std::string& when) {
            const std::size_t at = text.find(when + ": ");
            const std::size_t from = at + when.size() + 2;
            return at == std::string::npos ? "(none)"
                                           : text.substr(from, text.find('\n', at) - from);
        };
        EXPECT_EQ(modes("after"), modes("before")) << text;
        EXPECT_NE(modes("before"), "(none)") << text;
        EXPECT_TRUE(WIFEXITED(console.session().wait_exit(20000)));
    } else {
        const int status = console.session().wait_exit(20000);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_TRUE(
            same_settings(console.session().settings(), console.session().settings_at_start()));
    }
}

// Lines in any script come back from the history whole, and are edited there glyph by glyph; Down
// brings back the line being typed.
TEST(Console, HistoryBringsBackLinesInAnyScript)
{
    const std::string line = "\xce\xa9\xc3\x9f"
                             "1 Stra\xc3\x9f"
                             "e 1 \xe8\xb5\xa4 2";  // Ωß1 Straße 1 赤 2
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("1", "ID :"));
    ASSERT_TRUE(console.type_until(line + enter, "Car Added"));
    ASSERT_TRUE(console.type_until("k", menu_prompt));
    ASSERT_TRUE(console.type_until("3", "ID :"));
    ASSERT_TRUE(console.type_until("\xc3\xa9\x1b[A", "Search a Car\nID : " + line))
        << console.screen().text();
    console.type("\x1b[B");
    ASSERT_TRUE(console.shows("Search a Car\nID : \xc3\xa9", true)) << console.screen().text();
    ASSERT_TRUE(console.type_until("\x1b[A", "Search a Car\nID : " + line));
    // To the start, over Ω, ß and 1, and away with the rest.
    ASSERT_TRUE(console.type_until("\x01\x1b[C\x1b[C\x1b[C\x0b",
                                   "Search a Car\nID : \xce\xa9\xc3\x9f"
                                   "1"))
        << console.screen().text();
    ASSERT_TRUE(console.shows("Search a Car\nID : \xce\xa9\xc3\x9f"
                              "1",
                              true))
        << console.screen().text();
    ASSERT_TRUE(console.type_until(enter, car_block("\xce\xa9\xc3\x9f"
                                                    "1",
                                                    "Stra\xc3\x9f"
                                                    "e",
                                                    "1", "\xe8\xb5\xa4", "2")))
        << console.screen().text();
}

// Ctrl-L shows the screen anew, as it was before another program wrote over it, with the answer
// and its cursor as they were; the answer goes on from there.
TEST(Console, CtrlLShowsTheScreenAnew)
{
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("3", "ID :"));
    ASSERT_TRUE(console.type_until("ab\xc3\xa9", "Search a Car\nID : ab\xc3\xa9"));
    console.type("\x1b[D");
    ASSERT_TRUE(
        console.shows_that([](const screen_model& screen) { return screen.cursor_column() == 7; }));
    const std::string before = console.screen().text();
    const int cursor_row = console.screen().cursor_row();
    console.session().write_from_elsewhere("\r\nsomething else\r\n\r\n  and more");
    ASSERT_TRUE(console.shows("and more")) << console.screen().text();
    console.type("\x0c");
    EXPECT_TRUE(console.shows_that([&](const screen_model& screen) {
        return screen.text() == before && screen.cursor_row() == cursor_row &&
               screen.cursor_column() == 7;
    })) << console.screen().text();
    ASSERT_TRUE(
        console.type_until("Z" + enter, "Search a Car\nID : abZ\xc3\xa9\nCar ID not found."))
        << console.screen().text();
}

// Glyphs of a text, all characters a glyph each.
std::size_t glyphs_in(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Keys that move the cursor on over n glyphs.
std::string rights(std::size_t n)
{
    std::string keys;
    for (std::size_t i = 0; i < n; ++i) {
        keys += "\x1b[C";
    }
    return keys;
}

// The rows of an answer as the screen shows them, all glyphs a column each: the prompt and the
// answer cut at the row's width.
std::vector<std::string> rows_of(const std::string& shown)
{
    std::vector<std::string> cut{""};
    int column = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<unsigned char>(shown[i]);
        if ((b & 0xc0) != 0x80 && column == columns) {
            cut.emplace_back();
            column = 0;
        }
        cut.back() += shown[i];
        column += (b & 0xc0) != 0x80 ? 1 : 0;
    }
    return cut;
}

// An answer longer than a row, edited on both sides of its wrap: a letter taken out of its first
// row pulls the second row's first letter up over the row's end, one put into the second row
// pushes what follows on; on the screen and in the register.
TEST(Console, AnswerLongerThanARowIsEditedAcrossItsWrap)
{
    const std::string id = "Wr\xc3\xa4p56789012345678";  // as long as an ID can be
    const std::string kind = "Sedanabcdefghijklmnopqrstuvw";
    const std::string color = "Redabcdefghijklmnopqrstuvwxyz";
    const std::string line = id + " " + kind + " 12345 " + color + " 2020";
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("1", "ID :"));
    // The kind typed with an X after Sedan, the colour without its first letter.
    const std::string typed =
        id + " SedanX" + kind.substr(5) + " 12345 " + color.substr(1) + " 2020";
    const std::vector<std::string> typed_rows = rows_of("ID : " + typed);
    ASSERT_EQ(typed_rows.size(), 2U);
    ASSERT_TRUE(console.type_until(typed, typed_rows[0] + "\n" + typed_rows[1]))
        << console.screen().text();
    // To the start, on over the ID, its blank and Sedan, and the X taken out.
    console.type("\x01" + rights(glyphs_in(id + " Sedan") + 1) + "\x7f");
    const std::vector<std::string> pulled =
        rows_of("ID : " + id + " " + kind + " 12345 " + color.substr(1) + " 2020");
    ASSERT_TRUE(console.shows(pulled[0] + "\n" + pulled[1], true)) << console.screen().text();
    // On over the rest of the kind and the price, into the second row: the colour's first letter.
    console.type(rights(glyphs_in(kind.substr(5) + " 12345 ")) + "R");
    const std::vector<std::string> pushed = rows_of("ID : " + line);
    ASSERT_TRUE(console.shows(pushed[0] + "\n" + pushed[1], true)) << console.screen().text();
    ASSERT_TRUE(console.type_until(enter, pushed[1] + "\nKind : Price : Color : Model : Car Added"))
        << console.screen().text();
    ASSERT_TRUE(console.type_until("k", menu_prompt));
    ASSERT_TRUE(console.type_until("4", "List of Cars"));
    EXPECT_TRUE(console.shows(car_block(id, kind, "12345", color, "2020")))
        << console.screen().text();
}

// Whether the window shows an answer through its rows: each row of the window the row of the
// answer that stands there, counted from the cursor's row, or nothing; at least `least` of its
// rows; and the cursor after `cursor` glyphs of shown, which is the prompt and the answer, all
// glyphs a column each. The prompt may be wiped from its row once that row was drawn anew.
bool window_shows_answer(const screen_model& screen, int window_rows, const std::string& shown,
                         std::size_t cursor, int least)
{
    const std::vector<std::string> answer_rows = rows_of(shown);
    const auto cursor_row = static_cast<int>(cursor / columns);
    if (screen.cursor_column() != static_cast<int>(cursor % columns)) {
        return false;
    }
    int rows_shown = 0;
    for (int r = screen.window_top(); r < screen.window_top() + window_rows; ++r) {
        const int answer_row = cursor_row + r - screen.cursor_row();
        const std::string now = screen.row(r);
        if (answer_row < 0 || answer_row >= static_cast<int>(answer_rows.size())) {
            if (!now.empty() && answer_row >= 0) {
                return false;  // below the answer; above it, what came before
            }
            continue;
        }
        const std::string& expected = answer_rows[static_cast<std::size_t>(answer_row)];
        const bool prompt_wiped = answer_row == 0 && now == "     " + expected.substr(5);
        if (now.empty()) {
            continue;
        }
        if (now != expected && !prompt_wiped) {
            return false;
        }
        ++rows_shown;
    }
    return rows_shown >= least;
}

// An answer taller than the window is seen through the window's rows, moved to hold the cursor,
// with nothing of it out of place: typed at its end, at its start after Ctrl-A, and at its end
// again after Ctrl-E.
TEST(Console, AnswerTallerThanTheWindowIsSeenThroughItsRows)
{
    constexpr int window_rows = 10;
    std::string answer;
    for (int i = 0; i < 12 * columns; ++i) {
        answer += static_cast<char>((i % columns) % 36 < 26 ? 'a' + (i % columns) % 36
                                                            : '0' + (i % columns) % 36 - 26);
        if (i % columns == 0) {
            answer.back() = static_cast<char>('A' + i / columns);  // each row told apart
        }
    }
    const std::string prompt = "ID : ";
    console_session console(window_rows);
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("3", "ID :"));
    console.type(answer);
    const auto judged = [&](const std::string& shown, std::size_t cursor) {
        return [&, shown, cursor](const screen_model& screen) {
            // A row kept under the answer where a full row puts the cursor on the next at once.
            return window_shows_answer(screen, window_rows, shown, cursor, window_rows - 1);
        };
    };
    ASSERT_TRUE(console.shows_that(judged(prompt + answer, prompt.size() + answer.size())))
        << console.screen().window_text();
    console.type("\x01");
    ASSERT_TRUE(console.shows_that(judged(prompt + answer, prompt.size())))
        << console.screen().window_text();
    console.type("XYZ");
    ASSERT_TRUE(console.shows_that(judged(prompt + "XYZ" + answer, prompt.size() + 3)))
        << console.screen().window_text();
    console.type("\x05");
    ASSERT_TRUE(
        console.shows_that(judged(prompt + "XYZ" + answer, prompt.size() + 3 + answer.size())))
        << console.screen().window_text();
    // The first row drawn anew after the prompt scrolled away shows the prompt again.
    console.type("\x15Z" + enter);
    EXPECT_TRUE(console.shows(prompt + "Z\nCar ID not found.")) << console.screen().window_text();
}

// What wine draws at a Unix terminal: a replacement character for each UTF-16 unit of a
// character beyond 16 bits.
std::string as_drawn(const std::string& text)
{
    if (!under_wine()) {
        return text;
    }
    std::string drawn;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        drawn += length == 4 ? "\xef\xbf\xbd\xef\xbf\xbd" : text.substr(i, length);
        i += length;
    }
    return drawn;
}

struct measured_case {
    const char* name;
    std::string glyph;
    // Wine takes a cell for each UTF-16 unit, and draws it so: these are edited after as well.
    bool wine_draws_its_cells;
    std::string wine_shows;  // in the answer, where that is not the glyph as wine draws it
};

class ConsoleWidths : public testing::TestWithParam<measured_case> {};

// The glyphs that terminals draw at widths of their own are measured at the start, on the
// console itself: each is shown as itself, not by its code, and a letter put in after it lands
// where it stands. Wine takes a cell for each UTF-16 unit, and measures so, whatever the terminal
// draws for them: U+00A1 1; U+2764 U+FE0F 2; U+1F44D U+1F3FD 4 (two glyphs of 2, apart); U+1F3FD
// 2; U+1F1EB U+1F1F7 4 (two of 2); U+1F1EB 2; and the syllable 3, which is no syllable drawn
// whole: its vowel and final are shown by their codes there. It draws U+2764 U+FE0F and the
// syllable's first jamo in fewer or more columns at the terminal than it counts, and what follows
// them on their row where it counts: they are typed at the answer's end only there. Real consoles
// draw a glyph in the cells they count for it.
TEST_P(ConsoleWidths, AreMeasuredOnTheConsoleItself)
{
    const measured_case& c = GetParam();
    if (!under_wine()) {
        SKIP_WITHOUT_UTF8_LOCALE();  // a POSIX program measures only under a UTF-8 locale
    }
    const std::string id = "a" + c.glyph + "bc";
    const std::string shown =
        under_wine() && !c.wine_shows.empty() ? "a" + c.wine_shows + "bc" : as_drawn(id);
    console_session console;
    ASSERT_TRUE(console.shows(menu_prompt));
    ASSERT_TRUE(console.type_until("1", "ID :"));
    if (under_wine() && !c.wine_draws_its_cells) {
        ASSERT_TRUE(console.type_until(id, "ID : " + shown)) << console.screen().text();
    } else {
        ASSERT_TRUE(
            console.type_until("a" + c.glyph + "c", "ID : " + as_drawn("a" + c.glyph + "c")))
            << console.screen().text();
        ASSERT_TRUE(console.type_until("\x1b[D"
                                       "b",
                                       "ID : " + shown))
            << console.screen().text();
    }
    ASSERT_TRUE(console.type_until("\x1b[F Sedan 1 Red 2" + enter,
                                   "ID : " + shown +
                                       " Sedan 1 Red 2\nKind : Price : Color : Model : Car Added"))
        << console.screen().text();
    ASSERT_TRUE(console.type_until("k", menu_prompt));
    ASSERT_TRUE(console.type_until("4", "List of Cars"));
    EXPECT_TRUE(console.shows(car_block(as_drawn(id), "Sedan", "1", "Red", "2")))
        << console.screen().text();
}

const measured_case measured_cases[] = {
    {"AmbiguousWidth", "\xc2\xa1", true, ""},
    {"EmojiSelector", "\xe2\x9d\xa4\xef\xb8\x8f", false, ""},
    {"SkinTone", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", true, ""},
    {"LoneSkinTone", "\xf0\x9f\x8f\xbd", true, ""},
    {"Flag", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", true, ""},
    {"LoneRegionalIndicator", "\xf0\x9f\x87\xab", true, ""},
    {"Syllable", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", false, "\xe1\x84\x80<U+1161><U+11A8>"},
};

INSTANTIATE_TEST_SUITE_P(, ConsoleWidths, testing::ValuesIn(measured_cases),
                         [](const testing::TestParamInfo<measured_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
