// Signals and job control at a real pseudo-terminal, the program a job of a small shell of the
// test's own: every signal that ends it, every stop and continue, in the foreground and the
// background, and a job no shell waits for.
#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "cases.h"
#include "proc.h"
#include "pty_session.h"
#include "pty_steps.h"
#include "screen_model.h"
#include "text/screen_record.h"

namespace {

using cases::operator<<;
using job = pty_start::job;

testing::Environment* const xterm_precondition =
    testing::AddGlobalTestEnvironment(new xterm_clears_as_expected);

// ---------------------------------------------------------------- signals
// (those that end it, at each kind of wait: signal_test.cpp)

// A stop that lands right after an ending signal must not put single-key mode back.
TEST(TerminalSignalThenStop, AStopRightAfterAnInterruptLeavesTheSettingsAsFound)
{
    for (int i = 0; i < 10; ++i) {
        pty_session s({.run = job::shell_foreground});
        ASSERT_TRUE(at_menu(s));
        ASSERT_TRUE(s.send_signal(SIGINT));
        s.send_signal_unless_gone(SIGTSTP);
        ASSERT_NO_FATAL_FAILURE(expect_killed_by(s, SIGINT));
    }
}

// ---------------------------------------------------------------- stops and continues

// Stops the job with Ctrl-Z, checks the shell got the terminal as found, and brings it back.
void stop_and_fg(pty_session& s)
{
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
}

struct stop_case {
    const char* name;
    pty_start start;
    int stop;  // 0: Ctrl-Z
};

class TerminalStop : public testing::TestWithParam<stop_case> {};

// Stopped at the menu and brought back by fg: the shell has the terminal as found meanwhile; then
// the menu is drawn again, and the next key is taken in single-key mode.
TEST_P(TerminalStop, FgAtTheMenuRepaintsItAndWaitsForTheSameKey)
{
    const stop_case& c = GetParam();
    pty_session s(c.start);
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(at_menu(s));
    if (c.stop == 0) {
        s.send("\x1a");
    } else {
        ASSERT_TRUE(s.send_signal(c.stop));
    }
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown));
    ASSERT_TRUE(s.waits_after(""));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("kx");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TerminalStop,
    testing::Values(stop_case{"CtrlZ", {.run = job::shell_foreground}, 0},
                    // SIGCONT is let through where a key is awaited even where the program was
                    // started with it blocked: else no resume would ever be seen.
                    stop_case{"CtrlZStartedWithSigcontBlocked",
                              {.run = job::shell_foreground, .sigcont_blocked = true},
                              0},
                    // A stop that cannot be caught: the shell puts its own settings back.
                    stop_case{"SigstopFromElsewhere", {.run = job::shell_foreground}, SIGSTOP}),
    cases::case_name());

TEST(TerminalStopAgain, AnAnswerHalfTypedIsKeptAndRepaintedTwice)
{
    pty_session s({.run = job::shell_foreground});
    ASSERT_NO_FATAL_FAILURE(add_a1(s));
    s.send("3A");
    ASSERT_TRUE(s.waits_after("ID : A"));
    const std::string repaint = clear_screen + menu_shown + "3\r\nSearch a Car\r\nID : A";
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect_next(repaint));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));  // a second Ctrl-Z in the same session
    ASSERT_TRUE(s.expect_next(repaint));
    s.send("1\r");
    EXPECT_TRUE(s.expect_next("1\r\n" + a1_block));
}

// Under a shell that leaves the terminal as the job had it, the settings found at start come back
// at every Ctrl-Z only because the program puts them back, the second time too.
TEST(TerminalStopAgain, EveryCtrlZPutsTheSettingsBackItself)
{
    pty_session s({.run = job::shell_foreground, .shell_puts_its_settings_back = false});
    ASSERT_TRUE(at_menu(s));
    for (int stop = 0; stop < 2; ++stop) {
        s.send("\x1a");
        ASSERT_TRUE(reaches_state(s.pid(), 'T'));
        EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start())) << "stop " << stop + 1;
        s.fg();
        ASSERT_TRUE(s.expect(clear_screen + menu_shown));
        ASSERT_TRUE(reaches_state(s.pid(), 'S'));
        EXPECT_TRUE(s.in_single_key_mode());
    }
}

// A stop sent while the screen is shown anew after fg, here held up by a terminal with no room
// for it, comes once the screen is whole: the shell's notice follows the whole answer, never a
// repaint cut short.
TEST(TerminalStopAgain, AStopDuringTheRepaintComesOnceTheScreenIsWhole)
{
    pty_session s({.run = job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(8000, '\r') + "Q");  // some 16,000 bytes for a repaint
    ASSERT_TRUE(s.waits_after("\r\nQ"));
    s.send("\x1a");
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    s.fill_output(0);
    s.fg();
    ASSERT_TRUE(proc::holds_within(5000, [&] { return proc::wchan(s.pid()) == "wait_woken"; }))
        << "the terminal took the whole repaint at once";
    ASSERT_TRUE(s.send_signal(SIGTSTP));
    ASSERT_TRUE(s.expect(clear_screen, 10000));
    // The answer whole, the cursor taken onto a line of its own (CR LF, through the terminal's
    // CR LF for a line end), then the shell's notice.
    EXPECT_TRUE(s.expect("\r\nQ\r\r\n" + std::string(shell_stop_notice), 10000))
        << "the stop cut the repaint short";
    EXPECT_TRUE(reaches_state(s.pid(), 'T'));
}

// A repaint of more than the record holds is a large write at a resume: the record keeps the
// newest line ends, at least half of what it holds, and the repaint is those, then the answer
// being typed, and nothing of the lines before them.
TEST(TerminalStopRepaint, ARepaintOfMoreThanTheRecordHoldsStartsAtALine)
{
    pty_session s({.run = job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(20000, '\r') + "Q");
    ASSERT_TRUE(s.waits_after("\r\nQ"));
    ASSERT_NO_FATAL_FAILURE(stop_and_fg(s));
    ASSERT_TRUE(s.expect_next(clear_screen));
    ASSERT_TRUE(s.expect("Q"));
    const std::string repainted =
        s.seen().substr(s.seen().rfind(clear_screen) + clear_screen.size());
    std::string line_ends;
    for (std::size_t i = 0; i + 1 < repainted.size(); i += 2) {
        line_ends += "\r\n";
    }
    EXPECT_EQ(repainted, line_ends + "Q");
    EXPECT_GE(repainted.size() / 2, cars::record_size / 2);
    EXPECT_LT(repainted.size() / 2, cars::record_size);
    s.send("\r");
    EXPECT_TRUE(s.expect_next("\r\nCar ID not found.")) << "more was repainted";
}

// At a stop the cursor leaves the answer for a line of its own, so that the shell's notice is
// written below the answer's last row, not over it: what the Ctrl-Z handler writes.
TEST(TerminalStopCursor, LeavesTheAnswerWholeAndTheNoticeBelowIt)
{
    pty_session s({.run = job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("1");
    ASSERT_TRUE(s.waits_after("ID : "));
    const std::string answer(230, 'a');  // 75 columns on its first row, 80 on the next
    s.send(answer);
    ASSERT_TRUE(s.waits_after("aaaaa"));
    s.send("\x01");  // Home
    ASSERT_TRUE(s.waits_after("\x1b[2A\r\x1b[5C"));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    screen_model screen(80);
    screen.feed(s.seen());
    const std::vector<std::string> rows = {"ID : " + answer.substr(0, 75), answer.substr(75, 80),
                                           answer.substr(155)};
    const int first = 9;  // below the menu and "Add New Car"
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(screen.row(first + static_cast<int>(r)), rows[r]) << "row " << r + 1;
    }
    int notice = first;
    while (notice < screen.cursor_row() && screen.row(notice) != "[stopped]") {
        ++notice;
    }
    EXPECT_GT(notice, first + static_cast<int>(rows.size()) - 1) << screen.text();
}

// A window made narrower while an answer is typed (SIGWINCH): the screen is shown anew at its new
// width, the answer wrapped where the terminal wraps it and the cursor where it was in the answer.
TEST(TerminalResize, ANewWidthShowsTheScreenAnewAtThatWidth)
{
    pty_session s;
    s.resize(80, 24);
    ASSERT_TRUE(at_menu(s));
    s.send("3" + std::string(40, 'w') + "\x1b[D");
    ASSERT_TRUE(s.expect(std::string(40, 'w')));
    ASSERT_TRUE(s.expect("\r\x1b[44C"));
    s.resize(30, 24);
    ASSERT_TRUE(s.expect(clear_screen));
    ASSERT_TRUE(s.expect(std::string(15, 'w')));
    ASSERT_TRUE(takes_its_signals(s.pid()));
    screen_model screen(30);
    screen.feed(s.seen().substr(s.seen().rfind(clear_screen)));
    EXPECT_EQ(screen.row(9), "ID : " + std::string(25, 'w')) << screen.text();
    EXPECT_EQ(screen.row(10), std::string(15, 'w')) << screen.text();
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 14) << "the cursor is not where it was in the answer";
    s.send("Z\r");
    EXPECT_TRUE(s.expect("Car ID not found."));
}

// ---------------------------------------------------------------- the background

// Without a shell to stop for (an orphaned process group), the stop is dropped: keys stay single,
// and the screen is shown again all the same.
TEST(TerminalJob, AStopThatCannotStopKeepsSingleKeyMode)
{
    pty_session s;
    ASSERT_TRUE(at_menu(s));
    s.send_signal(SIGTSTP);
    ASSERT_TRUE(s.expect(clear_screen + menu_shown));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("9");
    EXPECT_TRUE(s.expect_next("9\r\nInvalid Selection"));
}

// Continued in the background, the job that wants a key stops as a background reader does, so
// that any shell lists it as stopped and continues it at fg; keys typed meanwhile are taken after
// fg, in single-key mode.
TEST(TerminalJob, ContinuedInTheBackgroundItStopsUntilFg)
{
    pty_session s({.run = job::shell_foreground});
    ASSERT_TRUE(at_menu(s));
    s.send("9");  // a key read first: SIGCONT is held back again after each read
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    s.send("k");
    ASSERT_TRUE(at_menu(s));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    s.bg();
    ASSERT_TRUE(s.expect(shell_stop_notice)) << "not stopped again in the background";
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.send("9");
    s.fg();
    ASSERT_TRUE(s.expect(clear_screen + menu_shown));  // after the terminal's own echo of the 9
    ASSERT_TRUE(s.expect_next("9\r\nInvalid Selection"));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("k");  // the fg is one resume: shown once
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown));
    s.send("4");
    EXPECT_TRUE(s.expect_next("4\r\nList of Cars")) << "shown again for the same fg";
}

// Continued in the background, the job stops again there with the terminal as found; fg brings
// it back in single-key mode, and X ends it.
void bg_stops_it_and_fg_brings_it_back(pty_session& s)
{
    s.bg();
    ASSERT_TRUE(s.expect(shell_stop_notice)) << "not stopped again in the background";
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
    ASSERT_TRUE(s.expect(clear_screen + menu_shown));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    EXPECT_TRUE(s.in_single_key_mode());
    s.send("x");
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// SIGTTIN inherited ignored (a terminal multiplexer's pane, trap '' TTIN) makes a read in the
// background fail instead of stopping; the program's own stop stops it all the same, at the
// start and after a bg, and fg brings it back.
TEST(TerminalJob, WithSigttinIgnoredItStillStopsInTheBackgroundUntilFg)
{
    pty_session s({.run = job::shell_background, .sigttin_ignored = true});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect_next(shell_stop_notice)) << "wrote before it had the terminal";
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown));
    ASSERT_TRUE(reaches_state(s.pid(), 'S'));
    s.send("\x1a");
    ASSERT_TRUE(s.expect(shell_stop_notice));
    ASSERT_NO_FATAL_FAILURE(bg_stops_it_and_fg_brings_it_back(s));
}

// A SIGSTOP cannot be caught, so under a shell that leaves the terminal as its job had it, single
// key mode stays while the job is stopped. Continued in the background, the program puts the
// settings found back before it stops itself there: the shell is not left with single keys.
TEST(TerminalJob, StoppedFromElsewhereThenContinuedInTheBackgroundItGivesTheSettingsBack)
{
    pty_session s({.run = job::shell_foreground, .shell_puts_its_settings_back = false});
    ASSERT_TRUE(at_menu(s));
    ASSERT_TRUE(s.send_signal(SIGSTOP));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    ASSERT_NO_FATAL_FAILURE(bg_stops_it_and_fg_brings_it_back(s));
}

TEST(TerminalJob, StartedInTheBackgroundItStopsAtOnceAndDrawsOnlyInTheForeground)
{
    pty_session s({.run = job::shell_background});
    ASSERT_GT(s.pid(), 0);
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect_next(shell_stop_notice)) << "wrote before it had the terminal";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    s.fg();
    ASSERT_TRUE(s.expect_next(clear_screen + menu_shown));
    s.send("x");
    EXPECT_TRUE(s.expect_next("x\r\n")) << "the menu was drawn twice";
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit(s));
}

// A stopped job killed as shells kill it: TERM, and then CONT, or the fg that brings it back.
// It dies by TERM, draws nothing more, and leaves the terminal as it found it.
enum class kill_at { stopped, stopped_and_in_the_background, fg_of_a_job_started_with_ampersand };

struct term_case {
    const char* name;
    kill_at when;
};

class TerminalKilledByTerm : public testing::TestWithParam<term_case> {};

TEST_P(TerminalKilledByTerm, LeavesTheTerminalAsFound)
{
    const kill_at when = GetParam().when;
    const bool started_in_the_background = when == kill_at::fg_of_a_job_started_with_ampersand;
    pty_session s(
        {.run = started_in_the_background ? job::shell_background : job::shell_foreground});
    ASSERT_GT(s.pid(), 0);
    if (!started_in_the_background) {
        ASSERT_TRUE(at_menu(s));
        s.send("\x1a");
    }
    ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    ASSERT_TRUE(s.expect(shell_stop_notice));
    if (when == kill_at::stopped_and_in_the_background) {
        s.bg();
        ASSERT_TRUE(s.expect(shell_stop_notice));
        ASSERT_TRUE(reaches_state(s.pid(), 'T'));
    }
    ASSERT_TRUE(s.send_signal(SIGTERM));  // held while it is stopped
    if (started_in_the_background) {
        s.fg();  // before it took any settings: it has none of its own to put back
    } else {
        ASSERT_TRUE(s.send_signal(SIGCONT));
    }
    ASSERT_NO_FATAL_FAILURE(expect_killed_by(s, SIGTERM));
    EXPECT_EQ(s.drain(0), "") << "drew after the kill";
}

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalKilledByTerm,
                         testing::Values(term_case{"AStoppedJob", kill_at::stopped},
                                         term_case{"ABackgroundJob",
                                                   kill_at::stopped_and_in_the_background},
                                         term_case{"StartedInTheBackgroundAtFg",
                                                   kill_at::fg_of_a_job_started_with_ampersand}),
                         cases::case_name());

// ---------------------------------------------------------------- a job no shell waits for

const char* const no_reaper =
    "no reaper of orphans here (PR_SET_CHILD_SUBREAPER), as under qemu-user";

// A job in the background that cannot be stopped would wait for ever for a key it may not read:
// it ends as at a hang-up, touching nothing.
struct unstoppable_case {
    const char* name;
    pty_start how;
};

class TerminalUnstoppable : public testing::TestWithParam<unstoppable_case> {};

TEST_P(TerminalUnstoppable, EndsAsAtAHangUp)
{
    pty_session s(GetParam().how);
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << no_reaper;
    }
    ASSERT_GT(s.pid(), 0);
    const int status = s.wait_exit();
    if (GetParam().how.sighup_ignored) {
        // As at the end of input, whose line end goes nowhere.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
    EXPECT_EQ(s.drain(0), "") << "wrote from the background";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, TerminalUnstoppable,
    testing::Values(
        unstoppable_case{"OrphanedProcessGroup", {.run = job::orphan_background}},
        unstoppable_case{"OrphanedProcessGroupIgnoringSighup",
                         {.run = job::orphan_background, .sighup_ignored = true}},
        // A resume held back from before is no proof of a stop that came: still no stop.
        unstoppable_case{"OrphanedProcessGroupWithAContinueHeldBack",
                         {.run = job::orphan_background, .sigcont_pending = true}},
        // Its own stop takes SIGTTIN's default action, which the system drops for an orphan.
        unstoppable_case{"OrphanedProcessGroupIgnoringSigttin",
                         {.run = job::orphan_background, .sigttin_ignored = true}}),
    cases::case_name());

// The terminal taken from a job that cannot be stopped, with no stop: the settings it set are put
// back as long as no one changed them since, and it writes nothing more: it ends as at a hang-up,
// and where SIGHUP is ignored, as at the end of input, whose line end goes nowhere.
class TerminalUnstoppableJob : public testing::TestWithParam<bool> {};

pty_start orphan_in_the_foreground(bool ignores_sighup)
{
    return {.run = job::orphan_foreground, .sighup_ignored = ignores_sighup};
}

TEST_P(TerminalUnstoppableJob, LosingTheTerminalItLeavesTheSettingsAsFound)
{
    const bool ignores_sighup = GetParam();
    pty_session s(orphan_in_the_foreground(ignores_sighup));
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << no_reaper;
    }
    ASSERT_TRUE(at_menu(s));
    ASSERT_TRUE(s.in_single_key_mode());
    s.take_terminal();
    s.send("9");  // typed for the shell that has the terminal now
    const int status = s.wait_exit();
    if (ignores_sighup) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
    EXPECT_EQ(s.drain(0), "") << "wrote to a terminal it does not hold";
}

// Settings the new holder of the terminal set since are its own: left as they are, however the
// job ends.
TEST_P(TerminalUnstoppableJob, LosingTheTerminalItLeavesSettingsChangedSinceAlone)
{
    pty_session s(orphan_in_the_foreground(GetParam()));
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << no_reaper;
    }
    ASSERT_TRUE(at_menu(s));
    s.take_terminal();
    termios changed = s.settings_at_start();
    changed.c_lflag &= ~ECHO;  // neither the settings found nor single-key mode
    s.set_settings(changed);
    s.send("9\r");  // a line for the one that has the terminal now
    const int status = s.wait_exit();
    EXPECT_NE(status, -1);
    EXPECT_TRUE(same_settings(s.settings(), changed)) << "the settings set since were undone";
}

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalUnstoppableJob, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SighupIgnored" : "Plain");
                         });

// A resume that finds the job in the background and unable to stop is a hang-up as well.
TEST(TerminalUnstoppableResume, AResumeAfterLosingTheTerminalIsAHangUp)
{
    pty_session s(orphan_in_the_foreground(false));
    if (!s.reaps_orphans()) {
        GTEST_SKIP() << no_reaper;
    }
    ASSERT_TRUE(at_menu(s));
    s.take_terminal();
    ASSERT_TRUE(s.send_signal(SIGCONT));
    ASSERT_NO_FATAL_FAILURE(expect_killed_by(s, SIGHUP));
    EXPECT_EQ(s.drain(0), "") << "wrote to a terminal it does not hold";
}

}  // namespace
