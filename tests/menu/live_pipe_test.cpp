// The built program driven through pipes by another program, which waits for each prompt before
// it writes the answer: every text the program waits after must reach the pipe first.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class live_pipes {
public:
    live_pipes()
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (const int fd : {in[0], in[1], out[0], out[1]}) {
                close(fd);
            }
            execl(CARS_BINARY, CARS_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~live_pipes()
    {
        close(to_);
        close(from_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    live_pipes(const live_pipes&) = delete;
    live_pipes& operator=(const live_pipes&) = delete;

    void send(const std::string& bytes)
    {
        if (write(to_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << "could not write " << bytes;
        }
    }

    // Whether what the program wrote since the last match ends with text within two seconds,
    // with nothing more written to it.
    bool shows(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (seen_.size() < text.size() ||
               seen_.compare(seen_.size() - text.size(), text.size(), text) != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd output{from_, POLLIN, 0};
            char chunk[4096];
            ssize_t n = 0;
            if (left.count() <= 0 || poll(&output, 1, static_cast<int>(left.count())) <= 0 ||
                (n = read(from_, chunk, sizeof chunk)) <= 0) {
                return false;
            }
            seen_.append(chunk, static_cast<std::size_t>(n));
        }
        seen_.clear();
        return true;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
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

std::ostream& operator<<(std::ostream& out, const dialogue_case& c)
{
    return out << c.name;
}

class LivePipe : public testing::TestWithParam<dialogue_case> {};

TEST_P(LivePipe, EveryWaitFollowsWhatItWaitsAfter)
{
    live_pipes cars;
    for (const step& s : GetParam().steps) {
        ASSERT_TRUE(cars.shows(s.shown)) << "not shown before the wait: " << s.shown;
        if (!s.typed.empty()) {
            cars.send(s.typed);
        }
    }
}

const std::string menu_text = "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
                              "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:";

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
    [](const testing::TestParamInfo<dialogue_case>& info) { return std::string(info.param.name); });

}  // namespace
