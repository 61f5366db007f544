// The program at a pseudo-terminal ended by a signal, typed or sent from elsewhere, at each kind
// of wait. Built twice: as signal_test, and with CARS_SIGNALS_THAT_DUMP_CORE as core_signal_test
// (labelled dumps_core) for the signals after which qemu-user dumps the emulated program's core:
// SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP. For those it writes a line of its
// own ("qemu: uncaught target signal ..."), which the program never writes, so the other
// architectures' test presets leave that label out.
#include <csignal>
#include <string>
#include <tuple>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "pty_session.h"
#include "waits.h"

namespace {

struct signal_case {
    const char* name;
    int sig;
    const char* key;  // the terminal key that sends it, or nullptr to send it with kill
};

std::ostream& operator<<(std::ostream& out, const signal_case& c)
{
    return out << c.name;
}

class TerminalSignal : public testing::TestWithParam<std::tuple<signal_case, wait_kind>> {};

TEST_P(TerminalSignal, RestoresTheSettingsAndEndsByTheSameSignal)
{
    const signal_case& c = std::get<0>(GetParam());
    pty_session s;
    ASSERT_NO_FATAL_FAILURE(reach(s, std::get<1>(GetParam())));
    if (c.key != nullptr) {
        s.send(c.key);
    } else {
        ASSERT_TRUE(s.send_signal(c.sig));
    }
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_EQ(s.drain(0), "") << "wrote after the signal";
}

#ifdef CARS_SIGNALS_THAT_DUMP_CORE
const signal_case signals[] = {{"CtrlBackslash", SIGQUIT, "\x1c"}, {"Quit", SIGQUIT, nullptr},
                               {"Abrt", SIGABRT, nullptr},         {"Segv", SIGSEGV, nullptr},
                               {"Bus", SIGBUS, nullptr},           {"Fpe", SIGFPE, nullptr},
                               {"Ill", SIGILL, nullptr},           {"Trap", SIGTRAP, nullptr}};
#else
const signal_case signals[] = {
    {"CtrlC", SIGINT, "\x03"},  {"Int", SIGINT, nullptr},   {"Term", SIGTERM, nullptr},
    {"Hup", SIGHUP, nullptr},   {"Pipe", SIGPIPE, nullptr}, {"Alrm", SIGALRM, nullptr},
    {"Usr1", SIGUSR1, nullptr}, {"Usr2", SIGUSR2, nullptr}, {"Vtalrm", SIGVTALRM, nullptr},
    {"Prof", SIGPROF, nullptr}, {"Xcpu", SIGXCPU, nullptr}, {"Xfsz", SIGXFSZ, nullptr},
    {"Sys", SIGSYS, nullptr}};
#endif

INSTANTIATE_TEST_SUITE_P(
    EveryWait, TerminalSignal,
    testing::Combine(testing::ValuesIn(signals),
                     testing::Values(wait_kind::key, wait_kind::typed_answer)),
    [](const testing::TestParamInfo<std::tuple<signal_case, wait_kind>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == wait_kind::key ? "AtAKey" : "AtATypedAnswer");
    });

}  // namespace
