// The built program as a job of each real shell, at a pseudo-terminal, driven as a user drives it:
// every way of stopping, continuing and ending it there gives the screen back, single keys, and
// the terminal as it was before the program started.
#include <csignal>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "cases.h"
#include "pty_session.h"
#include "screen_model.h"
#include "shell_session.h"

namespace {

const std::string& clear_screen = xterm_clear;
const std::string menu_shown = at_terminal(menu_text);

testing::AssertionResult first_menu(shell_session& s)
{
    if (auto shown = s.expect(clear_screen + menu_shown, "the first menu"); !shown) {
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
    if (s.sigstop_sent() && s.shell().keeps_the_settings_at_its_prompt) {
        return;  // the shell's own, from the prompt after the stop: nothing the program did
    }
    std::string settings_after;
    ASSERT_TRUE(s.stty(settings_after));
    EXPECT_EQ(settings_after, settings_before)
        << s.describe("stty -g after the program differs from stty -g before it");
}

// X at the menu ends the session: the shell reads commands again, the program wrote nothing to
// its standard error, and the terminal is as stty -g found it before the program started.
void end_at_the_menu(shell_session& s, const std::string& settings_before)
{
    s.type("x");
    ASSERT_TRUE(s.prompt("x at the menu"));
    ASSERT_TRUE(s.program_gone("x at the menu"));
    EXPECT_EQ(s.program_errors(), "") << s.describe("the program wrote to its standard error");
    expect_settings_as_before(s, settings_before);
}

// Back in the foreground: the screen drawn again, a key taken at once with no Enter, and the
// session ended at the menu.
void expect_whole_session_back(shell_session& s, const std::string& settings_before,
                               const std::string& after)
{
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu repainted after " + after));
    ASSERT_TRUE(s.program_reaches("S", "waiting for a key after " + after));
    s.type("9");
    ASSERT_TRUE(s.expect("9\r\nInvalid Selection", "the key 9 taken at once, with no Enter"));
    s.type("k");
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu after the pause key"));
    end_at_the_menu(s, settings_before);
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

// A SIGSTOP from another terminal at the first menu: the shell reads commands again.
testing::AssertionResult stopped_from_outside_at_the_menu(shell_session& s)
{
    if (auto started = s.start_program(shell_session::start::foreground); !started) {
        return started;
    }
    if (auto shown = first_menu(s); !shown) {
        return shown;
    }
    if (!s.signal_program(SIGSTOP)) {
        return testing::AssertionFailure() << s.describe("SIGSTOP could not be sent");
    }
    if (auto stopped = s.program_reaches("T", "stopped by SIGSTOP"); !stopped) {
        return stopped;
    }
    return s.prompt("SIGSTOP");
}

// Stopped and continued from another terminal: bash then knows the job as running, and its fg
// sends no SIGCONT.
void stopped_and_continued_from_outside_then_fg(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(stopped_from_outside_at_the_menu(s));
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
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu drawn after fg"));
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

// ---------------------------------------------------------------- races and inherited settings

// Add's first prompt, with an answer half typed.
testing::AssertionResult half_typed_answer(shell_session& s, const std::string& typed)
{
    s.type("1");
    if (auto asked = s.expect("Add New Car\r\nID : ", "Add's first prompt"); !asked) {
        return asked;
    }
    s.type(typed);
    if (auto shown = s.expect(typed.substr(typed.size() - 3), "the answer's echo"); !shown) {
        return shown;
    }
    return s.program_reaches("S", "waiting for more of the answer");
}

// As a user would after signals from elsewhere: once things are at rest, either the program is the
// shell's foreground job, waiting for a key in single-key mode, or the shell has the terminal and
// fg brings the program back. A second fg is for a shell that learnt of the job's stop only as
// it ran the first.
testing::AssertionResult brought_back(shell_session& s)
{
    for (int fg = 0;; ++fg) {
        if (auto rest = s.at_rest(fg == 0 ? "after the signals" : "after fg"); !rest) {
            return rest;
        }
        if (s.program_holds_terminal()) {
            if (process_state(s.program()) == 'S' && s.in_single_key_mode()) {
                return testing::AssertionSuccess();
            }
            return testing::AssertionFailure() << s.describe(
                       "the program holds the terminal, but does not wait for a key in single-key "
                       "mode");
        }
        if (fg == 2) {
            return testing::AssertionFailure() << s.describe("fg twice did not bring it back");
        }
        s.command("fg");
    }
}

// The rest of the car typed, the car listed whole, and the session ended with the terminal as the
// shell had it.
void finish_the_car(shell_session& s, const std::string& settings_before, const std::string& rest)
{
    s.type(rest);
    ASSERT_TRUE(s.expect("Car Added", "the car added"));
    ASSERT_TRUE(s.program_reaches("S", "the pause after Add"));
    s.type("k");
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu after Add"));
    s.type("4");
    ASSERT_TRUE(s.expect("ID     : A1\r\nKind   : Sedan\r\nPrice  : 900\r\nColor  : Red\r\n"
                         "Model  : 96\r\n",
                         "the car listed as typed"));
    ASSERT_TRUE(s.program_reaches("S", "the pause after the car"));
    s.type("k");
    ASSERT_TRUE(s.expect("End if List.", "the end of the list"));
    ASSERT_TRUE(s.program_reaches("S", "the pause after the list"));
    s.type("k");
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu after the list"));
    end_at_the_menu(s, settings_before);
}

// From another terminal, as fast as a loop can, while an answer is half typed, twice: whatever
// the order in which the stops, the continues and the shell's own moves land, the program lives
// on with the register and the answer.
void signal_storm_while_typing(shell_session& s, const std::string& before, int stop_signal)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    ASSERT_TRUE(half_typed_answer(s, "A1 Sed"));
    for (int storm = 1; storm <= 2; ++storm) {
        ASSERT_TRUE(s.signal_storm(stop_signal, 300))
            << s.describe("storm " + std::to_string(storm) + " was cut short");
        ASSERT_TRUE(brought_back(s)) << "storm " << storm;
    }
    finish_the_car(s, before, "an 900 Red 96\r");
}

void tstp_and_cont_storm(shell_session& s, const std::string& before)
{
    signal_storm_while_typing(s, before, SIGTSTP);
}

void stop_and_cont_storm(shell_session& s, const std::string& before)
{
    signal_storm_while_typing(s, before, SIGSTOP);
}

// A SIGSTOP from elsewhere leaves single-key mode on; continued in the background by bg, the
// program gives the shell back the settings it found before it stops itself: dash does not
// repair the terminal itself.
void stopped_from_outside_then_bg(shell_session& s, const std::string& before)
{
    if (s.shell().keeps_the_settings_at_its_prompt) {
        GTEST_SKIP() << s.shell().name << " takes single-key mode for its own at the prompt "
                     << "after the stop, before the program can run";
    }
    ASSERT_TRUE(stopped_from_outside_at_the_menu(s));
    const unsigned long switches = s.program_switches();
    s.command("bg");
    ASSERT_TRUE(s.program_ran_since(switches, "continued by bg"));
    ASSERT_TRUE(s.program_reaches("T", "stopped again in the background"));
    ASSERT_TRUE(s.prompt("bg"));
    expect_settings_as_before(s, before);
    s.command("fg");
    expect_whole_session_back(s, before, "fg");
}

// The screen from the program's last clear to the shell's notice of the stop, with the shell's
// control strings that the model does not know (OSC titles, private modes) left out.
screen_model screen_up_to_the_notice(const shell_session& s)
{
    const std::string& seen = s.seen();
    const std::size_t notice = seen.rfind(s.shell().stopped);
    const std::size_t clear = seen.rfind(clear_screen, notice);
    std::string shown;
    for (std::size_t i = clear; i < notice; ++i) {
        if (seen.compare(i, 2, "\x1b]") == 0) {
            const std::size_t end = seen.find('\a', i);
            i = end == std::string::npos || end > notice ? notice : end;
        } else if (seen.compare(i, 3, "\x1b[?") == 0) {
            const std::size_t end = seen.find_first_of("hl", i);
            i = end == std::string::npos || end > notice ? notice : end;
        } else {
            shown += seen[i];
        }
    }
    screen_model screen(120);
    screen.feed(shown);
    return screen;
}

// Ctrl-Z with the cursor at the start of an answer over two rows: the answer is left whole, and
// the shell's notice begins on a row below it.
void ctrl_z_inside_an_answer(shell_session& s, const std::string& before)
{
    ASSERT_TRUE(s.start_program(shell_session::start::foreground));
    ASSERT_TRUE(first_menu(s));
    const std::string answer = "A1 " + std::string(127, 'w');  // 115 columns on the prompt's row
    ASSERT_TRUE(half_typed_answer(s, answer));
    s.type("\x01");  // Home: from the second row's column 15 to the first's column 5
    ASSERT_TRUE(s.expect("\x1b[1A\r\x1b[5C", "the cursor at the answer's start"));
    ASSERT_TRUE(s.program_reaches("S", "waiting after Home"));
    ASSERT_TRUE(suspend(s));
    const screen_model screen = screen_up_to_the_notice(s);
    const int prompt_row = 9;  // below the menu and "Add New Car"
    EXPECT_EQ(screen.row(prompt_row), "ID : " + answer.substr(0, 115)) << screen.text();
    EXPECT_EQ(screen.row(prompt_row + 1), answer.substr(115)) << screen.text();
    EXPECT_GT(screen.cursor_row(), prompt_row + 1)
        << s.describe("the notice begins inside the answer:\n" + screen.text());
    s.command("fg");
    ASSERT_TRUE(s.expect(clear_screen + menu_shown, "the menu repainted after fg"));
    ASSERT_TRUE(s.program_reaches("S", "waiting for a key after fg"));
    finish_the_car(s, before,
                   "\x05\x15"
                   "A1 Sedan 900 Red 96\r");  // End, then kill the line
}

// SIGTTIN and SIGTTOU ignored for the jobs, by a trap or from the shell's start, as the panes of
// some terminal multiplexers have them: reads in the background fail instead of stopping. The
// program stops itself there all the same, and comes back at fg.
enum class ttin { as_usual, trapped, ignored_at_start };

struct job_move {
    const char* name;   // for the test's name
    const char* label;  // for failure messages
    void (*run)(shell_session&, const std::string& settings_before);
    ttin inherited = ttin::as_usual;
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
    {"TstpAndContStormWhileTyping", "300 pairs of SIGTSTP and SIGCONT from outside",
     tstp_and_cont_storm},
    {"StopAndContStormWhileTyping", "300 pairs of SIGSTOP and SIGCONT from outside",
     stop_and_cont_storm},
    {"StopFromOutsideThenBg", "SIGSTOP from outside, then bg", stopped_from_outside_then_bg},
    {"CtrlZInsideAnAnswer", "Ctrl-Z at the start of an answer over two rows",
     ctrl_z_inside_an_answer},
    {"TtinTrappedCtrlZBgFg", "trap '' TTIN TTOU, Ctrl-Z, bg, fg", ctrl_z_bg_fg, ttin::trapped},
    {"TtinTrappedBgPauseFgOnOneLine", "trap '' TTIN TTOU, Ctrl-Z, then bg; sleep 1; fg",
     bg_pause_fg_on_one_line, ttin::trapped},
    {"TtinTrappedAmpersandThenFg", "trap '' TTIN TTOU, cars & running after the prompt, then fg",
     started_with_ampersand_after_the_prompt_then_fg, ttin::trapped},
    {"TtinIgnoredAtStartCtrlZBgFg", "TTIN and TTOU ignored at the shell's start, Ctrl-Z, bg, fg",
     ctrl_z_bg_fg, ttin::ignored_at_start},
    {"TtinIgnoredAtStartBgPauseFgOnOneLine",
     "TTIN and TTOU ignored at the shell's start, Ctrl-Z, then bg; sleep 1; fg",
     bg_pause_fg_on_one_line, ttin::ignored_at_start},
    {"TtinIgnoredAtStartAmpersandThenFg", "TTIN and TTOU ignored at the shell's start, cars &, fg",
     started_with_ampersand_then_fg, ttin::ignored_at_start},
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
    shell_session s(shell, move.label,
                    move.inherited == ttin::ignored_at_start
                        ? shell_session::signals_at_start::ttin_and_ttou_ignored
                        : shell_session::signals_at_start::as_usual);
    if (!s.installed()) {
        GTEST_SKIP() << shell.name << " is not installed";
    }
    ASSERT_TRUE(s.started());
    if (move.inherited == ttin::trapped) {
        s.command("trap '' TTIN TTOU");
        ASSERT_TRUE(s.prompt("trap"));
    }
    if (move.inherited != ttin::as_usual) {
        bool ignored = false;
        ASSERT_TRUE(s.jobs_ignore(SIGTTIN, ignored));
        if (!ignored) {
            GTEST_SKIP() << shell.name << " gives its jobs SIGTTIN's default action";
        }
    }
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
