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

#include "cases.h"
#include "pty_session.h"
#include "pty_steps.h"

namespace {

using cases::operator<<;

enum class wait_kind { key, typed_answer };

struct signal_case {
    const char* name;
    int sig;
    const char* key;  // the terminal key that sends it, or nullptr to send it with kill
};

void reach(pty_session& s, wait_kind at)
{
    ASSERT_TRUE(at_menu(s));
    if (at == wait_kind::typed_answer) {
        s.send("3A");
        ASSERT_TRUE(s.waits_after("ID : A"));
    }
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
    ASSERT_NO_FATAL_FAILURE(expect_killed_by(s, c.sig));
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
