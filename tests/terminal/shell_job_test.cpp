// The built program as a job of each real shell, at a pseudo-terminal, driven as a user drives it:
// every way of stopping, continuing and ending it there gives the screen back, single keys, and
// the terminal as it was before the program started.
#include <csignal>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace {

const std::string clear_screen = "\x1b[H\x1b[2J";
const std::string menu_text = "1) Add New Car\r\n2) Edit a Car\r\n3) Search a Car\r\n"
                              "4) List of Cars\r\n5) Reserve a Car\r\n6) Cancel a Car\r\n"
                              "X) Exit\r\nPress Selection:";

testing::AssertionResult first_menu(shell_session& s)
{
    if (auto shown = s.expect(clear_screen + menu_text, "the first menu"); !shown) {
        return shown;
    }
    return s.program_reaches("S", "waiting for the first key");
}

// Ctrl-Z at the menu: the program stops and the shell reads commands again.
testing::AssertionResult suspend(shell_session& s)
{
    s.type("\x1a");
    if (auto stopped = s.program_reaches("T", "stopped by Ctrl-Z"); !stopped) {
        return stopped;
    }
    return s.prompt("Ctrl-Z");
}

void expect_settings_as_before(shell_session& s, const std::string& settings_before)
{
    std::string settings_after;
    ASSERT_TRUE(s.stty(settings_after));
    EXPECT_EQ(settings_after, settings_before)
        << s.describe("stty -g after the program differs from stty -g before it");
}

// Back in the foreground: the screen drawn again, a key taken at once with no Enter, the session
// ending on X, and the terminal left as stty -g found it before the program started.
void expect_whole_session_back(shell_session& s, const std::string& settings_before,
                               const std::string& after)
{
    ASSERT_TRUE(s.expect(clear_screen + menu_text, "the menu repainted after " + after));
    ASSERT_TRUE(s.program_reaches("S", "waiting for a key after " + after));
    s.type("9");
    ASSERT_TRUE(s.expect("9\r\nInvalid Selection", "the key 9 taken at once, with no Enter"));
    s.type("k");
    ASSERT_TRUE(s.expect(clear_screen + menu_text, "the menu after the pause key"));
    s.type("x");
    ASSERT_TRUE(s.prompt("x at the menu"));
    ASSERT_TRUE(s.program_gone("x at the menu"));
    expect_settings_as_before(s, settings_before);
}

void ctrl_z_then_fg(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(suspend(s));
    s.command("fg");
    expect_whole_session_back(s, before, "fg");
}

// bg continues the job in the background; fg then continues nothing under a shell that sends
// SIGCONT only to a job it knows as stopped.
void ctrl_z_bg_fg(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(suspend(s));
    const unsigned long switches = s.program_switches();
    s.command("bg");
    ASSERT_TRUE(s.program_ran_since(switches, "continued by bg"));
    ASSERT_TRUE(s.prompt("bg"));
    s.command("fg");
    expect_whole_session_back(s, before, "fg");
}

// The user's own pause between bg and fg on the one line: the job has taken bg's SIGCONT in the
// background by the time fg gives it the terminal.
void bg_pause_fg_on_one_line(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(suspend(s));
    s.command("bg; sleep 1; fg");
    expect_whole_session_back(s, before, "bg; sleep 1; fg");
}

// Started with &, the program starts while the shell has the terminal, in its own line-editing
// settings while it shows its prompt; the program waits (stopped, or asleep) for the foreground.
void started_in_the_background_then_fg(shell_session& s, const std::string& before,
                                       shell_session::start how)
{
    ASSERT_TRUE(s.start_program(how));
    ASSERT_TRUE(s.program_reaches("ST", "waiting in the background"));
    s.command("fg");
    expect_whole_session_back(s, before, "fg");
}

void started_with_ampersand_then_fg(shell_session& s, const std::string& before)
{
    started_in_the_background_then_fg(s, before, shell_session::start::background);
}

void started_with_ampersand_after_the_prompt_then_fg(shell_session& s, const std::string& before)
{
    started_in_the_background_then_fg(s, before, shell_session::start::background_after_prompt);
}

// Stopped and continued from another terminal: bash then knows the job as running, and its fg
// sends no SIGCONT.
void stopped_and_continued_from_outside_then_fg(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(s.signal_program(SIGSTOP));
    ASSERT_TRUE(s.program_reaches("T", "stopped by SIGSTOP"));
    ASSERT_TRUE(s.prompt("SIGSTOP"));
    const unsigned long switches = s.program_switches();
    ASSERT_TRUE(s.signal_program(SIGCONT));
    ASSERT_TRUE(s.program_ran_since(switches, "continued by SIGCONT"));
    s.command("fg");
    expect_whole_session_back(s, before, "fg");
}

void ctrl_c_after_fg(shell_session& s, const std::string& before, shell_session::start how)
{
    ASSERT_TRUE(s.start_program(how));
    ASSERT_TRUE(s.program_reaches("ST", "waiting in the background"));
    s.command("fg");
    ASSERT_TRUE(s.expect(clear_screen + menu_text, "the menu drawn after fg"));
    ASSERT_TRUE(s.program_reaches("S", "waiting for a key after fg"));
    s.type("\x03");
    ASSERT_TRUE(s.prompt("Ctrl-C"));
    ASSERT_TRUE(s.program_gone("Ctrl-C"));
    if (s.shell().status_after_fg != nullptr) {
        // Through a format, so that the echo of the command line is not taken for its output.
        s.command(std::string("printf 'exit%s=%s\\n' ' status' ") + s.shell().status_after_fg);
        ASSERT_TRUE(s.expect("exit status=", "the status of the job"));
        const std::size_t status = s.mark();
        ASSERT_TRUE(s.prompt("printing the status"));
        const std::string printed = s.since(status);
        EXPECT_EQ(printed.substr(0, printed.find("\r\n")), "130")
            << s.describe("the status is not that of death by SIGINT, 130");
    }
    expect_settings_as_before(s, before);
}

void ctrl_c_after_ampersand_and_fg(shell_session& s, const std::string& before)
{
    ctrl_c_after_fg(s, before, shell_session::start::background);
}

void ctrl_c_after_ampersand_after_the_prompt_and_fg(shell_session& s, const std::string& before)
{
    ctrl_c_after_fg(s, before, shell_session::start::background_after_prompt);
}

void kill_of_a_stopped_job(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(suspend(s));
    const std::size_t killed = s.mark();
    s.command(s.shell().kill_stopped_job);
    ASSERT_TRUE(s.program_gone("killed"));
    // Some shells tell of the end at once, some at the next jobs or prompt; bash, on a busy
    // machine, only once it next waits for a child of its own, hence the env true.
    s.command("env true; jobs; printf 'listed %s\\n' jobs");
    ASSERT_TRUE(s.expect("listed jobs\r\n", "the first listing of jobs"));
    EXPECT_NE(s.since(killed).find(s.shell().terminated), std::string::npos) << s.describe(
        std::string("no notice of the job ended by SIGTERM (\"") + s.shell().terminated + "\")");
    ASSERT_TRUE(s.prompt("jobs"));
    const std::size_t listing = s.mark();
    s.command("jobs; printf 'listed %s\\n' again");
    ASSERT_TRUE(s.expect("listed again\r\n", "the second listing of jobs"));
    EXPECT_EQ(s.since(listing).find(s.program_path()), std::string::npos)
        << s.describe("jobs still lists the program");
    ASSERT_TRUE(s.prompt("jobs"));
    expect_settings_as_before(s, before);
}

struct job_move {
    const char* name;   // for the test's name
    const char* label;  // for failure messages
    void (*run)(shell_session&, const std::string& settings_before);
};

const job_move moves[] = {
    {"CtrlZThenFg", "Ctrl-Z, then fg", ctrl_z_then_fg},
    {"CtrlZBgFg", "Ctrl-Z, bg, fg", ctrl_z_bg_fg},
    {"CtrlZThenBgPauseFgOnOneLine", "Ctrl-Z, then bg; sleep 1; fg", bg_pause_fg_on_one_line},
    {"StartedWithAmpersandThenFg", "cars &, then fg", started_with_ampersand_then_fg},
    {"StartedWithAmpersandAfterThePromptThenFg", "cars & running after the prompt, then fg",
     started_with_ampersand_after_the_prompt_then_fg},
    {"StopAndContinueFromOutsideThenFg", "SIGSTOP and SIGCONT from outside, then fg",
     stopped_and_continued_from_outside_then_fg},
    {"CtrlCAfterAmpersandAndFg", "cars &, fg, Ctrl-C", ctrl_c_after_ampersand_and_fg},
    {"CtrlCAfterAmpersandAfterThePromptAndFg", "cars & running after the prompt, fg, Ctrl-C",
     ctrl_c_after_ampersand_after_the_prompt_and_fg},
    {"KillOfAStoppedJob", "Ctrl-Z, then kill of the stopped job", kill_of_a_stopped_job},
};

void PrintTo(const job_move& move, std::ostream* out)
{
    *out << move.label;
}

using shell_and_move = std::tuple<shell_dialect, job_move>;

class ShellJob : public testing::TestWithParam<shell_and_move> {};

TEST_P(ShellJob, LeavesTheScreenKeysAndTerminalAsFound)
{
    const auto& [shell, move] = GetParam();
    shell_session s(shell, move.label);
    if (!s.installed()) {
        GTEST_SKIP() << shell.name << " is not installed";
    }
    ASSERT_TRUE(s.started());
    std::string before;
    ASSERT_TRUE(s.stty(before));
    move.run(s, before);
}

std::string case_name(const testing::TestParamInfo<shell_and_move>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(RealShells, ShellJob,
                         testing::Combine(testing::ValuesIn(job_control_shells()),
                                          testing::ValuesIn(moves)),
                         case_name);

}  // namespace
