// The program in a real terminal emulator (tmux): what its screen shows after the echo of an
// answer, and where its cursor stands, with the emulator's own wrapping and wide characters.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "run_program.h"
#include "utf8_locale.h"

namespace {

using cases::operator<<;

// Output of a command, and its exit status.
struct command_result {
    std::string out;
    int status = -1;
};

command_result run_command(const std::string& command)
{
    command_result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.out.append(chunk, n);
    }
    result.status = pclose(pipe);
    return result;
}

// One tmux server of the test's own, one window of the given size running the program.
class emulator {
public:
    emulator(int columns, int rows)
        : tmux_("tmux -L cars-test-" + std::to_string(getpid()) + " -f /dev/null ")
    {
        const command_result started = run_command(
            tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
            " \"LC_ALL=C.UTF-8 exec " + program_command_line() + "\"");
        started_ = started.status == 0;
        if (!started_) {
            ADD_FAILURE() << "tmux did not start the program: " << started.out;
        }
    }
    ~emulator() { (void)run_command(tmux_ + "kill-server"); }
    emulator(const emulator&) = delete;
    emulator& operator=(const emulator&) = delete;

    bool started() const { return started_; }
    // Keys as they are, byte for byte.
    void type(const std::string& keys)
    {
        std::string hex;
        char byte[4];
        for (const char c : keys) {
            std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
            hex += std::string(" ") + byte;
        }
        const command_result sent = run_command(tmux_ + "send-keys -H" + hex);
        EXPECT_EQ(sent.status, 0) << sent.out;
    }
    std::string screen() { return run_command(tmux_ + "capture-pane -p").out; }
    // The rows that scrolled away or were cleared into the history, then the screen.
    std::string history() { return run_command(tmux_ + "capture-pane -p -S -").out; }
    std::string cursor() { return run_command(tmux_ + "display -p '#{cursor_y},#{cursor_x}'").out; }
    // Waits until the screen shows text; polls the emulator, which has no way to tell.
    bool shows(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string tmux_;
    bool started_ = false;
};

// What is typed, and what the screen then shows: text found in it, and where the cursor stands
// ("row,column", or ",column" for the column alone; nothing: not looked at).
struct step {
    std::string keys;
    std::string shows;
    std::string cursor = "";
};

struct emulator_case {
    const char* name;
    int columns;
    int rows;
    std::string ready;  // on the screen before the first key
    std::vector<step> steps;
};

class Emulator : public testing::TestWithParam<emulator_case> {
protected:
    void SetUp() override
    {
        if (run_command("tmux -V").status != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        SKIP_WITHOUT_UTF8_LOCALE();
    }
};

// The glyphs written at the start to learn how this terminal draws them are gone without a
// trace: not on the screen, nor in the history, where tmux keeps what a clear from the top of
// the screen takes away.
TEST(EmulatorStart, LeavesNothingOfTheMeasuringInTheHistory)
{
    if (run_command("tmux -V").status != 0) {
        GTEST_SKIP() << "tmux is not installed";
    }
    SKIP_WITHOUT_UTF8_LOCALE();
    emulator tmux(80, 24);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    const std::string everything = tmux.history();
    EXPECT_EQ(everything.substr(0, everything.find("Press Selection:")),
              "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
              "5) Reserve a Car\n6) Cancel a Car\nX) Exit\n");
}

TEST_P(Emulator, ShowsTheAnswerWhereTheProgramHasIt)
{
    const emulator_case& c = GetParam();
    emulator tmux(c.columns, c.rows);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows(c.ready));
    for (const step& s : c.steps) {
        SCOPED_TRACE("after " + testing::PrintToString(s.keys));
        tmux.type(s.keys);
        ASSERT_TRUE(tmux.shows(s.shows)) << tmux.screen();
        if (!s.cursor.empty()) {
            const std::string cursor = tmux.cursor();
            EXPECT_EQ(s.cursor[0] == ',' ? cursor.substr(cursor.find(',')) : cursor,
                      s.cursor + "\n")
                << tmux.screen();
        }
    }
}

const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";
const std::string acute = "\xcc\x81";
const std::string thumb_with_tone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string flag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
const std::string home = "\x1b[H";
const std::string end = "\x1b[F";
const std::string left = "\x1b[D";

INSTANTIATE_TEST_SUITE_P(
    Answers, Emulator,
    testing::Values(
        emulator_case{"WideCharactersAreErasedWhole",
                      40,
                      20,
                      "Press Selection:",
                      {{"1A" + kanji + "\x7f\x7f" + "B", "ID : AB", "9,7"},
                       {" V 1 R 2\r", "Car Added"},
                       {"k3AB\r", "ID     : AB"}}},
        // Typed past the screen's width and erased back over the wrap: what is left on the
        // screen is what the program takes, the cursor right after it.
        emulator_case{"ErasingBackOverAWrapLeavesTheAnswer",
                      40,
                      20,
                      "Press Selection:",
                      {{"3" + std::string(50, 'k'), std::string(15, 'k') + "\n"},
                       {std::string(20, '\x7f'), "ID : " + std::string(30, 'k') + "\n\n", "9,35"},
                       {"\x15"
                        "A1" +
                            left + left + "Z\r",
                        "ID : ZA1\nCar ID not found."}}},
        // tmux keeps a cursor that waits to wrap past the last column: an erasure from a full
        // row, and a mark typed on a character in the last column, must not rely on where it
        // seems to stand. Press Selection: takes three rows.
        emulator_case{"AFullRowIsEditedWhereverTheTerminalKeepsTheCursor",
                      6,
                      20,
                      "Select\nion:",
                      {{"3a", "ID : a\n"},
                       {"\x7f"
                        "b",
                        "Search\n a Car\nID : b\n"},
                       {acute, "Search\n a Car\nID : b" + acute + "\n"}}},
        emulator_case{"InsertingInsideAWrappedLinePushesItOn",
                      20,
                      20,
                      "Press Selection:",
                      {{"3" + std::string(15, 'a') + home + "Ze" + acute,
                        "ID : Ze" + acute + std::string(13, 'a') + "\naa\n", "9,7"}}},
        // An answer taller than the window: its first row comes back into view at Home, and
        // what is typed there shows where it goes.
        emulator_case{"AnAnswerTallerThanTheWindowIsSeenThroughIt",
                      20,
                      10,
                      "Press Selection:",
                      {{"1A1 Sedan 900 Red 96" + std::string(250, ' ') + "B", "B\n"},
                       {home + "Z", "ZA1 Sedan 900 R\n", ",6"},
                       {end + "\x7f\r", "Car Added"},
                       {"k4", "ID     : ZA1\n"}}},
        // Glyphs tmux draws its own way, as it was seen to draw them at the start: a skin tone
        // beside its emoji, a flag's two letters. After D: ID : A (6), the emoji and its tone
        // (4), C, the flag (2), B and D.
        emulator_case{"GlyphsAreDrawnAsTheTerminalDrawsThem",
                      40,
                      20,
                      "Press Selection:",
                      {{"3A" + thumb_with_tone + "B" + left + "C" + flag + home + end + "D",
                        "ID : A" + thumb_with_tone + "C" + flag + "BD\n", "9,15"}}}),
    cases::case_name());

}  // namespace
