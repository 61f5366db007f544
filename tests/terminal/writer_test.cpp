// Writes to a real pseudo-terminal that has no room for them: taken in part, waited for, through
// signals, on a descriptor left non-blocking, and a wait for room that fails.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "proc.h"
#include "pty_session.h"
#include "pty_steps.h"

namespace {

testing::Environment* const xterm_precondition =
    testing::AddGlobalTestEnvironment(new xterm_clears_as_expected);

// Output on a descriptor left non-blocking: more than the terminal takes at once waits for room,
// and a write the terminal takes in part goes on from where it stopped.
TEST(TerminalWriter, OutputMoreThanTheTerminalTakesIsWrittenWhole)
{
    pty_session s({.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s));
    std::string adds;
    for (int i = 0; i < 100; ++i) {
        adds += "1C" + std::to_string(i) + " Van " + std::to_string(1000 + i) + " Red 7\rk";
    }
    s.send(adds + "4" + std::string(99, 'k'));
    ASSERT_TRUE(s.waits_after("ID     : C99\r\nKind   : Van\r\nPrice  : 1099\r\nColor  : Red\r\n"
                              "Model  : 7\r\nStatus : FREE"));
    const std::string& seen = s.seen();
    const std::string listing = seen.substr(seen.rfind(clear_screen));  // some 11,000 bytes
    s.fill_output(2000);  // less room than the repaint takes: its first write is taken in part
    ASSERT_TRUE(s.send_signal(SIGTSTP));  // a stop that cannot stop: the screen is shown again
    ASSERT_TRUE(waits_in_poll(s.pid())) << "the terminal took the whole repaint at once";
    ASSERT_TRUE(s.expect(clear_screen, 10000));
    EXPECT_TRUE(s.expect_next(listing.substr(clear_screen.size()), 10000));
    s.send("k");
    EXPECT_TRUE(s.expect_next("\r\nEnd if List.")) << "more was written than the listing";
}

// The program sleeps in a write the terminal has no room for: in the write itself, or (on a
// descriptor left non-blocking) in poll.
bool waits_for_room(pid_t pid, bool in_poll)
{
    if (in_poll) {
        return waits_in_poll(pid);
    }
    return proc::holds_within(5000, [pid] { return proc::wchan(pid) == "wait_woken"; });
}

class TerminalWaitForRoom : public testing::TestWithParam<bool> {};

// A signal (here a window's new size) while a write waits for room interrupts the wait, not the
// write: what was to be written still comes, and the program goes on.
TEST_P(TerminalWaitForRoom, GoesOnAfterASignal)
{
    const bool non_blocking = GetParam();
    pty_session s(non_blocking ? pty_start{.io = pty_start::descriptors::non_blocking}
                               : pty_start{});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(8000, '\r') + "Q");  // some 16,000 bytes for a repaint
    ASSERT_TRUE(s.waits_after("\r\nQ"));
    s.fill_output(0);
    ASSERT_TRUE(s.send_signal(SIGTSTP));  // a stop that cannot stop: the screen is shown again
    // Two: the first may end a write the terminal took in part, which returns what it took.
    for (int columns : {100, 120}) {
        ASSERT_TRUE(waits_for_room(s.pid(), non_blocking)) << "the terminal took it all at once";
        s.resize(columns, 24);
        ASSERT_TRUE(takes_its_signals(s.pid()));
    }
    ASSERT_TRUE(s.expect(clear_screen, 10000));
    ASSERT_TRUE(s.expect("\r\nQ", 10000));
    s.send("\r");
    EXPECT_TRUE(s.expect("Q\r\nCar ID not found.", 10000)) << "the program did not go on";
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, TerminalWaitForRoom, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NonBlocking" : "Blocking");
                         });

// Whether the program waits for a key again within 5 s; false once it has ended (a zombie till
// it is waited for), and where it is busy or asleep elsewhere: what wait_exit tells.
bool waits_for_a_key_again(pid_t pid)
{
    bool waits = false;
    proc::holds_within(5000, [pid, &waits] {
        const char state = proc::state(pid);
        waits = proc::wchan(pid).find("select") != std::string::npos;
        return state == 'Z' || state == 0 || waits;
    });
    return waits;
}

// A wait for room that itself fails (here poll, refused once the program may have no descriptors
// at all) is a write error: the program ends with status 1, and does not try the write for ever.
TEST(TerminalWaitForRoom, ThatFailsIsAWriteError)
{
    pty_session s({.io = pty_start::descriptors::non_blocking});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(8000, '\r') + "Q");  // some 16,000 bytes for a repaint
    ASSERT_TRUE(s.waits_after("\r\nQ"));
    const rlimit no_descriptors{0, 0};
    ASSERT_GT(s.pid(), 0);
    ASSERT_EQ(prlimit(s.pid(), RLIMIT_NOFILE, &no_descriptors, nullptr), 0) << std::strerror(errno);
    s.fill_output(0);
    // Every new width shows the screen anew; nothing is read, so one of them has to wait for room.
    for (int columns = 100; columns < 120 && waits_for_a_key_again(s.pid()); ++columns) {
        s.resize(columns, 24);
    }
    const int status = s.wait_exit(10000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << " (-1: it did not end)";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
