// The program in a real terminal emulator (tmux): what its screen shows after the echo of an
// answer, and where its cursor stands, with the emulator's own wrapping and wide characters.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"
#include "utf8_locale.h"

namespace {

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

class Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        if (run_command("tmux -V").status != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        SKIP_WITHOUT_UTF8_LOCALE();
    }
};

const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97";

TEST_F(Emulator, WideCharactersAreErasedWhole)
{
    emulator tmux(40, 20);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    tmux.type("1A" + kanji +
              "\x7f\x7f"
              "B");
    ASSERT_TRUE(tmux.shows("ID : AB"));
    EXPECT_EQ(tmux.cursor(), "9,7\n") << tmux.screen();
    tmux.type(" V 1 R 2\r");
    ASSERT_TRUE(tmux.shows("Car Added"));
    tmux.type("k3AB\r");
    EXPECT_TRUE(tmux.shows("ID     : AB")) << tmux.screen();
}

// Typed past the screen's width and erased back over the wrap: what is left on the screen is
// what the program takes, the cursor right after it.
TEST_F(Emulator, ErasingBackOverAWrapLeavesTheAnswer)
{
    emulator tmux(40, 20);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    tmux.type("3" + std::string(50, 'k'));
    ASSERT_TRUE(tmux.shows(std::string(15, 'k') + "\n"));
    tmux.type(std::string(20, '\x7f'));
    ASSERT_TRUE(tmux.shows("ID : " + std::string(30, 'k') + "\n\n"));
    EXPECT_EQ(tmux.cursor(), "9,35\n") << tmux.screen();
    tmux.type("\x15"
              "A1\x1b[D\x1b[D"
              "Z\r");
    EXPECT_TRUE(tmux.shows("ID : ZA1\nCar ID not found.")) << tmux.screen();
}

// tmux keeps a cursor that waits to wrap past the last column: an erasure from a full row, and a
// mark typed on a character in the last column, must not rely on where it seems to stand.
TEST_F(Emulator, AFullRowIsEditedWhereverTheTerminalKeepsTheCursor)
{
    emulator tmux(6, 20);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Select\nion:"));  // Press Selection: over three rows
    tmux.type("3a");
    ASSERT_TRUE(tmux.shows("ID : a\n")) << tmux.screen();
    tmux.type("\x7f"
              "b");
    ASSERT_TRUE(tmux.shows("Search\n a Car\nID : b\n")) << tmux.screen();
    tmux.type("\xcc\x81");
    EXPECT_TRUE(tmux.shows("Search\n a Car\nID : b\xcc\x81\n")) << tmux.screen();
}

TEST_F(Emulator, InsertingInsideAWrappedLinePushesItOn)
{
    emulator tmux(20, 20);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    tmux.type("3" + std::string(15, 'a') +
              "\x1b[H"
              "Z"
              "e\xcc\x81");
    ASSERT_TRUE(tmux.shows("ID : Ze\xcc\x81" + std::string(13, 'a') + "\naa\n")) << tmux.screen();
    EXPECT_EQ(tmux.cursor(), "9,7\n") << tmux.screen();
}

// An answer taller than the window: its first row comes back into view at Home, and what is
// typed there shows where it goes.
TEST_F(Emulator, AnAnswerTallerThanTheWindowIsSeenThroughIt)
{
    emulator tmux(20, 10);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    tmux.type("1A1 Sedan 900 Red 96" + std::string(250, ' ') + "B");
    ASSERT_TRUE(tmux.shows("B\n")) << tmux.screen();
    tmux.type("\x1b[H"
              "Z");
    ASSERT_TRUE(tmux.shows("ZA1 Sedan 900 R\n")) << tmux.screen();
    EXPECT_EQ(tmux.cursor().substr(tmux.cursor().find(',')), ",6\n") << tmux.screen();
    tmux.type("\x1b[F\x7f\r");
    ASSERT_TRUE(tmux.shows("Car Added")) << tmux.screen();
    tmux.type("k4");
    EXPECT_TRUE(tmux.shows("ID     : ZA1\n")) << tmux.screen();
}

// Glyphs tmux draws its own way, as it was seen to draw them at the start: a skin tone beside its
// emoji, a flag's two letters.
TEST_F(Emulator, GlyphsAreDrawnAsTheTerminalDrawsThem)
{
    emulator tmux(40, 20);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.shows("Press Selection:"));
    const std::string thumb_with_tone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    const std::string flag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
    tmux.type("3A" + thumb_with_tone + "B\x1b[DC" + flag + "\x1b[H\x1b[FD");
    ASSERT_TRUE(tmux.shows("ID : A" + thumb_with_tone + "C" + flag + "BD\n")) << tmux.screen();
    EXPECT_EQ(tmux.cursor(), "9,15\n") << "after D: ID : A (6), the emoji and its tone (4), C, the "
                                          "flag (2), B and D"
                                       << tmux.screen();
}

}  // namespace
