// The built program driven through pipes by another program, which waits for each prompt before
// it writes the answer: every text the program waits after must reach the pipe first.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "proc.h"
#include "run_program.h"

namespace {

using cases::operator<<;

// Whether the thread sleeps in a read from the pipe whose inode is pipe: the kernel function it
// waits in (its wchan, the same whatever the architecture, under an emulator too) reads a pipe,
// and the call's first argument is a descriptor of that pipe.
bool sleeps_reading(pid_t pid, pid_t thread, ino_t pipe)
{
    return proc::state(thread) == 'S' &&
           proc::wchan(thread).find("pipe_read") != std::string::npos &&
           proc::is_pipe(pid, proc::call_argument(thread), pipe);
}

class live_pipes {
public:
    live_pipes() : program_(program_io{}) {}

    bool started() const { return program_.started(); }

    testing::AssertionResult send(const std::string& bytes) { return program_.write_input(bytes); }

    // Whether what the program has written since the last match ends with text once it waits
    // for input: one of its threads sleeps in a read from its standard input, so that all it
    // wrote before is in the pipe by then, and nothing more is there.
    testing::AssertionResult shows(const std::string& text)
    {
        struct stat input {};
        if (fstat(program_.input(), &input) != 0) {
            return failure(std::string("no pipe to the program: ") + std::strerror(errno));
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(program_time_limit_ms);
        for (;;) {
            const bool waiting = waits_for(input.st_ino);  // before the look at its output
            if (!program_.output_ready()) {
                if (waiting) {
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    return failure("never seen waiting for input after " +
                                   testing::PrintToString(text));
                }
                program_.read_output(seen_, 1);  // and look again
            } else if (!program_.read_output(seen_, 0)) {
                const program_run run = program_.finish();  // it has gone: how?
                return testing::AssertionFailure()
                       << "its output ended before " << testing::PrintToString(text)
                       << "\nwritten: " << testing::PrintToString(seen_ + run.out) << "\n"
                       << run;
            }
        }
        if (seen_.size() < text.size() ||
            seen_.compare(seen_.size() - text.size(), text.size(), text) != 0) {
            return failure("it waits for input, but not right after " +
                           testing::PrintToString(text));
        }
        seen_.clear();
        return testing::AssertionSuccess();
    }

    program_run finish() { return program_.finish(); }

private:
    bool waits_for(ino_t pipe)
    {
        const pid_t pid = program_.pid();
        for (const pid_t thread : proc::threads(pid)) {
            if (sleeps_reading(pid, thread, pipe)) {
                return true;
            }
        }
        return false;
    }

    testing::AssertionResult failure(const std::string& what)
    {
        return testing::AssertionFailure()
               << what << "\nwritten: " << testing::PrintToString(seen_)
               << "\nstandard error: " << testing::PrintToString(program_.error_output());
    }

    running_program program_;
    std::string seen_;
};

struct step {
    std::string shown;  // what the program has written when it waits
    std::string typed;  // then the answer
};

struct dialogue_case {
    const char* name;
    std::vector<step> steps;
};

class LivePipe : public testing::TestWithParam<dialogue_case> {};

TEST_P(LivePipe, EveryWaitFollowsWhatItWaitsAfter)
{
    live_pipes cars;
    ASSERT_TRUE(cars.started());
    for (const step& s : GetParam().steps) {
        ASSERT_TRUE(cars.shows(s.shown));
        ASSERT_FALSE(s.typed.empty());
        ASSERT_TRUE(cars.send(s.typed));
    }
    const program_run run = cars.finish();
    EXPECT_EQ(run.out, "x\n") << run;
    EXPECT_TRUE(exited_with(run, 0));
}

step menu_key(const std::string& key)
{
    return {"Press Selection:", key};
}

// In a script the line end after an answer is the pause key, so the waits after output are
// those of the menu, the prompts, the listing and an invalid selection.
INSTANTIATE_TEST_SUITE_P(
    Waits, LivePipe,
    testing::Values(dialogue_case{"AddOnePromptAtATime",
                                  {menu_key("1"),
                                   {"ID : ", "A1\n"},
                                   {"Kind : ", "Sedan\n"},
                                   {"Price : ", "900\n"},
                                   {"Color : ", "Red\n"},
                                   {"Model : ", "96\n"},
                                   {"Car Added\n" + menu_text, "x"}}},
                    dialogue_case{"EditPromptsAfterTheDetailBlock",
                                  {menu_key("1"),
                                   {"ID : ", "A1 Sedan 900 Red 96\n"},
                                   menu_key("2"),
                                   {"ID : ", "A1\n"},
                                   {"Status : FREE\nEnter New Info\nNew ID : ", "B1\n"},
                                   {"New Kind : ", "Van\n"},
                                   {"New Price : ", "1\n"},
                                   {"New Color : ", "C\n"},
                                   {"New Model : ", "2\n"},
                                   {"Car Info Edited.\n" + menu_text, "x"}}},
                    dialogue_case{"ListingWaitsAfterEachCar",
                                  {menu_key("1"),
                                   {"ID : ", "A1 Sedan 900 Red 96\n"},
                                   menu_key("1"),
                                   {"ID : ", "B2 Van 5 Blue 7\n"},
                                   menu_key("4"),
                                   {"Model  : 96\nStatus : FREE", "k"},
                                   {"Model  : 7\nStatus : FREE", "k"},
                                   {"\nEnd if List.", "k"},
                                   menu_key("x")}},
                    dialogue_case{
                        "LookupsAndARefusal",
                        {menu_key("5"),
                         {"ID : ", "Z9\n"},
                         {"CAR ID NOT FOUND. ERROR.\n" + menu_text, "1"},
                         {"ID : ", "A1 K abc\n"},
                         {"Price is not a number. Car not added. ERROR.\n" + menu_text, "x"}}},
                    dialogue_case{"InvalidSelectionWaitsForThePause",
                                  {menu_key("q"), {"q\nInvalid Selection", "k"}, menu_key("x")}},
                    dialogue_case{"ALoneCarriageReturnIsAKeyAtOnce",
                                  {menu_key("9"),
                                   {"Invalid Selection", "\r"},
                                   menu_key("9"),
                                   {"Invalid Selection", "\r"},
                                   menu_key("x")}}),
    cases::case_name());

// Whether the program sleeps in poll, as it waits on a descriptor that gives EAGAIN.
bool sleeps_in_poll(pid_t pid)
{
    return proc::holds_within(program_time_limit_ms, [pid] {
        return proc::state(pid) == 'S' && proc::wchan(pid).find("poll") != std::string::npos;
    });
}

// Standard input left non-blocking by whoever made the pipe: the program waits for each byte
// (asleep, not spinning) and takes the script as if it had blocked.
TEST(LivePipeNonBlocking, AScriptComingSlowlyIsWaitedFor)
{
    int script[2] = {-1, -1};
    ASSERT_EQ(pipe(script), 0) << std::strerror(errno);
    ASSERT_EQ(fcntl(script[0], F_SETFL, fcntl(script[0], F_GETFL) | O_NONBLOCK), 0);
    program_io io;
    io.in = script[0];
    running_program cars(io);
    close(script[0]);
    ASSERT_TRUE(cars.started());
    for (const char* part : {"4", "k", "x"}) {
        ASSERT_TRUE(sleeps_in_poll(cars.pid())) << "not waiting before " << part;
        ASSERT_EQ(write(script[1], part, 1), 1) << std::strerror(errno);
    }
    close(script[1]);
    const program_run run = cars.finish();
    EXPECT_EQ(run.out, menu_text + "4\nList of Cars\nEnd if List.\n" + menu_text + "x\n") << run;
    EXPECT_TRUE(exited_with(run, 0));
}

}  // namespace
