// Input nobody would type: every byte, huge words, endless sessions, a script cut anywhere.
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "in_process.h"
#include "run_program.h"
#include "session.h"

namespace {

using cars::fleet_capacity;

// True for the six bytes that end a word: space, and 0x09 to 0x0D (tab, line feed, vertical tab,
// form feed, carriage return).
bool is_space(unsigned char b)
{
    return b == ' ' || (b >= '\t' && b <= '\r');
}

// A session in-process that keeps no transcript: for scripts whose output is large.
struct quiet_run {
    std::size_t bytes = 0;
    std::size_t control_bytes = 0;
    std::string tail;
};

// The register belongs to the caller, so a test decides whether its cars outlive the run. The
// counts and the tail are read from the screen only once run_session has returned.
quiet_run run_quietly(const std::string& script, cazhans& azh)
{
    script_buffer in(script.data(), script.size());
    screen_buffer out;
    run_session(in, out, azh);
    return {out.bytes(), out.control_bytes(), out.tail()};
}

// True only when the input ran out at the menu: a session left with x ends in "Press
// Selection:x\n" instead. The size is compared first because the subtraction would wrap round on a
// tail shorter than the prompt.
bool ends_at_menu(const std::string& tail)
{
    const std::string end = "Press Selection:\n";
    return tail.size() >= end.size() &&
           tail.compare(tail.size() - end.size(), end.size(), end) == 0;
}

TEST(Hostile, EveryByteAsAMenuKey)
{
    std::string script;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        const auto key = static_cast<char>(b);
        // The six commands and both exit letters are left out, so 248 of the 256 bytes remain,
        // each of them an invalid key.
        if ((b >= '1' && b <= '6') || b == 'x' || b == 'X') {
            continue;
        }
        // The braces make a string of exactly two bytes, so a zero byte is kept as a key; the k
        // answers the pause.
        script += std::string{key, 'k'};
        // Printable ASCII, the space included, is echoed; another byte leaves its place empty. So
        // A gives "A\nInvalid Selection" after the menu, and 0x01 gives just "\nInvalid
        // Selection".
        expected +=
            menu() + (b >= 32 && b <= 126 ? std::string{key} : "") + "\nInvalid Selection\n";
    }
    const program_run run = run_program(script + "x");
    EXPECT_EQ(run.out, expected + menu() + "x\n") << run;
    EXPECT_TRUE(exited_with(run, 0));
}

TEST(Hostile, EveryByteInsideAnIdentifier)
{
    for (int b = 0; b < 256; ++b) {
        // A blank would split the word in two and shift every later answer by one prompt.
        if (is_space(static_cast<unsigned char>(b))) {
            continue;
        }
        // A byte 0x80 to 0x9F on its own is no part of a character: a C1 control on a terminal
        // with an 8-bit character set.
        const bool control = b < 32 || b == 127 || (b >= 0x80 && b <= 0x9f);
        // Refused or not, the answer's line end is the pause key.
        const std::string script = std::string("1A") + static_cast<char>(b) + "B V 1 R 2\nx";
        // A refusal stops the dialogue before the Kind prompt, while an accepted byte lets the
        // four other prompts follow.
        const std::string shown = control ? "ID has a control character. Car not added. ERROR."
                                          : "Kind : Price : Color : Model : Car Added";
        EXPECT_EQ(run_in_process(script),
                  menu() + "1\nAdd New Car\nID : " + shown + "\n" + menu() + "x\n")
            << "byte " << b;
    }
}

// The parameter is the index of the prompt that gets the huge word, 0 for ID to 4 for Model.
class HugeWord : public testing::TestWithParam<int> {};

// A word of 100,000 bytes at each of Add's five prompts in turn.
TEST_P(HugeWord, AtEachAddPromptIsRefusedWhole)
{
    const char* answers[] = {"A1", "Sedan", "900", "Red", "96"};
    const char* prompts[] = {"ID : ", "Kind : ", "Price : ", "Color : ", "Model : "};
    const char* reasons[] = {"ID longer than 19 characters", "Kind longer than 29 characters",
                             "Price is not a number", "Color longer than 29 characters",
                             "Model is not a number"};
    const int at = GetParam();
    std::string script = "1";
    std::string shown = "Add New Car\n";
    for (int i = 0; i <= at; ++i) {
        script += (i == at ? std::string(100000, 'w') : std::string(answers[i])) + " ";
        shown += prompts[i];
    }
    // The words left on the refused line must be dropped, or their letters would be taken as menu
    // keys. The line end is the pause, then 4 shows that no car was stored.
    script += "rest of the line\n4kx";
    const program_run run = run_program(script);
    EXPECT_EQ(run.out, menu() + "1\n" + shown + reasons[at] + ". Car not added. ERROR.\n" + menu() +
                           "4\nList of Cars\nEnd if List.\n" + menu() + "x\n")
        << run;
    EXPECT_TRUE(exited_with(run, 0));
}

INSTANTIATE_TEST_SUITE_P(Prompts, HugeWord, testing::Range(0, 5));

TEST(Hostile, AHugeLookupIsNotFound)
{
    EXPECT_EQ(run_in_process("3" + std::string(100000, 'i') + "\nx"),
              menu() + "3\nSearch a Car\nID : Car ID not found.\n" + menu() + "x\n");
}

// Whatever the point where the script ends, the session ends by itself at the menu.
TEST(Hostile, AScriptCutAnywhereEndsTheSession)
{
    // Even uncut, the script runs out inside a dialogue: the last edit has no answer for Model.
    const std::string full = "1A1 Sedan 900 Red 96\n2A1\nB2 Van 0x1F Blue 010\n3B2\n5B2\n6B2\n4k\n"
                             "1C3 Van abc\n2B2\nD4 V 1 R\n";
    // Cut 0 is empty input, and <= takes in the whole script as well.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        cazhans azh;
        const quiet_run run = run_quietly(full.substr(0, cut), azh);
        EXPECT_TRUE(ends_at_menu(run.tail)) << "cut at " << cut << ": ..." << run.tail;
        EXPECT_EQ(run.control_bytes, 0U);
    }
}

TEST(Hostile, AHundredThousandCommandsInOneSession)
{
    std::string script;
    for (int i = 0; i < 100000; ++i) {
        script += i % 2 == 0 ? "9k" : "3A1\n";
    }
    cazhans azh;
    const quiet_run run = run_quietly(script + "x", azh);
    // "Press Selection:" is 16 bytes and "x\n" two more, hence 18.
    EXPECT_EQ(run.tail.substr(run.tail.size() - 18), "Press Selection:x\n");
    EXPECT_EQ(run.control_bytes, 0U);
}

TEST(Hostile, AThousandAddsToAFullRegister)
{
    std::string script;
    for (int i = 0; i < 1100; ++i) {
        script += "1C" + std::to_string(i) + " Van 1 Red 2\n";
    }
    script += "1Last Van 1 Red 2\n";
    // Listing 100 cars takes a key after each, and the pause after the list one more: 101 in all.
    const std::string out = run_in_process(script + "4" + std::string(101, 'k') + "x");
    const std::string listing = out.substr(out.rfind("Press Selection:4\nList of Cars\n"));
    std::size_t blocks = 0;
    // Each listed car has one line of dashes right before its ID line, so the matches count the
    // cars.
    for (std::size_t at = listing.find("-----\nID"); at != std::string::npos;
         at = listing.find("-----\nID", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, static_cast<std::size_t>(fleet_capacity));
    // Numbering starts at C0, so C99 is the hundredth car and C100 the first refused. The line end
    // in the text sought keeps a longer ID from matching.
    EXPECT_NE(listing.find("ID     : C99\n"), std::string::npos);
    EXPECT_EQ(listing.find("ID     : C100\n"), std::string::npos);
    EXPECT_EQ(listing.find("ID     : Last\n"), std::string::npos);
    EXPECT_NE(out.find("Car List Full. can not add more than 100 cars. ERROR."), std::string::npos);
}

}  // namespace
