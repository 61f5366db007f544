// The program at a console as an operator uses it: menu keys, answers in any script, the
// editing keys, the history, and Ctrl-C leaving the console as it was found. The screen is the
// pseudo-terminal's, read through the screen model.
//
// With the test preset windows-console, the program is cars.exe under wine: wine's console
// serves the pseudo-terminal, takes its keys as key events and draws the console's screen on it.
// Otherwise it is the POSIX program at the same terminal, which must show the same.
//
// What wine 8's console cannot show, and these tests do not ask of it (real consoles do all of
// it, and the program counts on it there):
//   - Ctrl-Z, the end key on Windows, gives no key event at a Unix terminal.
//   - Home and End reach it only as ESC [ H / ESC [ F and ESC O H / ESC O F, which these tests
//     send; a terminal's ESC [ 1 ~ and ESC [ 4 ~ come as a key without a code.
//   - It gives a CJK character one cell where the terminal draws two, and draws what follows
//     one on a row where it counts: CJK answers are typed, erased at their end and listed here,
//     not edited inside.
//   - No resize event comes.
//   - Ended by Ctrl-C, a program's exit status is 0, not STATUS_CONTROL_C_EXIT.
#include <chrono>
#include <cstdlib>
#include <string>

#include <csignal>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "pty_session.h"
#include "screen_model.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 60;  // so that nothing scrolls: wine places its rows from the screen's top

bool under_wine()
{
    const char* runner = std::getenv("CARS_RUNNER");
    return runner != nullptr && std::string(runner).find("wine") != std::string::npos;
}

// A console session: the program at a terminal of 80 by 60, its screen in the model.
class console_session {
public:
    console_session() : session_(pty_start{.size = &size_}) {}

    pty_session& session() { return session_; }
    const screen_model& screen() const { return screen_; }

    void type(const std::string& keys) { EXPECT_TRUE(session_.send(keys)); }

    // Waits until the screen shows text (at its end: as its last rows), the program's output
    // taken as it comes.
    bool shows(const std::string& text, bool at_end = false, int timeout_ms = 20000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            screen_.feed(session_.drain(20));
            const std::string now = screen_.text();
            const std::size_t at = now.rfind(text);
            if (at != std::string::npos && (!at_end || at + text.size() == now.size())) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
        }
    }

    // Types keys and waits for what they show.
    bool type_until(const std::string& keys, const std::string& text)
    {
        type(keys);
        return shows(text);
    }

private:
    winsize size_{rows, columns, 0, 0};
    pty_session session_;
    screen_model screen_{columns};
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

}  // namespace
